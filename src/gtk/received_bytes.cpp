#include "gtk/received_bytes.h"

#include <glib.h>

#include <cstring>
#include <utility>

#include "gtk/gobject_ptr.h"

namespace quillmar::gtk {
namespace {

// Where a UTF-8 sequence cut off by the end of `text` starts; `size` when none is.
std::size_t wholeSequencesEnd(const std::uint8_t* text, std::size_t size) {
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const std::uint8_t byte = text[size - back];
    if ((byte & 0xc0) == 0x80) continue;  // a continuation byte: the lead is further back
    const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

}  // namespace

void ReceivedBytes::append(const std::uint8_t* piece, std::size_t size) {
  received_ += size;
  switch (kind_) {
    case Kind::Binary:
      bytes_.insert(bytes_.end(), piece, piece + size);
      return;
    case Kind::Latin1: {
      // Every Latin-1 byte is one character: pieces convert on their own.
      gsize written = 0;
      GCharPtr converted(g_convert(reinterpret_cast<const gchar*>(piece), static_cast<gssize>(size),
                                   "UTF-8", "ISO-8859-1", nullptr, &written, nullptr));
      if (converted) appendValid(reinterpret_cast<const std::uint8_t*>(converted.get()), written);
      return;
    }
    case Kind::UTF8: {
      // Only a piece that completes a sequence the last one cut off is copied before it is taken.
      Bytes joined;
      if (!cut_.empty()) {
        joined = std::exchange(cut_, {});
        joined.insert(joined.end(), piece, piece + size);
        piece = joined.data();
        size = joined.size();
      }
      const std::size_t whole = wholeSequencesEnd(piece, size);
      appendValid(piece, whole);
      cut_.assign(piece + whole, piece + size);
      return;
    }
  }
}

void ReceivedBytes::appendValid(const std::uint8_t* text, std::size_t size) {
  const auto* chars = reinterpret_cast<const gchar*>(text);
  if (g_utf8_validate_len(chars, size, nullptr)) {
    bytes_.insert(bytes_.end(), text, text + size);
    return;
  }
  // Malformed sequences and NULs become U+FFFD.
  GCharPtr valid(g_utf8_make_valid(chars, static_cast<gssize>(size)));
  const auto* made = reinterpret_cast<const std::uint8_t*>(valid.get());
  bytes_.insert(bytes_.end(), made, made + std::strlen(valid.get()));
}

Bytes ReceivedBytes::take() {
  if (!cut_.empty()) appendValid(cut_.data(), cut_.size());
  cut_.clear();
  received_ = 0;
  return std::move(bytes_);
}

}  // namespace quillmar::gtk
