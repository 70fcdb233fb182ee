// The size limit of pictures taken into the history, decoding that honours it, and the one rule
// by which every stored picture is a PNG.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/image_codec.h"

namespace quillmar {

// Pictures of this many pixels or more are refused.
inline constexpr std::int64_t kPixelLimit = 60'000'000;

bool withinPixelLimit(std::int64_t width, std::int64_t height);

// Decodes `bytes` only when their header announces a picture within the limit, and returns the
// picture only when it really is within the limit.
std::optional<Bitmap> decodeWithinLimit(ImageCodec& codec, const Bytes& bytes);

// A picture as it is stored: PNG bytes, and its size in pixels.
struct PNGPicture {
  Bytes bytes;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The picture in `bytes` within the limit, as PNG: PNG data unchanged, any other format the codec
// reads encoded anew. Nothing when it is no picture, is too large or cannot be encoded.
std::optional<PNGPicture> pictureAsPNG(ImageCodec& codec, Bytes bytes);

}  // namespace quillmar
