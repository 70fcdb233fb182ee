// The size limit of pictures taken into the history, and decoding that honours it.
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

}  // namespace quillmar
