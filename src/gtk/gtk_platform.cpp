// GtkPlatform: builds every service of the desktop backend and hands them to the core.
#include "gtk/gtk_platform.h"

#include <functional>

#include "gtk/backend_choice.h"
#include "gtk/gdk_screens.h"
#include "gtk/glib_run_loop.h"
#include "gtk/gnome_custom_shortcuts.h"
#include "gtk/gtk_application_service.h"
#include "gtk/json_defaults.h"
#include "gtk/portal/portal_hot_keys.h"
#include "gtk/portal/portal_remote_desktop_input.h"
#include "gtk/syslog_system_log.h"
#include "gtk/wayland/wayland_clipboard.h"
#include "gtk/wayland/wayland_input.h"
#include "gtk/wayland/wayland_session.h"
#include "gtk/wayland/wayland_workspace.h"
#include "gtk/x11/x11_clipboard.h"
#include "gtk/x11/x11_hot_keys.h"
#include "gtk/x11/x11_workspace.h"
#include "gtk/x11/xtest_input.h"

// ---- panel half: includes of its services go here ----
#include "gtk/appindicator_status_item.h"
#include "gtk/gio_screenshot_source.h"
#include "gtk/gtk_file_panels.h"
#include "gtk/imaging/cairo_drawing.h"
#include "gtk/imaging/gdk_pixbuf_image_codec.h"
#include "gtk/imaging/tesseract_text_recognizer.h"
#include "gtk/webkit/webkit_panel.h"
#include "gtk/xdg_login_item.h"

namespace quillmar::gtk {
namespace {

// Whether the session's desktop says it is GNOME (XDG_CURRENT_DESKTOP is a colon list).
bool onGnome() {
  // The returned string belongs to the environment and is not freed, unlike the split array below.
  const gchar* desktops = g_getenv("XDG_CURRENT_DESKTOP");
  if (!desktops) return false;
  GStrv names = g_strsplit(desktops, ":", -1);
  // Whole names are compared: "ubuntu:GNOME" splits into two names and matches, while
  // "GNOME-Classic" alone does not.
  const bool gnome = g_strv_contains(names, "GNOME");
  g_strfreev(names);
  return gnome;
}

}  // namespace

// The initializers build what the choosers need: a null wayland_ stands for a session without a
// Wayland connection, and gnome_ narrows some choices further. X11Workspace and X11HotKeys are
// built in either case, since they remain the fallback behind workspace() and hotKeys().
GtkPlatform::GtkPlatform()
    : loop_(std::make_unique<GlibRunLoop>()),
      workspace_(std::make_unique<X11Workspace>()),
      application_(std::make_unique<GtkApplicationService>(*workspace_)),
      wayland_(WaylandSession::connect()),
      gnome_(onGnome()),
      screens_(std::make_unique<GdkScreens>()),
      hotKeys_(std::make_unique<X11HotKeys>()),
      defaults_(std::make_unique<JsonDefaults>(JsonDefaults::standardFile())),
      systemLog_(std::make_unique<SyslogSystemLog>()) {
  BackendChoice choice(g_getenv("QUILLMAR_BACKENDS"));
  // The clipboard must be chosen before the paste, because choosePaste() reads x11Clipboard_ and
  // mirrorToPrimary_, both set there. The order also fixes the order of notes_: a paste note comes
  // before a workspace note.
  chooseClipboard(choice);
  choosePaste(choice);
  chooseWorkspace(choice);
  chooseShortcuts(choice);
  // Runs last, when all four service names have been passed to `choice`.
  choice.reportUnknownServices();
  // ---- panel half: construct recognizer_, codec_, loginItem_, filePanels_, screenshots_,
  // drawing_ here ----
  recognizer_ = std::make_unique<TesseractTextRecognizer>(installedRecognizerHelper());
  codec_ = std::make_unique<GdkPixbufImageCodec>();
  loginItem_ = std::make_unique<XdgLoginItem>(XdgLoginItem::standardEntryFile(),
                                              XdgLoginItem::runningProgram());
  filePanels_ = std::make_unique<GtkFilePanels>();
  screenshots_ =
      std::make_unique<GioScreenshotSource>(GioScreenshotSource::standardPicturesFolder());
  drawing_ = std::make_unique<CairoDrawing>();
}

// Members are destroyed only after this body, so the clipboard and codec_ can still answer.
// x11Clipboard_ is null when the Wayland clipboard was chosen, and then nothing is handed over.
GtkPlatform::~GtkPlatform() {
  // While every service still stands: the manager may ask for forms the codec makes.
  if (x11Clipboard_) x11Clipboard_->handOver();
}

// Key grabs reach X11 windows only: on Wayland the portal binds the shortcuts where it can;
// "quillmar --toggle" and "--next" serve desktop-bound shortcuts everywhere, and GNOME's own
// settings can hold them (added once the user agrees).
void GtkPlatform::chooseShortcuts(BackendChoice& choice) {
  // Set before choosing, so that desktopShortcuts() has an object to return when the portal or X11
  // entry is taken. Only the "gnome" entry replaces it.
  desktopShortcuts_ = std::make_unique<NoDesktopShortcuts>();
  // Each entry joins a name and a condition with a function that returns false when its service
  // cannot be had.
  choice.choose(
      "shortcuts",
      {
          {"portal", wayland_ != nullptr,
           [this] {
             // When this yields null, hotKeys() goes on returning the X11 service.
             portalHotKeys_ = PortalHotKeys::create();
             if (portalHotKeys_) g_message("shortcuts through the GlobalShortcuts portal");
             return portalHotKeys_ != nullptr;
           }},
          {"gnome", wayland_ != nullptr && gnome_,
           [this] {
             // Null when GNOME's schemas are missing. This entry fills desktopShortcuts_ only;
             // hotKeys() still returns the X11 grabs beside it.
             auto gnome = GnomeCustomShortcuts::create(XdgLoginItem::runningProgram());
             if (!gnome) return false;
             g_message(
                 "GNOME Wayland session without the GlobalShortcuts portal: the shortcuts go in "
                 "GNOME's keyboard settings once the user agrees");
             desktopShortcuts_ = std::move(gnome);
             return true;
           }},
          {"x11", true,
           [this] {
             // Nothing is built here because hotKeys_ exists since construction; the entry only
             // logs what a Wayland user should expect.
             if (wayland_) {
               g_message(
                   "Wayland session: shortcuts through X11 key grabs, which reach X11 windows "
                   "only; "
                   "bind \"quillmar --toggle\" and \"quillmar --next\" in the desktop");
             }
             return true;
           }},
      });
}

// Decides whether toplevels_ is filled. workspace() returns it when set and the X11 workspace
// otherwise, so the "x11" entry has nothing to construct.
void GtkPlatform::chooseWorkspace(BackendChoice& choice) {
  choice.choose(
      "applications",
      {
          {"wayland", true,
           [this] {
             // Without a Wayland connection toplevels_ stays null and the entry declines. The X11
             // workspace is passed in as well, so it must exist before this call.
             if (wayland_) toplevels_ = ToplevelWorkspace::create(*wayland_, *workspace_);
             if (!toplevels_) return false;
             if (toplevels_->knowsActiveApp()) {
               g_message("Wayland session: applications through %s", toplevels_->protocolName());
             } else {
               g_message(
                   "Wayland session: applications through %s, which does not say which one is in "
                   "front: native applications are named as running, the one in front only on "
                   "XWayland",
                   toplevels_->protocolName());
             }
             return true;
           }},
          {"x11", true,
           [this] {
             if (wayland_) {
               g_message(
                   "Wayland session: applications through X11: only X11 applications are named as "
                   "frontmost or running");
             }
             return true;
           }},
      });
  // The note covers two Wayland cases: no toplevel workspace at all, or one that cannot tell which
  // application is in front. A plain X11 session adds none.
  if (wayland_ && (!toplevels_ || !toplevels_->knowsActiveApp()))
    notes_.push_back("x11SourcesOnly");
}

// The panel stays on XWayland; what must reach native Wayland applications is chosen here, and
// the choice is logged.
void GtkPlatform::chooseClipboard(BackendChoice& choice) {
  choice.choose(
      "clipboard",
      {
          {"wayland", true,
           [this] {
             // The conditional skips create() without a Wayland connection, so a null board covers
             // both that case and a compositor that offers no usable protocol.
             auto board = wayland_ ? WaylandClipboard::create(*wayland_) : nullptr;
             if (!board) return false;
             g_message("Wayland session: clipboard through %s", board->protocolName());
             // The raw pointer is taken before the move below empties `board`. Moving a unique_ptr
             // leaves the object where it is, so the pointer holds for as long as clipboard_ keeps
             // this object.
             mirrorToPrimary_ = [board = board.get()] { board->mirrorToPrimary(); };
             clipboard_ = std::move(board);
             return true;
           }},
          {"x11", true,
           [this] {
             if (wayland_) {
               g_message(
                   "Wayland session: the X11 clipboard through XWayland, which sees native "
                   "applications' copies only as far as the compositor bridges them");
             }
             auto board = std::make_unique<X11Clipboard>();
             // A second, non-owning pointer to the object clipboard_ will own. It also marks that
             // the X11 clipboard is in use: choosePaste() and the destructor test it for null.
             x11Clipboard_ = board.get();
             mirrorToPrimary_ = [board = board.get()] { board->mirrorToPrimary(); };
             clipboard_ = std::move(board);
             return true;
           }},
      });
}

// XTest keystrokes reach X11 windows only: on Wayland the paste goes through the compositor or
// the portal, or is left to the user.
void GtkPlatform::choosePaste(BackendChoice& choice) {
  choice.choose(
      "paste", {
                   {"xtest", wayland_ == nullptr,
                    [this] {
                      // XTestInput works with the X11 clipboard object itself, so this entry
                      // declines when another clipboard was chosen.
                      if (!x11Clipboard_) return false;
                      input_ = std::make_unique<XTestInput>(*x11Clipboard_);
                      return true;
                    }},
                   {"virtual-keyboard", true,
                    [this] {
                      // Without a Wayland connection input_ is left null and the entry declines,
                      // as it does when create() returns null.
                      if (wayland_)
                        input_ = VirtualKeyboardInput::create(*wayland_, mirrorToPrimary_);
                      if (input_)
                        g_message("Wayland session: paste through zwp_virtual_keyboard_manager_v1");
                      return input_ != nullptr;
                    }},
                   {"portal", wayland_ != nullptr,
                    [this] {
                      input_ = RemoteDesktopInput::create(
                          RemoteDesktopInput::standardTokenFile(), mirrorToPrimary_,
                          [this]() -> std::optional<std::string> {
                            // Asks workspace() at the time of the call instead of capturing an
                            // object now, because chooseWorkspace() runs only after this method
                            // and may still set toplevels_.
                            auto front = workspace().activeApp();
                            if (!front) return std::nullopt;
                            // A name of "Files" with pid 4120 gives "Files/4120", and a missing
                            // name gives "/4120". The pid keeps two applications of the same name
                            // apart.
                            return front->name.value_or("") + "/" + std::to_string(front->pid);
                          });
                      if (!input_) return false;
                      // Message and note come after the null check, so a portal that could not be
                      // used leaves no trace in notes_.
                      g_message("paste through the RemoteDesktop portal (it asks once)");
                      // GNOME shows its "being controlled" indicator while the session is open.
                      if (gnome_) notes_.push_back("pasteIndicator");
                      return true;
                    }},
                   {"clipboard", true,
                    [this] {
                      g_message("paste leaves the clip on the clipboard for the user to paste");
                      // Needs neither a connection nor a particular clipboard and always accepts,
                      // which is why it stands last. input() dereferences input_ without a check,
                      // so some entry has to fill it.
                      input_ = std::make_unique<ClipboardOnlyInput>();
                      return true;
                    }},
               });
}

RunLoop& GtkPlatform::loop() { return *loop_; }
Application& GtkPlatform::application() { return *application_; }
Clipboard& GtkPlatform::clipboard() { return *clipboard_; }
// Code that needs the current applications should come through here and not use workspace_
// directly, which would bypass the Wayland source.
Workspace& GtkPlatform::workspace() {
  if (toplevels_) return *toplevels_;
  return *workspace_;
}
Screens& GtkPlatform::screens() { return *screens_; }
// The portal takes precedence when it was created; hotKeys_ is built in the constructor, so the
// reference is valid either way.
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
// Returns a copy of the notes gathered while the constructor chose the services; nothing here adds
// to them later.
std::vector<std::string> GtkPlatform::sessionNotes() { return notes_; }

// The caller owns the panel, but filePanels_ stays with the platform and is handed by reference to
// each panel created, so the platform should outlive them.
std::unique_ptr<PanelWindow> GtkPlatform::createPanel(const PanelConfig& panel,
                                                      const WebViewConfig& web,
                                                      PanelDelegate& panelDelegate,
                                                      WebViewDelegate& webDelegate) {
  return std::make_unique<WebKitPanel>(panel, web, panelDelegate, webDelegate, *filePanels_);
}
// The caller owns the item. The delegate is passed on by reference and remains the caller's to
// keep alive.
std::unique_ptr<StatusItem> GtkPlatform::createStatusItem(StatusItemDelegate& delegate) {
  return std::make_unique<AppIndicatorStatusItem>(delegate,
                                                  AppIndicatorStatusItem::standardIconFolder());
}

}  // namespace quillmar::gtk
