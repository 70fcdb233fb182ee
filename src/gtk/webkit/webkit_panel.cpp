// The floating panel on GTK: an undecorated, rounded window above the others, on every
// workspace and outside the taskbar, filled edge to edge by the page's web view.
#include "gtk/webkit/webkit_panel.h"

#include <cmath>
#include <memory>
#include <utility>

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include "core/panel/editing_keys.h"
#include "gtk/gdk_screens.h"
#include "gtk/glib_run_loop.h"
#include "gtk/imaging/cairo_util.h"
#include "gtk/x11/x11_util.h"

namespace quillmar::gtk {
namespace {

// X key codes of the evdev layout at the US positions of A, Z, X, C and V.
PhysicalKey physicalKey(guint16 keycode) {
  switch (keycode) {
    case 38:
      return PhysicalKey::A;
    case 52:
      return PhysicalKey::Z;
    case 53:
      return PhysicalKey::X;
    case 54:
      return PhysicalKey::C;
    case 55:
      return PhysicalKey::V;
    default:
      return PhysicalKey::Other;
  }
}

// The desktop's colour-scheme preference, through the Settings portal where the desktop has one.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";
enum ColorScheme : guint32 { NoPreference = 0, PreferDark = 1, PreferLight = 2 };

// The window the window manager reports active: None when it says no window is, nothing when it
// does not say (no window manager, or one without the convention).
std::optional<Window> activeWindow() {
  return longValue(xroot(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
}

KeyModifiers modifiers(guint state) {
  return KeyModifiers{.control = (state & GDK_CONTROL_MASK) != 0,
                      .alt = (state & GDK_MOD1_MASK) != 0,
                      .super = (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0,
                      .shift = (state & GDK_SHIFT_MASK) != 0};
}

}  // namespace

WebKitPanel::WebKitPanel(const PanelConfig& panel, const WebViewConfig& web,
                         PanelDelegate& delegate, WebViewDelegate& webDelegate,
                         GtkFilePanels& sheets)
    : delegate_(delegate),
      sheets_(sheets),
      web_(web, webDelegate),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      cornerRadius_(panel.cornerRadius),
      frame_{0, 0, panel.contentSize.width, panel.contentSize.height},
      configuredSize_(panel.contentSize) {
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, panel.title.c_str());
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_keep_above(window, panel.floating);
  if (panel.onAllWorkspaces) gtk_window_stick(window);
  gtk_window_set_default_size(window, static_cast<int>(panel.contentSize.width),
                              static_cast<int>(panel.contentSize.height));
  GdkGeometry limits{};
  limits.min_width = static_cast<int>(panel.minSize.width);
  limits.min_height = static_cast<int>(panel.minSize.height);
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);

  // Rounded corners: a transparent window where a compositor blends it, a window shape where not.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
    gtk_widget_set_visual(window_, rgba);
  }
  gtk_widget_set_app_paintable(window_, TRUE);
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &gtkPrefersDark_,
               nullptr);
  systemPrefersDark_ = gtkPrefersDark_;
  watchColorScheme();

  gtk_container_add(GTK_CONTAINER(window_), web_.widget());
  gtk_widget_show(web_.widget());
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(onFocusOut), this);
  // A change of the active window may come without a focus event for the panel (the focus moved
  // while a grab held it), so the root window's record of it is watched too.
  XWindowAttributes root{};
  if (XGetWindowAttributes(xdisplay(), xroot(), &root)) {
    XSelectInput(xdisplay(), xroot(), root.your_event_mask | PropertyChangeMask);
  }
  gdk_window_add_filter(gdk_get_default_root_window(), onRootEvent, this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
  g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
  // Closing through the window manager only hides: the panel lives as long as the program.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  sheets_.attachTo(window);
}

WebKitPanel::~WebKitPanel() {
  g_cancellable_cancel(cancel_.get());
  if (colorSchemeSignal_) g_dbus_connection_signal_unsubscribe(bus_.get(), colorSchemeSignal_);
  gdk_window_remove_filter(gdk_get_default_root_window(), onRootEvent, this);
  sheets_.attachTo(nullptr);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
}

void WebKitPanel::setFrame(Rect frame) {
  frame_ = frame;
  const GdkRectangle target = fromGlobal(frame);
  gtk_window_move(window(), target.x, target.y);
  gtk_window_resize(window(), target.width, target.height);
}

bool WebKitPanel::isVisible() { return gtk_widget_get_visible(window_); }

// While a grab holds the keyboard GTK counts the panel as unfocused; the window manager still
// counts it active.
bool WebKitPanel::hasFocus() {
  return gtk_window_is_active(window()) || (isVisible() && activeWindow() == ownWindow());
}

std::optional<Window> WebKitPanel::ownWindow() const {
  GdkWindow* surface = gtk_widget_get_window(window_);
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return std::nullopt;
  return GDK_WINDOW_XID(surface);
}

void WebKitPanel::present() {
  gtk_widget_show(window_);
  // A server time stamp, so the window manager's focus-stealing rules let the panel take focus.
  GdkWindow* surface = gtk_widget_get_window(window_);
  const guint32 now =
      surface && GDK_IS_X11_WINDOW(surface) ? gdk_x11_get_server_time(surface) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window(), now);
}

void WebKitPanel::hide() {
  wasActive_ = false;
  gtk_widget_hide(window_);
}

void WebKitPanel::focusWebView() { gtk_widget_grab_focus(web_.widget()); }

void WebKitPanel::setAppearance(Appearance appearance) {
  appearance_ = appearance;
  const gboolean dark =
      appearance == Appearance::System ? systemPrefersDark_ : appearance == Appearance::Dark;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

// GTK 3 does not follow the desktop's colour scheme itself: read it once without
// waiting (no portal: GTK's setting stays) and follow its changes.
void WebKitPanel::watchColorScheme() {
  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus_) return;
  colorSchemeSignal_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortal, kSettings, "SettingChanged", kPortalPath, kAppearance,
      G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, this, nullptr);
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancel_.get(), onColorSchemeRead,
                         this);
}

// The portal's value comes wrapped in one or two variants around a uint32.
void WebKitPanel::followColorScheme(GVariant* value) {
  GVariantPtr inner(g_variant_ref(value));
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
    inner.reset(g_variant_get_variant(inner.get()));
  }
  const guint32 scheme = g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)
                             ? g_variant_get_uint32(inner.get())
                             : NoPreference;
  systemPrefersDark_ = scheme == PreferDark    ? TRUE
                       : scheme == PreferLight ? FALSE
                                               : gtkPrefersDark_;
  setAppearance(appearance_);
}

void WebKitPanel::onColorSchemeRead(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error));
  GErrorPtr owned(error);
  if (!reply) return;  // no portal, or the panel is gone: GTK's setting stays
  GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
  static_cast<WebKitPanel*>(self)->followColorScheme(value.get());
}

void WebKitPanel::onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* group = nullptr;
  const gchar* key = nullptr;
  GVariant* raw = nullptr;
  g_variant_get(parameters, "(&s&sv)", &group, &key, &raw);
  GVariantPtr value(raw);
  if (g_strcmp0(group, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
    static_cast<WebKitPanel*>(self)->followColorScheme(value.get());
  }
}

void WebKitPanel::performWindowDrag(const MouseEvent& event) {
  GdkEvent* press = web_.heldPress();
  if (!press || event.type == MouseEventType::Other) return;
  double rootX = 0, rootY = 0;
  gdk_event_get_root_coords(press, &rootX, &rootY);
  gtk_window_begin_move_drag(window(), GDK_BUTTON_PRIMARY, static_cast<int>(rootX),
                             static_cast<int>(rootY), gdk_event_get_time(press));
}

gboolean WebKitPanel::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto& panel = *static_cast<WebKitPanel*>(self);
  panel.frame_ = toGlobal(GdkRectangle{event->x, event->y, event->width, event->height});
  panel.updateShape(event->width, event->height);
  const Size size{static_cast<double>(event->width), static_cast<double>(event->height)};
  if (size != panel.configuredSize_) {
    panel.configuredSize_ = size;
    runGuarded([&] { panel.delegate_.panelResized(); }, "panel resize");
  }
  return FALSE;
}

gboolean WebKitPanel::onFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<WebKitPanel*>(self)->checkBlur(true);
  return FALSE;
}

GdkFilterReturn WebKitPanel::onRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  const auto* event = static_cast<XEvent*>(xevent);
  if (event->type == PropertyNotify && event->xproperty.atom == atom("_NET_ACTIVE_WINDOW")) {
    static_cast<WebKitPanel*>(self)->checkBlur(false);
  }
  return GDK_FILTER_CONTINUE;
}

// Only a change of the active window away from the panel is a blur. A focus loss alone is not:
// the window manager takes the keyboard while it moves the window, a drop-down list or a menu of
// the page grabs it, and so do the shortcuts. Without a window manager that reports the active
// window, GTK's focus loss is all there is.
void WebKitPanel::checkBlur(bool focusLost) {
  if (!isVisible()) return;
  const auto active = activeWindow();
  if (!active) {
    if (focusLost) loseFocus();
    return;
  }
  if (*active == ownWindow()) {
    wasActive_ = true;
  } else if (std::exchange(wasActive_, false) || focusLost) {
    loseFocus();
  }
}

void WebKitPanel::loseFocus() {
  runGuarded([&] { delegate_.panelLostFocus(); }, "panel focus loss");
}

// The editing shortcuts go to the page before GTK's own key handling, by key position.
gboolean WebKitPanel::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  const auto action = editingAction(KeyEventType::KeyDown, physicalKey(event->hardware_keycode),
                                    modifiers(event->state));
  return action && static_cast<WebKitPanel*>(self)->web_.performEditing(*action);
}

// The theme's window background inside the rounded outline, the page over it, nothing outside.
gboolean WebKitPanel::onDraw(GtkWidget* window, cairo_t* cairo, gpointer self) {
  const auto& panel = *static_cast<WebKitPanel*>(self);
  const double width = gtk_widget_get_allocated_width(window);
  const double height = gtk_widget_get_allocated_height(window);
  cairo_save(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_paint(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
  roundedRectangle(cairo, 0, 0, width, height, panel.cornerRadius_);
  cairo_clip(cairo);
  gtk_render_background(gtk_widget_get_style_context(window), cairo, 0, 0, width, height);
  gtk_container_propagate_draw(GTK_CONTAINER(window), panel.web_.widget(), cairo);
  cairo_restore(cairo);
  return TRUE;
}

// Without a compositor transparent pixels show black, so the outline becomes the window's shape.
void WebKitPanel::updateShape(int width, int height) {
  if (gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  CairoSurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A1, width, height));
  {
    CairoPtr cairo(cairo_create(mask.get()));
    roundedRectangle(cairo.get(), 0, 0, width, height, cornerRadius_);
    cairo_fill(cairo.get());
  }
  CairoRegionPtr region(gdk_cairo_region_create_from_surface(mask.get()));
  gtk_widget_shape_combine_region(window_, region.get());
}

}  // namespace quillmar::gtk
