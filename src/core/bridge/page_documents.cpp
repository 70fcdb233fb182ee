/*
 * Splits the texts of an init message by size: small ones go into its JSON, larger ones wait as
 * bytes until taken by name. place only fills the caller's map, so nothing can be fetched until
 * hold has moved that map in, replacing the previous one. The large texts pass through pageText,
 * which walks them twice, first to size the result and then to write it.
 */
#include "core/bridge/page_documents.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <utility>

namespace quillmar {

namespace {

struct Census {
  std::size_t ascii = 0;   // bytes that stay as they are
  std::size_t bmp = 0;     // characters written as one escape
  std::size_t astral = 0;  // characters written as two (a surrogate pair)
};

// Calls `each(character, from, to)` for every character of `utf8`, with the byte range it spans;
// a byte that starts no valid sequence comes as a negative character.
template <typename Each>
void forEachCharacter(std::string_view utf8, Each each) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t at = 0; at < length;) {
    const std::int32_t from = at;
    UChar32 character;
    U8_NEXT(bytes, at, length, character);
    each(character, from, at);
  }
}

void appendEscape(Bytes& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15],
                       kHex[(unit >> 4) & 15], kHex[unit & 15]}) {
    out.push_back(static_cast<std::uint8_t>(c));
  }
}

}  // namespace

Bytes pageText(std::string_view json) {
  Census census;
  forEachCharacter(json, [&](UChar32 character, std::int32_t from, std::int32_t to) {
    // Invalid input comes as a negative character and so lands here too; it may span several
    // bytes, hence the range and not 1.
    if (character < 0x80)
      census.ascii += static_cast<std::size_t>(to - from);
    else if (character <= 0xFFFF)
      ++census.bmp;
    else
      ++census.astral;
  });
  // With 100 ASCII bytes and 10 curly quotes, 160 is below 220 and the quotes are escaped; with 10
  // and 10, 70 exceeds 40 and the text stays as it is.
  const std::size_t escaped = census.ascii + 6 * census.bmp + 12 * census.astral;
  const std::size_t wide = 2 * (census.ascii + census.bmp + 2 * census.astral);
  if (census.bmp + census.astral == 0 || escaped >= wide) return Bytes(json.begin(), json.end());

  Bytes out;
  out.reserve(escaped);
  forEachCharacter(json, [&](UChar32 character, std::int32_t from, std::int32_t to) {
    if (character < 0x80) {
      out.insert(out.end(), json.begin() + from, json.begin() + to);
    } else if (character <= 0xFFFF) {
      appendEscape(out, static_cast<unsigned>(character));
    } else {
      appendEscape(out, U16_LEAD(character));
      appendEscape(out, U16_TRAIL(character));
    }
  });
  return out;
}

void PageDocuments::place(Json& init, const std::string& name, std::string text, Held& held) {
  // The size is compared before any escaping, and exactly 1 << 20 bytes still go inline.
  if (text.size() <= kLargestInline) {
    init[name] = std::move(text);
    return;
  }
  init["documents"][name] = "quillmar://doc/" + name;
  held.insert_or_assign(name, pageText(text));
}

void PageDocuments::hold(Held documents) { held_ = std::move(documents); }

std::optional<Bytes> PageDocuments::take(std::string_view name) {
  const auto found = held_.find(name);
  if (found == held_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the entry; a second take of the same name finds
  // nothing.
  Bytes text = std::move(found->second);
  held_.erase(found);
  return text;
}

void PageDocuments::drop() { held_.clear(); }

}  // namespace quillmar
