// The channel to the page: how messages are delivered, and the switch from queueing to delivering.
#pragma once

#include <cstdint>
#include <optional>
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

// The page has announced itself: "init" goes first, then what the page before it was handed and
// had not saved, then everything queued meanwhile, oldest first. `prepared` is the delivery of
// `init` when it was made beforehand.
void becomeReady(App& app, const Json& init, const Delivery* prepared = nullptr);

// The page is gone or is being replaced: messages wait for the next one, and the clips and boards
// this one had not saved yet go to the next one again, ahead of anything emitted since.
void stopDelivering(App& app);

// The page has handed over its state holding the first `seen` messages delivered since its
// "init" (all of them, when it does not say): those need not be sent again.
void pageSaved(App& app, std::optional<std::int64_t> seen);

}  // namespace quillmar
