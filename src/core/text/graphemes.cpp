// Counting and cutting UTF-8 text by user-perceived characters, and the UTF-8 and blank tests
// built on its code points.
#include "core/text/graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

namespace quillmar {

namespace {

struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

// Byte offset of the end of the first `count` clusters, or the whole length when there are fewer.
std::size_t clusterEnd(std::string_view utf8, std::size_t count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, UTextCloser> text(
      utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
  std::unique_ptr<icu::BreakIterator> clusters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return utf8.size();
  clusters->setText(text.get(), status);
  if (U_FAILURE(status)) return utf8.size();
  int32_t boundary = clusters->first();
  for (std::size_t taken = 0; taken < count; ++taken) {
    int32_t next = clusters->next();
    if (next == icu::BreakIterator::DONE) return utf8.size();
    boundary = next;
  }
  // UText over UTF-8 reports native (byte) offsets.
  return static_cast<std::size_t>(boundary);
}

}  // namespace

std::string firstCharacters(std::string_view utf8, std::size_t count) {
  if (utf8.size() <= count) return std::string(utf8);  // never more clusters than bytes
  return std::string(utf8.substr(0, clusterEnd(utf8, count)));
}

// True when every code point of `utf8` satisfies `test`; false at the first malformed sequence.
template <typename Test>
bool everyCodePoint(std::string_view utf8, Test test) {
  int64_t offset = 0;
  const auto length = static_cast<int64_t>(utf8.size());
  while (offset < length) {
    UChar32 c;
    U8_NEXT(utf8.data(), offset, length, c);
    if (c < 0 || !test(c)) return false;
  }
  return true;
}

bool isValidUTF8(std::string_view utf8) {
  return everyCodePoint(utf8, [](UChar32) { return true; });
}

bool isBlank(std::string_view utf8) {
  return everyCodePoint(utf8, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

}  // namespace quillmar
