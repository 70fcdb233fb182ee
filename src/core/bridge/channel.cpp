// The channel to the page: delivery scripts, the queue that holds messages while the page is not
// ready (bounded, so a page that never comes cannot take all memory), and the switch to delivering.
#include "core/bridge/channel.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/app/app.h"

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

// Over the bound, the oldest clips go first. Every other message is the user's own action or an
// answer the page waits for, few and small, and is kept whatever the bound.
void keepPendingWithinBound(App& app) {
  while (app.pending.size() > kPendingMessages || app.pendingBytes > kPendingBytes) {
    const auto oldestClip = std::ranges::find_if(app.pending, isClip);
    if (oldestClip == app.pending.end()) return;
    app.pendingBytes -= std::min(app.pendingBytes, queuedSize(*oldestClip));
    app.pending.erase(oldestClip);
    if (app.droppedClips++ == 0)
      app.log("page not ready: dropping the oldest clips waiting for it");
  }
}

// Counts a delivered message and keeps it, when the page stores it, until a save holds it. A page
// that does not save keeps only the newest within the queue's bound.
void keepUntilSaved(App& app, const Json& message, std::size_t bytes) {
  ++app.delivered;
  if (!isStored(message) || bytes > kPendingBytes) return;
  app.unsaved.push_back({app.delivered, message, bytes});
  app.unsavedBytes += bytes;
  while (app.unsaved.size() > kPendingMessages || app.unsavedBytes > kPendingBytes) {
    app.unsavedBytes -= app.unsaved.front().bytes;
    app.unsaved.pop_front();
  }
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

void App::emit(const Json& message) { emit(message, nullptr); }

void App::emit(const Json& message, const Delivery* prepared) {
  if (ready) {
    std::optional<Delivery> made;
    const Delivery& delivery = prepared ? *prepared : made.emplace(deliveryScript(message));
    if (delivery.repaired && !repairedText) {
      repairedText = true;  // once: the same source tends to repeat
      log("a message to the page held text that is not UTF-8; bad bytes replaced");
    }
    web->evaluate(delivery.script);
    keepUntilSaved(*this, message, delivery.script.size());
    return;
  }
  if (isTick(message)) return;  // ticks only matter to a page that is listening
  pending.push_back(message);
  pendingBytes += queuedSize(message);
  keepPendingWithinBound(*this);
}

void stopDelivering(App& app) {
  app.ready = false;
  app.delivered = 0;
  app.saveParts.drop();  // a document the page did not finish is no save
  app.pageDocuments.drop();
  if (app.unsaved.empty()) return;
  const std::size_t count = app.unsaved.size();
  app.log("page gone before saving " + std::to_string(count) +
          (count == 1 ? " message: it waits" : " messages: they wait") + " for the next page");
  std::vector<Json> queued;
  queued.reserve(app.unsaved.size() + app.pending.size());
  for (auto& entry : app.unsaved) {
    app.pendingBytes += queuedSize(entry.message);
    queued.push_back(std::move(entry.message));
  }
  std::ranges::move(app.pending, std::back_inserter(queued));
  app.pending = std::move(queued);
  app.unsaved.clear();
  app.unsavedBytes = 0;
  keepPendingWithinBound(app);
}

void pageSaved(App& app, std::optional<std::int64_t> seen) {
  while (!app.unsaved.empty() && (!seen || app.unsaved.front().number <= *seen)) {
    app.unsavedBytes -= app.unsaved.front().bytes;
    app.unsaved.pop_front();
  }
}

void becomeReady(App& app, const Json& init, const Delivery* prepared) {
  // A second "ready" without a load comes from a new page, which starts from the saved state.
  stopDelivering(app);
  app.ready = true;
  app.emit(init, prepared);
  app.delivered = 0;  // the page counts from its "init" on
  const std::vector<Json> queued = std::move(app.pending);
  app.pending.clear();
  app.pendingBytes = 0;
  if (app.droppedClips > 0) {
    app.log("page ready: " + std::to_string(app.droppedClips) + " clips were dropped meanwhile");
    app.droppedClips = 0;
  }
  for (const auto& message : queued) app.emit(message);
}

}  // namespace quillmar
