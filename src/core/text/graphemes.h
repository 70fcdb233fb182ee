// User-perceived characters (extended grapheme clusters) of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmar {

// The first `count` user-perceived characters of `utf8`, cut only between clusters.
std::string firstCharacters(std::string_view utf8, std::size_t count);

// True when `utf8` is well-formed UTF-8 (no stray, overlong or surrogate sequences).
bool isValidUTF8(std::string_view utf8);

// True when nothing but Unicode white space and line breaks is left once both ends are trimmed.
bool isBlank(std::string_view utf8);

}  // namespace quillmar
