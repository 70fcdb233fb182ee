// ScreenshotSource on GIO file monitors: captures are the files of Pictures/Screenshots and the
// capture-named files of Pictures itself, which is where Linux screenshot tools save them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "gtk/gobject_ptr.h"
#include "platform/screenshot_source.h"

namespace quillmar::gtk {

class GioScreenshotSource : public ScreenshotSource {
 public:
  // `picturesFolder` is the user's Pictures folder (standardPicturesFolder() in the program).
  explicit GioScreenshotSource(std::string picturesFolder);
  ~GioScreenshotSource() override;

  // $XDG_PICTURES_DIR, else ~/Pictures.
  static std::string standardPicturesFolder();

  void start(std::function<void()> changed) override;
  void stop() override;
  std::vector<Screenshot> list() override;

 private:
  static void onFolderEvent(GFileMonitor* monitor, GFile* file, GFile* other,
                            GFileMonitorEvent event, gpointer self);
  void folderEvent(GFile* file, GFile* other, GFileMonitorEvent event);
  void watch(const std::string& folder);
  void notifySoon();

  std::string pictures_;
  std::string screenshots_;
  std::function<void()> changed_;
  std::vector<GObjectPtr<GFileMonitor>> monitors_;
  std::set<std::string> beingWritten_;  // created, not yet closed: listed as incomplete
  GSourceId pendingNotice_;
};

}  // namespace quillmar::gtk
