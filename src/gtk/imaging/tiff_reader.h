// TIFF reading on libtiff, straight from the bytes in memory, row by row (or, for rarer layouts, a
// strip or a row of tiles at a time): the deadline is checked as it goes, which GdkPixbuf's
// loader, decoding the whole picture in one call, cannot do.
#pragma once

#include <chrono>
#include <optional>

#include "platform/image_codec.h"

namespace quillmar::gtk {

// The size the first picture of the file announces, read without decoding its pixels.
std::optional<PixelSize> tiffDimensions(const Bytes& data);

// The first picture of the file as straight (not premultiplied) RGBA; nothing when any part of
// it is missing or damaged, or when `deadline` passes before the last strip.
Decoded<Bitmap> decodeTIFF(const Bytes& data, std::chrono::steady_clock::time_point deadline);

}  // namespace quillmar::gtk
