#include "core/bridge/channel.h"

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

bool isTick(const Json& message) {
  return message.is_object() && message.contains("type") && message["type"] == "tick";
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

void App::emit(const Json& message) {
  if (ready) {
    const Delivery delivery = deliveryScript(message);
    if (delivery.repaired && !repairedText) {
      repairedText = true;  // once: the same source tends to repeat
      paths.appendLog("a message to the page held text that is not UTF-8; bad bytes replaced",
                      platform.loop().now());
    }
    web->evaluate(delivery.script);
    return;
  }
  if (isTick(message)) return;  // ticks only matter to a page that is listening
  pending.push_back(message);
}

void becomeReady(App& app, const Json& init) {
  app.ready = true;
  app.emit(init);
  const std::vector<Json> queued = std::move(app.pending);
  app.pending.clear();
  for (const auto& message : queued) app.emit(message);
}

}  // namespace quillmar
