/*
 * Gathers a document's parts while adding up their sizes, and gives them out by moving, so text is
 * copied only when joined.
 */
#include "core/bridge/document_parts.h"

#include <utility>

namespace quillmar {

void DocumentParts::add(std::int64_t number, std::string text) {
  if (number == 0) drop();
  const bool follows = !spoiled_ && number == static_cast<std::int64_t>(parts_.size());
  // The subtraction cannot wrap, since `bytes_` never exceeds `largest_`.
  if (!follows || text.size() > largest_ - bytes_) {
    // Resets `spoiled_` too, so the flag must be set after it.
    drop();
    spoiled_ = true;  // until the next part 0
    return;
  }
  bytes_ += text.size();
  parts_.push_back(std::move(text));
}

std::optional<std::vector<std::string>> DocumentParts::complete(std::int64_t before,
                                                                std::string last) {
  // Judged before `drop` resets what it reads. With parts 0 to 2 held, `before` must be 3; with
  // none held, 0.
  const bool whole = !spoiled_ && before == static_cast<std::int64_t>(parts_.size()) &&
                     last.size() <= largest_ - bytes_;
  std::vector<std::string> parts = std::exchange(parts_, {});
  drop();
  if (!whole) return std::nullopt;
  parts.push_back(std::move(last));
  return parts;
}

void DocumentParts::drop() {
  parts_.clear();
  bytes_ = 0;
  spoiled_ = false;
}

std::string joinedParts(const std::vector<std::string>& parts) {
  // Summing first lets one allocation hold the whole text.
  std::size_t size = 0;
  for (const auto& part : parts) size += part.size();
  std::string whole;
  whole.reserve(size);
  for (const auto& part : parts) whole += part;
  return whole;
}

}  // namespace quillmar
