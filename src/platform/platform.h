// The whole platform seam: every service the core relies on, and the factories of the two
// windows it creates. A backend implements this once; the core never names a toolkit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/defaults.h"
#include "platform/desktop_shortcuts.h"
#include "platform/drawing.h"
#include "platform/file_panels.h"
#include "platform/hot_keys.h"
#include "platform/image_codec.h"
#include "platform/input.h"
#include "platform/login_item.h"
#include "platform/panel_window.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/screenshot_source.h"
#include "platform/status_item.h"
#include "platform/system_log.h"
#include "platform/text_recognizer.h"
#include "platform/web_view.h"
#include "platform/workspace.h"

namespace quillmar {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual RunLoop& loop() = 0;
  virtual Application& application() = 0;
  virtual Clipboard& clipboard() = 0;
  virtual Workspace& workspace() = 0;
  virtual Screens& screens() = 0;
  virtual HotKeyService& hotKeys() = 0;
  virtual InputSynth& input() = 0;
  virtual TextRecognizer& recognizer() = 0;
  virtual ImageCodec& codec() = 0;
  virtual LoginItem& loginItem() = 0;
  virtual FilePanels& filePanels() = 0;
  virtual ScreenshotSource& screenshots() = 0;
  virtual Defaults& defaults() = 0;
  virtual SystemLog& systemLog() = 0;
  virtual Drawing& drawing() = 0;
  virtual DesktopShortcuts& desktopShortcuts() = 0;
  // What this session cannot do that the settings should say, as names of the page's notes:
  // "pasteIndicator" (the desktop shows an indicator while the program may type),
  // "x11SourcesOnly" (only X11 applications are named, so the ignore list matches only them).
  virtual std::vector<std::string> sessionNotes() = 0;

  // The panel, hidden, with its web view; the delegates outlive it.
  virtual std::unique_ptr<PanelWindow> createPanel(const PanelConfig& panel,
                                                   const WebViewConfig& web,
                                                   PanelDelegate& panelDelegate,
                                                   WebViewDelegate& webDelegate) = 0;
  virtual std::unique_ptr<StatusItem> createStatusItem(StatusItemDelegate& delegate) = 0;
};

}  // namespace quillmar
