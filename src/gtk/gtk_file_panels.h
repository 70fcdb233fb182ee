// FilePanels on GtkFileChooserNative: save and open dialogs, modal to the panel.
#pragma once

#include <map>

#include <gtk/gtk.h>

#include "gtk/gobject_ptr.h"
#include "platform/file_panels.h"

namespace quillmar::gtk {

class GtkFilePanels : public FilePanels {
 public:
  GtkFilePanels() = default;
  ~GtkFilePanels() override;
  GtkFilePanels(const GtkFilePanels&) = delete;
  GtkFilePanels& operator=(const GtkFilePanels&) = delete;

  // The window the dialogs are modal to; nullptr while there is none.
  void attachTo(GtkWindow* parent) { parent_ = parent; }
  // Whether a dialog is open (the panel's attached sheet).
  bool isOpen() const { return !open_.empty(); }

  void showSaveDialog(const std::string& suggestedName, const std::vector<std::string>& types,
                      Done done) override;
  void showOpenDialog(const std::vector<std::string>& types, Done done) override;

 private:
  struct OpenDialog {
    GObjectPtr<GtkFileChooserNative> dialog;
    Done done;
  };

  void run(GtkFileChooserNative* dialog, const std::vector<std::string>& types, Done done);
  static void onResponse(GtkNativeDialog* dialog, gint response, gpointer self);

  GtkWindow* parent_ = nullptr;
  std::map<GtkNativeDialog*, OpenDialog> open_;
};

}  // namespace quillmar::gtk
