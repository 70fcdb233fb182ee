// ImageCodec on GdkPixbuf, libpng and libtiff: reads PNG, TIFF, JPEG, WebP and GIF with the one
// reader the caller names (never the vector or rarer formats GdkPixbuf may have installed), writes
// PNG and TIFF.
#pragma once

#include <chrono>

#include "platform/image_codec.h"

namespace quillmar::gtk {

// Thread-safe: every call builds its own loader, reader or pixbuf.
class GdkPixbufImageCodec : public ImageCodec {
 public:
  // `budget`: how long one decoding may take before it is given up.
  explicit GdkPixbufImageCodec(std::chrono::steady_clock::duration budget = kDecodeBudget)
      : budget_(budget) {}

  std::optional<PixelSize> dimensions(const Bytes& data, ImageFormat format) override;
  Decoded<Bitmap> decode(const Bytes& data, ImageFormat format) override;
  Decoded<Bitmap> decodeFitting(const Bytes& data, ImageFormat format, PixelSize box) override;
  Decoded<PixelSize> checkPNG(const Bytes& data) override;
  std::optional<Bytes> encodePNG(const Bitmap& bitmap) override;
  std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) override;

 private:
  std::chrono::steady_clock::duration budget_;
};

}  // namespace quillmar::gtk
