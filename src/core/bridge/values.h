// Reading typed values out of the page's commands and records. A key that is absent or holds
// another JSON type counts as absent, so every reader falls back to its own default.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/types.h"

namespace quillmar {

inline const Json* valueAt(const Json& record, const char* key) {
  if (!record.is_object()) return nullptr;
  auto found = record.find(key);
  return found == record.end() ? nullptr : &*found;
}

inline std::optional<std::string> stringAt(const Json& record, const char* key) {
  const Json* value = valueAt(record, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

inline std::optional<bool> boolAt(const Json& record, const char* key) {
  const Json* value = valueAt(record, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

// An integer too large for 64 signed bits counts as absent too.
inline std::optional<std::int64_t> integerAt(const Json& record, const char* key) {
  const Json* value = valueAt(record, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return value->get<std::int64_t>();
}

// Bools that default to off: only an actual true counts.
inline bool isTrue(const Json& record, const char* key) { return boolAt(record, key) == true; }
// Bools that default to on: only an actual false turns them off.
inline bool isFalse(const Json& record, const char* key) { return boolAt(record, key) == false; }

}  // namespace quillmar
