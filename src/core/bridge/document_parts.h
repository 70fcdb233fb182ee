// DocumentParts: a state document that the page hands over in numbered parts, put back together
// in order. A large document crosses the bridge a part per message, so that no single message
// costs the main loop more than a frame; only a document whose parts all arrived, in order and
// within the size bound, is given out whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmar {

class DocumentParts {
 public:
  // The largest document taken, all parts together: as large as a board file may be.
  static constexpr std::size_t kLargest = 400'000'000;

  explicit DocumentParts(std::size_t largest = kLargest) : largest_(largest) {}

  // Part `number` (counted from 0) of a document; part 0 starts a new one and drops what is held.
  // A part out of order, or one that takes the document past the bound, spoils the document.
  void add(std::int64_t number, std::string text);
  // The whole document in its parts, given its last part and how many parts came before it; none
  // when those parts did not all arrive, or the whole would be too large. Either way nothing is
  // held afterwards.
  std::optional<std::vector<std::string>> complete(std::int64_t before, std::string last);
  // The page that sent the parts is gone.
  void drop();

 private:
  std::size_t largest_;
  std::vector<std::string> parts_;
  std::size_t bytes_ = 0;
  bool spoiled_ = false;
};

// The parts as one text.
std::string joinedParts(const std::vector<std::string>& parts);

}  // namespace quillmar
