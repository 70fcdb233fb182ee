// The floating panel on GTK: an undecorated, rounded window above the others, on every
// workspace and outside the taskbar, filled edge to edge by the page's web view.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "gtk/gobject_ptr.h"
#include "gtk/gtk_file_panels.h"
#include "gtk/webkit/webkit_view.h"
#include "platform/panel_window.h"

namespace quillmar::gtk {

class WebKitPanel : public PanelWindow {
 public:
  // `sheets` are the dialogs that open modal to this panel; they outlive it.
  WebKitPanel(const PanelConfig& panel, const WebViewConfig& web, PanelDelegate& delegate,
              WebViewDelegate& webDelegate, GtkFilePanels& sheets);
  ~WebKitPanel() override;
  WebKitPanel(const WebKitPanel&) = delete;
  WebKitPanel& operator=(const WebKitPanel&) = delete;

  GtkWindow* window() const { return GTK_WINDOW(window_); }

  WebView& webView() override { return web_; }
  Rect frame() override { return frame_; }
  void setFrame(Rect frame) override;
  bool isVisible() override;
  bool hasFocus() override;
  void present() override;
  void hide() override;
  void focusWebView() override;
  void setAppearance(Appearance appearance) override;
  bool hasOpenDialog() override { return sheets_.isOpen(); }
  void performWindowDrag(const MouseEvent& event) override;

 private:
  static gboolean onConfigure(GtkWidget* window, GdkEventConfigure* event, gpointer self);
  static gboolean onFocusOut(GtkWidget* window, GdkEventFocus* event, gpointer self);
  static GdkFilterReturn onRootEvent(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  void checkBlur(bool focusLost);
  void loseFocus();
  std::optional<unsigned long> ownWindow() const;
  static gboolean onKeyPress(GtkWidget* window, GdkEventKey* event, gpointer self);
  static gboolean onDraw(GtkWidget* window, cairo_t* cairo, gpointer self);
  void updateShape(int width, int height);
  void watchColorScheme();
  void followColorScheme(GVariant* value);
  static void onColorSchemeRead(GObject* bus, GAsyncResult* result, gpointer self);
  static void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);

  PanelDelegate& delegate_;
  GtkFilePanels& sheets_;
  WebKitView web_;
  GtkWidget* window_ = nullptr;
  double cornerRadius_;
  Rect frame_;           // global, y up; kept current by setFrame() and the window manager
  Size configuredSize_;  // the size last reported by the window manager
  Appearance appearance_ = Appearance::System;
  gboolean gtkPrefersDark_ = FALSE;     // GTK's own setting, before the panel set it
  gboolean systemPrefersDark_ = FALSE;  // the desktop's colour scheme, or else GTK's setting
  bool wasActive_ = false;              // the window manager last reported the panel active
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancel_{g_cancellable_new()};
  guint colorSchemeSignal_ = 0;
};

}  // namespace quillmar::gtk
