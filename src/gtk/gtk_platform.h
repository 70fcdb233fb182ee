// GtkPlatform: the desktop backend as a whole. It owns one object per platform service and
// creates the panel and the tray item; everything is built on the main thread after gtk_init.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"

namespace quillmar::gtk {

class GlibRunLoop;
class GtkApplicationService;
class X11Clipboard;
class X11Workspace;
class ToplevelWorkspace;
class GdkScreens;
class X11HotKeys;
class XTestInput;
class JsonDefaults;
class SyslogSystemLog;
class GtkFilePanels;
class WaylandSession;
class BackendChoice;

class GtkPlatform : public Platform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;

  RunLoop& loop() override;
  Application& application() override;
  Clipboard& clipboard() override;
  Workspace& workspace() override;
  Screens& screens() override;
  HotKeyService& hotKeys() override;
  InputSynth& input() override;
  Defaults& defaults() override;
  SystemLog& systemLog() override;

  // ---- panel half: web view, tray, dialogs, recognition, codec, login item, screenshots,
  // drawing. Implemented in their own files; the members below are set in the constructor
  // (see the marked block in gtk_platform.cpp). ----
  TextRecognizer& recognizer() override;
  ImageCodec& codec() override;
  LoginItem& loginItem() override;
  FilePanels& filePanels() override;
  ScreenshotSource& screenshots() override;
  Drawing& drawing() override;
  DesktopShortcuts& desktopShortcuts() override;
  std::vector<std::string> sessionNotes() override;
  std::unique_ptr<PanelWindow> createPanel(const PanelConfig& panel, const WebViewConfig& web,
                                           PanelDelegate& panelDelegate,
                                           WebViewDelegate& webDelegate) override;
  std::unique_ptr<StatusItem> createStatusItem(StatusItemDelegate& delegate) override;

 private:
  // The clipboard, paste, the view of other applications and the shortcuts are chosen from what
  // the session offers (see backend_choice.h).
  void chooseClipboard(BackendChoice& choice);
  void choosePaste(BackendChoice& choice);
  void chooseWorkspace(BackendChoice& choice);
  void chooseShortcuts(BackendChoice& choice);

  // Declared first: the services below may post to it until they are gone.
  std::unique_ptr<GlibRunLoop> loop_;
  std::unique_ptr<X11Workspace> workspace_;
  std::unique_ptr<GtkApplicationService> application_;
  std::unique_ptr<WaylandSession> wayland_;  // none on X11 sessions
  bool gnome_;                               // the desktop says it is GNOME
  // Native applications too, where the compositor lists them.
  std::unique_ptr<ToplevelWorkspace> toplevels_;
  std::unique_ptr<Clipboard> clipboard_;
  X11Clipboard* x11Clipboard_ = nullptr;   // `clipboard_` where it is the X11 one
  std::function<void()> mirrorToPrimary_;  // of `clipboard_`, before a paste keystroke
  std::unique_ptr<GdkScreens> screens_;
  std::unique_ptr<X11HotKeys> hotKeys_;
  std::unique_ptr<HotKeyService> portalHotKeys_;  // Wayland sessions whose portal binds shortcuts
  std::unique_ptr<InputSynth> input_;
  std::unique_ptr<DesktopShortcuts> desktopShortcuts_;
  std::vector<std::string> notes_;  // what the settings say this session cannot do
  std::unique_ptr<JsonDefaults> defaults_;
  std::unique_ptr<SyslogSystemLog> systemLog_;

  // ---- panel half: members held by their seam interface ----
  std::unique_ptr<TextRecognizer> recognizer_;
  std::unique_ptr<ImageCodec> codec_;
  std::unique_ptr<LoginItem> loginItem_;
  std::unique_ptr<GtkFilePanels> filePanels_;  // concrete: the panel's sheets are its dialogs
  std::unique_ptr<ScreenshotSource> screenshots_;
  std::unique_ptr<Drawing> drawing_;
};

}  // namespace quillmar::gtk
