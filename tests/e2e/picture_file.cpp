// picture_file: writes a picture for the stall measurements, a colour gradient with noise in it
// (so that it neither compresses to nothing nor decodes faster than a photograph would); a GIF
// is an animation of two frames of one colour each, red then blue.
//   picture_file png|jpeg|tiff|webp|gif WIDTH HEIGHT FILE
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "support/gif_writer.h"

namespace {

bool writeGif(int width, int height, const char* path) {
  const auto bytes = quillmar::testing::gifBytes(
      width, height, {{{255, 0, 0}, {0, 0, 255}, {0, 0, 0}, {255, 255, 255}}}, {0, 1});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: picture_file png|jpeg|tiff|webp|gif WIDTH HEIGHT FILE\n");
    return 2;
  }
  const std::string type = argv[1];
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (type == "gif") return writeGif(width, height, argv[4]) ? 0 : 1;
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return 1;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  std::minstd_rand noise(17);
  for (int y = 0; y < height; ++y) {
    guchar* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const int grain = int(noise() % 16);
      row[3 * x] = guchar(x * 255 / width + grain);
      row[3 * x + 1] = guchar(y * 255 / height + grain);
      row[3 * x + 2] = guchar((x + y) % 256);
    }
  }
  g_autoptr(GError) error = nullptr;
  const bool saved =
      type == "png" ? gdk_pixbuf_save(pixbuf, argv[4], "png", &error, "compression", "1", nullptr)
                    : gdk_pixbuf_save(pixbuf, argv[4], type.c_str(), &error, nullptr);
  if (!saved) std::fprintf(stderr, "picture_file: %s\n", error ? error->message : "not saved");
  return saved ? 0 : 1;
}
