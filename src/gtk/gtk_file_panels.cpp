// FilePanels on GtkFileChooserNative: save and open dialogs, modal to the panel.
#include "gtk/gtk_file_panels.h"

#include <algorithm>
#include <string_view>

#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

// Shows native file choosers and passes the user's choice to the caller's callback. The save and
// open methods differ only in how they set up the chooser; both then go through run(), which adds
// the filter, connects the response signal and shows it. open_ holds each dialog with its callback
// until onResponse() takes the entry out and calls back once. Dialogs still open at destruction
// are closed without a callback.
struct FileType {
  std::string_view type;
  const char* pattern;
  const char* mimeType;
};

constexpr FileType kFileTypes[] = {
    {kBoardFileType, "*.quillmar", "application/x-quillmar-board"},
    {kJSONFileType, "*.json", "application/json"},
};

// One filter showing every file of any of the types: the dialog offers them together.
GtkFileFilter* filterFor(const std::vector<std::string>& types) {
  GtkFileFilter* filter = nullptr;
  for (const auto& entry : kFileTypes) {
    // A requested type that has no row in the table is passed over.
    if (std::find(types.begin(), types.end(), entry.type) == types.end()) continue;
    if (!filter) filter = gtk_file_filter_new();
    gtk_file_filter_add_pattern(filter, entry.pattern);
    gtk_file_filter_add_mime_type(filter, entry.mimeType);
  }
  // Null when no type matched, in which case run() adds no filter and the dialog shows all files.
  return filter;
}

}  // namespace

// Disconnecting comes first, so that no response can reach a half-destroyed object. Destroying a
// native dialog does not drop our reference; the map entry does that afterwards.
GtkFilePanels::~GtkFilePanels() {
  for (auto& [dialog, open] : open_) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_native_dialog_destroy(dialog);
  }
}

void GtkFilePanels::showSaveDialog(const std::string& suggestedName,
                                   const std::vector<std::string>& types, Done done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Save", parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggestedName.c_str());
  run(dialog, types, std::move(done));
}

void GtkFilePanels::showOpenDialog(const std::vector<std::string>& types, Done done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      "Open", parent_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  run(dialog, types, std::move(done));
}

void GtkFilePanels::run(GtkFileChooserNative* dialog, const std::vector<std::string>& types,
                        Done done) {
  if (GtkFileFilter* filter = filterFor(types)) {
    gtk_file_filter_set_name(filter, "Quillmar boards");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the floating ref
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), this);
  // The entry must exist before the dialog is shown, because onResponse() ignores a dialog it
  // cannot find here. The map takes over the reference returned by gtk_file_chooser_native_new().
  open_.emplace(GTK_NATIVE_DIALOG(dialog),
                OpenDialog{GObjectPtr<GtkFileChooserNative>(dialog), std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkFilePanels::onResponse(GtkNativeDialog* dialog, gint response, gpointer self) {
  auto& panels = *static_cast<GtkFilePanels*>(self);
  auto found = panels.open_.find(dialog);
  if (found == panels.open_.end()) return;
  // Moving the entry to a local keeps the dialog alive after the erase, since its file name is
  // still read below. The reference goes when this function returns.
  OpenDialog open = std::move(found->second);
  panels.open_.erase(found);  // the sheet is gone before the core hears of the choice
  std::optional<std::string> path;
  // Cancelling or closing leaves `path` empty, and the callback still runs, so the caller learns
  // that nothing was chosen. The same happens when the chosen file has no local path.
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (chosen) path = chosen.get();
  }
  runGuarded([&] { open.done(path); }, "file dialog");
}

}  // namespace quillmar::gtk
