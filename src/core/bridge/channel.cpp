// The channel to the page: delivery scripts, the queue that holds messages while the page is not
// ready (bounded, so a page that never comes cannot take all memory), and the switch to delivering.
#include "core/bridge/channel.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmar {

namespace {

// JSON allows U+2028 and U+2029 raw inside strings, older script parsers do not: escape them.
void escapeLineSeparators(std::string& json) {
  static constexpr std::string_view kLead = "\xE2\x80";
  for (auto at = json.find(kLead); at != std::string::npos; at = json.find(kLead, at + 1)) {
    if (at + 2 >= json.size()) break;
    const char last = json[at + 2];
    if (last == '\xA8' || last == '\xA9')
      json.replace(at, 3, last == '\xA8' ? "\\u2028" : "\\u2029");
  }
}

// The queue keeps at most this many messages, and at most this many bytes of their JSON text.
constexpr std::size_t kPendingMessages = 500;
constexpr std::size_t kPendingBytes = 64 * 1024 * 1024;

bool isOfType(const Json& message, std::string_view type) {
  return message.is_object() && message.contains("type") && message["type"] == type;
}

bool isTick(const Json& message) { return isOfType(message, "tick"); }
bool isClip(const Json& message) { return isOfType(message, "clip"); }
// Clips and imported boards become part of what the page stores; the rest is news of the moment.
bool isStored(const Json& message) { return isClip(message) || isOfType(message, "board"); }

std::size_t queuedSize(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace).size();
}

}  // namespace

Delivery deliveryScript(const Json& message) {
  Delivery delivery;
  std::string json;
  try {
    json = message.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::type_error&) {
    json = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    delivery.repaired = true;
  }
  escapeLineSeparators(json);
  delivery.script = "window.QM && window.QM.receive(" + json + ")";
  return delivery;
}

PageChannel::PageChannel(Log log, std::function<void()> pageGone)
    : log_(std::move(log)), pageGone_(std::move(pageGone)) {}

void PageChannel::emit(const Json& message, const Delivery* prepared) {
  if (ready_) {
    std::optional<Delivery> made;
    const Delivery& delivery = prepared ? *prepared : made.emplace(deliveryScript(message));
    if (delivery.repaired && !repairedText_) {
      repairedText_ = true;  // once: the same source tends to repeat
      log_("a message to the page held text that is not UTF-8; bad bytes replaced");
    }
    web_->evaluate(delivery.script);
    keepUntilSaved(message, delivery.script.size());
    return;
  }
  if (isTick(message)) return;  // ticks only matter to a page that is listening
  pending_.push_back(message);
  pendingBytes_ += queuedSize(message);
  keepPendingWithinBound();
}

// Over the bound, the oldest clips go first. Every other message is the user's own action or an
// answer the page waits for, few and small, and is kept whatever the bound.
void PageChannel::keepPendingWithinBound() {
  while (pending_.size() > kPendingMessages || pendingBytes_ > kPendingBytes) {
    const auto oldestClip = std::ranges::find_if(pending_, isClip);
    if (oldestClip == pending_.end()) return;
    pendingBytes_ -= std::min(pendingBytes_, queuedSize(*oldestClip));
    pending_.erase(oldestClip);
    if (droppedClips_++ == 0) log_("page not ready: dropping the oldest clips waiting for it");
  }
}

// Counts a delivered message and keeps it, when the page stores it, until a save holds it. A page
// that does not save keeps only the newest within the queue's bound.
void PageChannel::keepUntilSaved(const Json& message, std::size_t bytes) {
  ++delivered_;
  if (!isStored(message) || bytes > kPendingBytes) return;
  unsaved_.push_back({delivered_, message, bytes});
  unsavedBytes_ += bytes;
  while (unsaved_.size() > kPendingMessages || unsavedBytes_ > kPendingBytes) {
    unsavedBytes_ -= unsaved_.front().bytes;
    unsaved_.pop_front();
  }
}

void PageChannel::stopDelivering() {
  ready_ = false;
  delivered_ = 0;
  pageGone_();
  if (unsaved_.empty()) return;
  const std::size_t count = unsaved_.size();
  log_("page gone before saving " + std::to_string(count) +
       (count == 1 ? " message: it waits" : " messages: they wait") + " for the next page");
  std::vector<Json> queued;
  queued.reserve(unsaved_.size() + pending_.size());
  for (auto& entry : unsaved_) {
    pendingBytes_ += queuedSize(entry.message);
    queued.push_back(std::move(entry.message));
  }
  std::ranges::move(pending_, std::back_inserter(queued));
  pending_ = std::move(queued);
  unsaved_.clear();
  unsavedBytes_ = 0;
  keepPendingWithinBound();
}

void PageChannel::pageSaved(std::optional<std::int64_t> seen) {
  while (!unsaved_.empty() && (!seen || unsaved_.front().number <= *seen)) {
    unsavedBytes_ -= unsaved_.front().bytes;
    unsaved_.pop_front();
  }
}

void PageChannel::becomeReady(const Json& init, const Delivery* prepared) {
  // A second "ready" without a load comes from a new page, which starts from the saved state.
  stopDelivering();
  ready_ = true;
  emit(init, prepared);
  delivered_ = 0;  // the page counts from its "init" on
  const std::vector<Json> queued = std::move(pending_);
  pending_.clear();
  pendingBytes_ = 0;
  if (droppedClips_ > 0) {
    log_("page ready: " + std::to_string(droppedClips_) + " clips were dropped meanwhile");
    droppedClips_ = 0;
  }
  for (const auto& message : queued) emit(message);
}

}  // namespace quillmar
