// ImageCodec on GdkPixbuf and libpng: reads PNG, TIFF and JPEG with the one loader the caller
// names (never the vector or rarer formats GdkPixbuf may have installed), writes PNG and TIFF.
#pragma once

#include "platform/image_codec.h"

namespace quillmar::gtk {

// Thread-safe: every call builds its own loader or pixbuf.
class GdkPixbufImageCodec : public ImageCodec {
 public:
  std::optional<PixelSize> dimensions(const Bytes& data, ImageFormat format) override;
  std::optional<Bitmap> decode(const Bytes& data, ImageFormat format) override;
  std::optional<PixelSize> checkPNG(const Bytes& data) override;
  std::optional<Bytes> encodePNG(const Bitmap& bitmap) override;
  std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) override;
};

}  // namespace quillmar::gtk
