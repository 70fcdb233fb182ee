// The picture header check, decoding and the whole-PNG check on the real codec: any bytes, as any
// format, pictures up to the program's pixel limit. Every call must end within the decode budget
// (with a margin for the sanitizers): a loader that guessed at other formats once spent minutes on
// a few kilobytes of SVG, and the corpus holds SVG and XPM seeds named as PNG and JPEG.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/clipboard/image_limits.h"
#include "gtk/imaging/gdk_pixbuf_image_codec.h"

namespace {

constexpr auto kAllowed = quillmar::kDecodeBudget + std::chrono::seconds(5);

template <typename Call>
void withinBudget(const char* what, Call call) {
  const auto started = std::chrono::steady_clock::now();
  call();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  if (took > kAllowed) {
    std::fprintf(stderr, "%s took %.1f s, past the decode budget\n", what, took.count());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quillmar::gtk::GdkPixbufImageCodec codec;
  if (size == 0) return 0;
  // The first byte names the format: '0' PNG, '1' TIFF, '2' JPEG, '3' WebP, '4' GIF (others wrap).
  const auto format = static_cast<quillmar::ImageFormat>(unsigned(data[0] - '0') % 5);
  const quillmar::Bytes bytes(data + 1, data + size);
  std::optional<quillmar::PixelSize> header;
  withinBudget("reading the header", [&] { header = codec.dimensions(bytes, format); });
  if (header && header->width * header->height < quillmar::kPixelLimit) {
    withinBudget("decoding", [&] { codec.decode(bytes, format); });
  }
  withinBudget("checking the PNG", [&] { codec.checkPNG(bytes); });
  return 0;
}
