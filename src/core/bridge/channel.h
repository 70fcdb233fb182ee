// The channel to the page: how messages are delivered, and the switch from queueing to delivering.
#pragma once

#include <string>

#include "platform/types.h"

namespace quillmar {

class App;

// Asks a page that is about to be left to hand over its unsaved state; evaluates to 1 either way.
inline constexpr const char* kFlushScript = "window.QM && window.QM.flush && window.QM.flush(); 1";

struct Delivery {
  std::string script;
  bool repaired = false;  // a string was not UTF-8: its bad bytes became U+FFFD
};

// The script that hands `message` to the page's receive function. A string that is not UTF-8
// does not cost the whole message: its bad bytes are replaced.
Delivery deliveryScript(const Json& message);

// The page has announced itself: "init" goes first, then everything queued meanwhile, oldest first.
void becomeReady(App& app, const Json& init);

}  // namespace quillmar
