// What arrives of one clipboard type from another client, piece by piece. Text is made valid
// UTF-8 (Latin-1 converted) as each piece comes in, so that a large copy is never converted in one
// go on the main loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace quillmar::gtk {

class ReceivedBytes {
 public:
  enum class Kind { Binary, UTF8, Latin1 };

  explicit ReceivedBytes(Kind kind = Kind::Binary) : kind_(kind) {}

  void reserve(std::size_t size) { bytes_.reserve(size); }
  void append(const std::uint8_t* piece, std::size_t size);
  // What has arrived so far, in bytes as they were sent.
  std::size_t received() const { return received_; }
  // All of it; a sequence cut short by the end becomes U+FFFD.
  Bytes take();

 private:
  void appendValid(const std::uint8_t* text, std::size_t size);

  Kind kind_;
  Bytes bytes_;
  Bytes cut_;  // the start of a UTF-8 sequence that the end of the last piece cut off
  std::size_t received_ = 0;
};

}  // namespace quillmar::gtk
