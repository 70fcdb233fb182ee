// GtkPlatform: builds every service of the desktop backend and hands them to the core.
#include "gtk/gtk_platform.h"

#include <functional>

#include "gtk/gdk_screens.h"
#include "gtk/glib_run_loop.h"
#include "gtk/gnome_custom_shortcuts.h"
#include "gtk/gtk_application_service.h"
#include "gtk/json_defaults.h"
#include "gtk/portal_hot_keys.h"
#include "gtk/portal_remote_desktop_input.h"
#include "gtk/syslog_system_log.h"
#include "gtk/wayland_input.h"
#include "gtk/wayland_pasteboard.h"
#include "gtk/wayland_session.h"
#include "gtk/wayland_workspace.h"
#include "gtk/x11_hot_keys.h"
#include "gtk/x11_pasteboard.h"
#include "gtk/x11_workspace.h"
#include "gtk/xtest_input.h"

// ---- panel half: includes of its services go here ----
#include "gtk/appindicator_status_item.h"
#include "gtk/cairo_drawing.h"
#include "gtk/gdk_pixbuf_image_codec.h"
#include "gtk/gio_screenshot_source.h"
#include "gtk/gtk_file_panels.h"
#include "gtk/tesseract_text_recognizer.h"
#include "gtk/webkit_panel.h"
#include "gtk/xdg_login_item.h"

namespace quillmar::gtk {
namespace {

// Whether the session's desktop says it is GNOME (XDG_CURRENT_DESKTOP is a colon list).
bool onGnome() {
  const gchar* desktops = g_getenv("XDG_CURRENT_DESKTOP");
  if (!desktops) return false;
  GStrv names = g_strsplit(desktops, ":", -1);
  const bool gnome = g_strv_contains(names, "GNOME");
  g_strfreev(names);
  return gnome;
}

}  // namespace

GtkPlatform::GtkPlatform(std::vector<std::string> arguments)
    : loop_(std::make_unique<GlibRunLoop>()),
      workspace_(std::make_unique<X11Workspace>()),
      application_(std::make_unique<GtkApplicationService>(std::move(arguments), *workspace_)),
      wayland_(WaylandSession::connect()),
      gnome_(onGnome()),
      screens_(std::make_unique<GdkScreens>()),
      hotKeys_(std::make_unique<X11HotKeys>()),
      defaults_(std::make_unique<JsonDefaults>(JsonDefaults::standardFile())),
      systemLog_(std::make_unique<SyslogSystemLog>()) {
  chooseClipboardAndPaste();
  chooseWorkspace();
  chooseShortcuts();
  // ---- panel half: construct recognizer_, codec_, loginItem_, filePanels_, screenshots_,
  // drawing_ here ----
  recognizer_ = std::make_unique<TesseractTextRecognizer>();
  codec_ = std::make_unique<GdkPixbufImageCodec>();
  loginItem_ = std::make_unique<XdgLoginItem>(XdgLoginItem::standardEntryFile(),
                                              XdgLoginItem::runningProgram());
  filePanels_ = std::make_unique<GtkFilePanels>();
  screenshots_ =
      std::make_unique<GioScreenshotSource>(GioScreenshotSource::standardPicturesFolder());
  drawing_ = std::make_unique<CairoDrawing>();
}

GtkPlatform::~GtkPlatform() {
  // While every service still stands: the manager may ask for forms the codec makes.
  if (x11Pasteboard_) x11Pasteboard_->handOver();
}

// Key grabs reach X11 windows only: on Wayland the portal binds the shortcuts where it can;
// "quillmar --toggle" and "--next" serve desktop-bound shortcuts everywhere, and GNOME's own
// settings can hold them (added once the user agrees).
void GtkPlatform::chooseShortcuts() {
  desktopShortcuts_ = std::make_unique<NoDesktopShortcuts>();
  if (!wayland_) return;
  portalHotKeys_ = PortalHotKeys::create();
  if (portalHotKeys_) {
    g_message("Wayland session: shortcuts through the GlobalShortcuts portal");
  } else if (auto gnome =
                 gnome_ ? GnomeCustomShortcuts::create(XdgLoginItem::runningProgram()) : nullptr) {
    g_message(
        "GNOME Wayland session without the GlobalShortcuts portal: the shortcuts go in GNOME's "
        "keyboard settings once the user agrees");
    desktopShortcuts_ = std::move(gnome);
  } else {
    g_message(
        "Wayland session without the GlobalShortcuts portal: the shortcuts reach X11 "
        "windows only; bind \"quillmar --toggle\" and \"quillmar --next\" in the desktop");
  }
}

void GtkPlatform::chooseWorkspace() {
  if (!wayland_) return;
  toplevels_ = ToplevelWorkspace::create(*wayland_, *workspace_);
  if (toplevels_ && toplevels_->knowsFrontmost()) {
    g_message("Wayland session: applications through %s", toplevels_->protocolName());
  } else if (toplevels_) {
    g_message(
        "Wayland session: applications through %s, which does not say which one is in front: "
        "native applications are named as running, the one in front only on XWayland",
        toplevels_->protocolName());
  } else {
    g_message(
        "Wayland session without a foreign-toplevel list: only X11 applications are "
        "named as frontmost or running");
  }
  if (!toplevels_ || !toplevels_->knowsFrontmost()) notes_.push_back("x11SourcesOnly");
}

// The panel stays on XWayland; what must reach native Wayland applications is chosen here, and
// the choice is logged.
void GtkPlatform::chooseClipboardAndPaste() {
  std::function<void()> mirrorToPrimary;
  if (wayland_) {
    if (auto board = WaylandPasteboard::create(*wayland_)) {
      g_message("Wayland session: clipboard through %s", board->protocolName());
      mirrorToPrimary = [board = board.get()] { board->mirrorToPrimary(); };
      pasteboard_ = std::move(board);
    } else {
      g_message(
          "Wayland session without data-control: the X11 clipboard through XWayland, "
          "which sees native applications' copies only as far as the compositor bridges "
          "them");
    }
  }
  if (!pasteboard_) {
    auto board = std::make_unique<X11Pasteboard>();
    x11Pasteboard_ = board.get();
    mirrorToPrimary = [board = board.get()] { board->mirrorToPrimary(); };
    pasteboard_ = std::move(board);
  }
  if (!wayland_) {
    input_ = std::make_unique<XTestInput>(*x11Pasteboard_);
  } else if (auto keyboard = VirtualKeyboardInput::create(*wayland_, mirrorToPrimary)) {
    g_message("Wayland session: paste through zwp_virtual_keyboard_manager_v1");
    input_ = std::move(keyboard);
  } else if (auto portal = RemoteDesktopInput::create(
                 RemoteDesktopInput::standardTokenFile(), mirrorToPrimary,
                 [this]() -> std::optional<std::string> {
                   auto front = workspace().frontmostApp();
                   if (!front) return std::nullopt;
                   return front->name.value_or("") + "/" + std::to_string(front->pid);
                 })) {
    g_message("Wayland session: paste through the RemoteDesktop portal (it asks once)");
    input_ = std::move(portal);
    // GNOME shows its "being controlled" indicator while the session is open.
    if (gnome_) notes_.push_back("pasteIndicator");
  } else {
    g_message(
        "Wayland session without a virtual keyboard or RemoteDesktop portal: paste leaves "
        "the clip on the clipboard for the user to paste");
    input_ = std::make_unique<ClipboardOnlyInput>();
  }
}

RunLoop& GtkPlatform::loop() { return *loop_; }
Application& GtkPlatform::application() { return *application_; }
Pasteboard& GtkPlatform::pasteboard() { return *pasteboard_; }
Workspace& GtkPlatform::workspace() {
  if (toplevels_) return *toplevels_;
  return *workspace_;
}
Screens& GtkPlatform::screens() { return *screens_; }
HotKeyService& GtkPlatform::hotKeys() { return portalHotKeys_ ? *portalHotKeys_ : *hotKeys_; }
InputSynth& GtkPlatform::input() { return *input_; }
Defaults& GtkPlatform::defaults() { return *defaults_; }
SystemLog& GtkPlatform::systemLog() { return *systemLog_; }

// ---- panel half ----
TextRecognizer& GtkPlatform::recognizer() { return *recognizer_; }
ImageCodec& GtkPlatform::codec() { return *codec_; }
LoginItem& GtkPlatform::loginItem() { return *loginItem_; }
FilePanels& GtkPlatform::filePanels() { return *filePanels_; }
ScreenshotSource& GtkPlatform::screenshots() { return *screenshots_; }
Drawing& GtkPlatform::drawing() { return *drawing_; }
DesktopShortcuts& GtkPlatform::desktopShortcuts() { return *desktopShortcuts_; }
std::vector<std::string> GtkPlatform::sessionNotes() { return notes_; }

std::unique_ptr<PanelWindow> GtkPlatform::createPanel(const PanelConfig& panel,
                                                      const WebViewConfig& web,
                                                      PanelDelegate& panelDelegate,
                                                      WebViewDelegate& webDelegate) {
  return std::make_unique<WebKitPanel>(panel, web, panelDelegate, webDelegate, *filePanels_);
}
std::unique_ptr<StatusItem> GtkPlatform::createStatusItem(StatusItemDelegate& delegate) {
  return std::make_unique<AppIndicatorStatusItem>(delegate,
                                                  AppIndicatorStatusItem::standardIconFolder());
}

}  // namespace quillmar::gtk
