// Decoding and encoding pictures. Thread-safe: decoding runs off the main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace quillmar {

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The only formats taken in. The caller names the format (from the clipboard target or the
// file's kind); bytes of any other format are refused, never guessed.
enum class ImageFormat { PNG, TIFF, JPEG };

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // The picture's size read from its header, without decoding the pixels.
  virtual std::optional<PixelSize> dimensions(const Bytes& data, ImageFormat format) = 0;
  // The whole picture, or nothing when any part of it is missing or damaged or decoding takes
  // longer than a few seconds.
  virtual std::optional<Bitmap> decode(const Bytes& data, ImageFormat format) = 0;
  // Decodes a whole PNG one row at a time without keeping its pixels: its size when every row
  // and the end of the file are intact.
  virtual std::optional<PixelSize> checkPNG(const Bytes& data) = 0;
  virtual std::optional<Bytes> encodePNG(const Bitmap& bitmap) = 0;
  virtual std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) = 0;
};

}  // namespace quillmar
