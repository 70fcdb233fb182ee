// The size limit of pictures taken into the history, decoding that honours it, and the one rule
// by which every stored picture is a PNG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/image_codec.h"

namespace quillmar {

// Pictures of this many pixels or more are refused.
inline constexpr std::int64_t kPixelLimit = 60'000'000;

bool withinPixelLimit(std::int64_t width, std::int64_t height);

// Decodes `bytes` as `format` only when their header announces a picture within the limit, and
// returns the picture only when it really is within the limit and decoded completely.
Decoded<Bitmap> decodeWithinLimit(ImageCodec& codec, const Bytes& bytes, ImageFormat format);

// The size of a PNG within the limit whose every row decodes, checked without holding its pixels.
Decoded<PixelSize> intactPNG(ImageCodec& codec, const Bytes& bytes);

// The format a picture file's name announces; none for kinds not taken in.
std::optional<ImageFormat> formatOfFileName(const std::string& name);

// A picture as it is stored: PNG bytes, and its size in pixels.
struct PNGPicture {
  Bytes bytes;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The picture in `bytes`, read as `format`, within the limit, as PNG: intact PNG data unchanged,
// TIFF and JPEG encoded anew. Nothing when it is no picture, is too large, takes too long to
// decode or cannot be encoded.
Decoded<PNGPicture> pictureAsPNG(ImageCodec& codec, const Bytes& bytes, ImageFormat format);

// The log line of a picture dropped for taking longer than the decode budget.
std::string slowPictureMessage(ImageCodec& codec, const Bytes& bytes, ImageFormat format);

// The format whose header `bytes` carry, tried by the codec itself; none for kinds not taken in.
std::optional<ImageFormat> formatOfBytes(ImageCodec& codec, const Bytes& bytes);

}  // namespace quillmar
