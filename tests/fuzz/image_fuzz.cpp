// The picture header check and the whole-PNG check on the real codec: any bytes, as any format.
#include <cstddef>
#include <cstdint>

#include "gtk/imaging/gdk_pixbuf_image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quillmar::gtk::GdkPixbufImageCodec codec;
  if (size == 0) return 0;
  const auto format = static_cast<quillmar::ImageFormat>(data[0] % 3);
  const quillmar::Bytes bytes(data + 1, data + size);
  if (const auto header = codec.dimensions(bytes, format);
      header && header->width * header->height < 4'000'000) {
    codec.decode(bytes, format);  // small pictures only: the fuzzer's memory limit is 2 GB
  }
  codec.checkPNG(bytes);
  return 0;
}
