// The clipboard watcher: decides which changes of the clipboard are copies to record. It keeps
// the last change it has seen and the program's own last write, and keeps out what the marker
// types, the settings and the ignore list exclude.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/clipboard.h"
#include "platform/image_codec.h"
#include "platform/run_loop.h"
#include "platform/types.h"
#include "platform/workspace.h"

namespace quillmar {

// A picture as offered on the clipboard, in the first of the picture formats it comes in.
struct ClipboardPicture {
  SharedBytes bytes;
  ImageFormat format;
};

class ClipboardWatcher {
 public:
  // A copy to record: its "clip" message, and the picture to store first when it holds no text.
  using Record = std::function<void(Json clip, std::optional<ClipboardPicture> picture)>;

  // `settings` is the page's settings record, read at every look ("record", "skipPasswords",
  // "recordImages"). Construction reads the change count, so what is on the clipboard at launch
  // is never recorded.
  ClipboardWatcher(Clipboard& board, Workspace& workspace, RunLoop& loop, const Json& settings,
                   Record record);

  // Looks at the change count and hands a new copy to `record` unless it is kept out.
  void poll();
  void lookAgain();  // for a copy the backend was not told of
  // What is on the clipboard now was written by the program itself: it is never recorded.
  void ownWrite();
  // Applications whose copies are not recorded, by name.
  void ignore(std::set<std::string> applications) { ignored_ = std::move(applications); }

  std::optional<ClipboardPicture> pictureOnClipboard() const;

  const std::set<std::string>& ignored() const { return ignored_; }
  long lastChange() const { return lastChange_; }
  long ownChange() const { return ownChange_; }

 private:
  bool keptOutByMarkers() const;
  std::string frontApp() const;

  Clipboard& board_;
  Workspace& workspace_;
  RunLoop& loop_;
  const Json& settings_;
  Record record_;
  long lastChange_;
  long ownChange_ = -1;
  std::set<std::string> ignored_;
};

}  // namespace quillmar
