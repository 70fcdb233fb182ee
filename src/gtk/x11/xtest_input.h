// XTestInput: synthetic key presses through the XTest extension, which is all the "permission"
// an X11 desktop asks for.
#pragma once

#include "platform/input.h"

namespace quillmar::gtk {

class X11Clipboard;

class XTestInput : public InputSynth {
 public:
  explicit XTestInput(X11Clipboard& clipboard) : clipboard_(clipboard) {}

  bool isTrusted() override;
  bool isTrustedPrompting() override { return isTrusted(); }
  // X11 has no settings pane for this.
  void openPermissionSettings() override {}
  // Shift+Insert, the chord GTK, Qt, browsers and terminals all take as paste, after offering
  // the clipboard's contents as PRIMARY too (terminals paste that) and releasing modifiers the
  // user still holds from a shortcut.
  void postPasteKeystroke() override;
  bool postsKeystrokes() override { return true; }

 private:
  X11Clipboard& clipboard_;
};

}  // namespace quillmar::gtk
