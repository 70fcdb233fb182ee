// The channel to the page: how messages are delivered, the queue that holds them while the page
// is not ready, and what the page was handed and has not saved yet.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/web_view.h"

namespace quillmar {

// Asks a page that is about to be left to hand over its unsaved state; evaluates to 1 either way.
inline constexpr const char* kFlushScript = "window.QM && window.QM.flush && window.QM.flush(); 1";

struct Delivery {
  std::string script;
  bool repaired = false;  // a string was not UTF-8: its bad bytes became U+FFFD
};

// The script that hands `message` to the page's receive function. A string that is not UTF-8
// does not cost the whole message: its bad bytes are replaced.
Delivery deliveryScript(const Json& message);

class PageChannel {
 public:
  using Log = std::function<void(const std::string&)>;
  // `log` takes the channel's log lines; `pageGone` runs whenever the page stops receiving, so
  // that what it had under way with its owner (a save in parts, documents to fetch) goes too.
  PageChannel(Log log, std::function<void()> pageGone);

  // The web view the page lives in; messages wait in the queue until it has announced itself.
  void attach(WebView& web) { web_ = &web; }

  // Delivers `message` to a ready page, or queues it for the next one (ticks excepted).
  // `prepared` is its delivery script when it was made beforehand, off the main loop.
  void emit(const Json& message, const Delivery* prepared = nullptr);

  // The page has announced itself: "init" goes first, then what the page before it was handed and
  // had not saved, then everything queued meanwhile, oldest first. `prepared` is the delivery of
  // `init` when it was made beforehand.
  void becomeReady(const Json& init, const Delivery* prepared = nullptr);

  // The page is gone or is being replaced: messages wait for the next one, and the clips and boards
  // this one had not saved yet go to the next one again, ahead of anything emitted since.
  void stopDelivering();

  // The page has handed over its state holding the first `seen` messages delivered since its
  // "init" (all of them, when it does not say): those need not be sent again.
  void pageSaved(std::optional<std::int64_t> seen);

  bool ready() const { return ready_; }
  // Messages waiting for the page, oldest first.
  const std::vector<Json>& pending() const { return pending_; }
  // Clips and boards delivered that no save of the page holds yet.
  std::size_t unsavedCount() const { return unsaved_.size(); }
  // Clips the bounded queue let go since the page was last ready.
  std::size_t droppedClips() const { return droppedClips_; }

 private:
  struct Unsaved {
    std::int64_t number;
    Json message;
    std::size_t bytes;
  };

  void keepPendingWithinBound();
  void keepUntilSaved(const Json& message, std::size_t bytes);

  Log log_;
  std::function<void()> pageGone_;
  WebView* web_ = nullptr;
  bool ready_ = false;
  std::vector<Json> pending_;
  std::size_t pendingBytes_ = 0;  // the JSON size of `pending_`
  std::size_t droppedClips_ = 0;
  // Messages delivered since the page's "init", and the clips and boards among them that no save
  // of the page holds yet: a page that goes before saving them hands them to the next one.
  std::int64_t delivered_ = 0;
  std::deque<Unsaved> unsaved_;
  std::size_t unsavedBytes_ = 0;
  bool repairedText_ = false;  // text that was not UTF-8 has been logged
};

}  // namespace quillmar
