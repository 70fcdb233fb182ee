// Decoding and encoding pictures. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace quillmar {

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // The picture's size read from its header, without decoding the pixels.
  virtual std::optional<PixelSize> dimensions(const Bytes& data) = 0;
  virtual std::optional<Bitmap> decode(const Bytes& data) = 0;
  virtual std::optional<Bytes> encodePNG(const Bitmap& bitmap) = 0;
  virtual std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) = 0;
};

}  // namespace quillmar
