// The floating panel that hosts the web view. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"
#include "platform/web_view.h"

namespace quillmar {

// Everything fixed when the panel is created.
struct PanelConfig {
  Size contentSize;
  Size minSize;
  std::string title;
  bool titleVisible = false;
  bool titlebarTransparent = true;
  bool floating = true;
  int level = 3;  // floating: above normal windows
  bool hidesOnDeactivate = false;
  bool releasedWhenClosed = false;
  bool onAllWorkspaces = true;      // on every workspace
  bool fullScreenAuxiliary = true;  // also over full-screen windows
  bool titleButtonsHidden = true;
  bool movableByBackground = false;
  double cornerRadius = 12;
};

enum class Appearance { System, Light, Dark };

enum class MouseEventType { LeftMouseDown, LeftMouseDragged, Other };

struct MouseEvent {
  MouseEventType type = MouseEventType::Other;
  Point locationInWindow;
};

class PanelDelegate {
 public:
  virtual ~PanelDelegate() = default;
  virtual void panelResized() = 0;
  virtual void panelLostFocus() = 0;
};

class PanelWindow {
 public:
  virtual ~PanelWindow() = default;

  virtual WebView& webView() = 0;

  virtual Rect frame() = 0;
  virtual void setFrame(Rect frame) = 0;  // no forced redisplay
  virtual bool isVisible() = 0;
  virtual bool hasFocus() = 0;
  virtual void present() = 0;
  virtual void hide() = 0;
  // Keyboard input goes to the page.
  virtual void focusWebView() = 0;
  virtual void setAppearance(Appearance appearance) = 0;
  virtual bool hasOpenDialog() = 0;
  // The window follows the mouse until the button is released.
  virtual void performWindowDrag(const MouseEvent& event) = 0;
};

}  // namespace quillmar
