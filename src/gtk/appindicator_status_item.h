// StatusItem on libayatana-appindicator3: the tray icon drawn from the core's geometry and a
// GtkMenu built from its entries. Without a tray host the item is simply not shown.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "gtk/gobject_ptr.h"
#include "platform/status_item.h"

typedef struct _AppIndicator AppIndicator;

namespace quillmar::gtk {

class AppIndicatorStatusItem : public StatusItem {
 public:
  // `iconFolder` is a private folder (created 0700) for the drawn icon files.
  AppIndicatorStatusItem(StatusItemDelegate& delegate, std::string iconFolder);
  ~AppIndicatorStatusItem() override;
  AppIndicatorStatusItem(const AppIndicatorStatusItem&) = delete;
  AppIndicatorStatusItem& operator=(const AppIndicatorStatusItem&) = delete;

  // $XDG_RUNTIME_DIR/quillmar.
  static std::string standardIconFolder();

  void setIcon(const Icon& icon) override;
  void setAccessibilityLabel(const std::string& label) override;
  void setMenu(const std::vector<MenuEntry>& entries) override;
  void setLayoutDirection(LayoutDirection direction) override;
  std::optional<Rect> buttonFrame() override { return std::nullopt; }  // trays do not tell

  GtkMenu* menu() const { return GTK_MENU(menu_.get()); }
  // The menu's root as the tray host sees it over D-Bus; none before the item is exported.
  GObject* exportedRoot() const;
  // The icon the tray host is given: a name from the icon theme, or an absolute file.
  std::string shownIcon() const;

 private:
  static void onActivate(GtkMenuItem* item, gpointer self);
  static void onMenuShown(GtkWidget* menu, gpointer self);
  static gboolean onAboutToShow(GObject* root, gpointer self);
  void showIcon();
  // Deletes the file drawn last, if any; `file` is the new one ("" for none).
  void replaceDrawing(const std::string& file);

  StatusItemDelegate& delegate_;
  std::string iconFolder_;
  GObjectPtr<AppIndicator> indicator_;
  GObjectPtr<GtkWidget> menu_;
  std::vector<MenuEntry> entries_;
  std::string icon_;       // the icon's theme name or file
  std::string drawnFile_;  // a new name for each drawing: hosts cache icons by name
  std::string label_ = "Quillmar";
  GtkTextDirection direction_ = GTK_TEXT_DIR_LTR;
  int drawings_ = 0;
};

}  // namespace quillmar::gtk
