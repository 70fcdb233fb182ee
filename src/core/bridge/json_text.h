// Reading the page's messages as JSON, with a bound on nesting: copying, comparing or writing out
// a value nested thousands of levels deep exhausts the stack.
#pragma once

#include <optional>
#include <utility>

#include "platform/types.h"

namespace quillmar {

// A board may be nested 512 levels deep and travels inside a command.
inline constexpr int kMessageDepthLimit = 512 + 8;

// The JSON value of `text`, or nothing when it is not JSON or nested deeper than `depthLimit`.
template <typename Text>
std::optional<Json> parseWithinDepth(Text&& text, int depthLimit = kMessageDepthLimit) {
  bool tooDeep = false;
  Json parsed = Json::parse(
      std::forward<Text>(text),
      [&tooDeep, depthLimit](int depth, Json::parse_event_t, Json&) {
        if (depth > depthLimit) tooDeep = true;
        return !tooDeep;  // keep nothing once the limit is passed
      },
      false);
  if (tooDeep || parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace quillmar
