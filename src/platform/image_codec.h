// Decoding and encoding pictures. Thread-safe: decoding runs off the main thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace quillmar {

struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// A picture's size scaled down (never up) to fit within `box`, in proportion, each side at least 1.
inline PixelSize fittedWithin(PixelSize size, PixelSize box) {
  if (size.width <= box.width && size.height <= box.height) return size;
  const double scale =
      std::min(double(box.width) / double(size.width), double(box.height) / double(size.height));
  return {std::max<std::int64_t>(1, std::llround(double(size.width) * scale)),
          std::max<std::int64_t>(1, std::llround(double(size.height) * scale))};
}

// The only formats taken in. The caller names the format (from the clipboard target or the
// file's kind); bytes of any other format are refused, never guessed.
enum class ImageFormat { PNG, TIFF, JPEG, WebP, GIF };

// How long one decoding may take: a picture that takes longer is not worth a worker for minutes.
inline constexpr std::chrono::seconds kDecodeBudget{5};

// What a decoding came to: the value, or nothing, with `timedOut` telling a decoding given up for
// taking longer than the codec's time budget from bytes that are no whole picture.
template <typename T>
struct Decoded {
  std::optional<T> value;
  bool timedOut = false;
};

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // The picture's size read from its header, without decoding the pixels.
  virtual std::optional<PixelSize> dimensions(const Bytes& data, ImageFormat format) = 0;
  // The whole picture, or nothing when any part of it is missing or damaged or decoding takes
  // longer than the codec's budget (a few seconds).
  virtual Decoded<Bitmap> decode(const Bytes& data, ImageFormat format) = 0;
  // As decode, scaled down to fittedWithin(its size, box): a small copy of a large picture.
  virtual Decoded<Bitmap> decodeFitting(const Bytes& data, ImageFormat format, PixelSize box) = 0;
  // Decodes a whole PNG one row at a time without keeping its pixels: its size when every row
  // and the end of the file are intact, within the same budget.
  virtual Decoded<PixelSize> checkPNG(const Bytes& data) = 0;
  virtual std::optional<Bytes> encodePNG(const Bitmap& bitmap) = 0;
  virtual std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) = 0;
};

}  // namespace quillmar
