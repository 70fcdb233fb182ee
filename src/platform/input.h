// Synthetic input and the permission to send it.
#pragma once

#include <functional>

namespace quillmar {

class InputSynth {
 public:
  using PasteLostHandler = std::function<void()>;

  virtual ~InputSynth() = default;
  // Whether the program may send input events; never asks the user.
  virtual bool isTrusted() = 0;
  // The user asks for the permission once more. Where the desktop asks the user itself and was
  // refused, it may ask again at the next paste; backends that never ask have nothing to do.
  virtual void requestPermission() {}
  // Sends the paste chord to the application in front.
  virtual void postPasteKeystroke() = 0;
  // Whether postPasteKeystroke() reaches the application in front at all. Where the session
  // offers no way to type into other applications it does nothing, and the user pastes.
  virtual bool postsKeystrokes() = 0;
  // Where the chord goes out later (the desktop asks the user first), `handler` runs on the main
  // thread, never inside a call of the core, for each chord asked for that is not sent after all
  // (refused, cancelled, the session gone); the clip stays on the clipboard. Backends that send
  // at once never run it.
  virtual void setPasteLostHandler(PasteLostHandler handler) { (void)handler; }
};

}  // namespace quillmar
