// ImageCodec on GdkPixbuf: reads any picture format GdkPixbuf knows, writes PNG and TIFF.
#include "gtk/gdk_pixbuf_image_codec.h"

#include <algorithm>
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gtk/gobject_ptr.h"

namespace quillmar::gtk {
namespace {

// Headers sit at the start of a file: feeding in slices lets dimensions() stop long before the
// pixels of a large picture.
constexpr std::size_t kSlice = 64 * 1024;

GObjectPtr<GdkPixbufLoader> newLoader() { return GObjectPtr<GdkPixbufLoader>(gdk_pixbuf_loader_new()); }

void closeIgnoringErrors(GdkPixbufLoader* loader) {
  GError* error = nullptr;
  gdk_pixbuf_loader_close(loader, &error);
  const GErrorPtr ignored(error);
}

// Copies a pixbuf into tightly packed 8-bit RGBA rows, adding an opaque alpha where it has none.
std::optional<Bitmap> toBitmap(GdkPixbuf* decoded) {
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8) return std::nullopt;
  Bitmap bitmap;
  bitmap.width = gdk_pixbuf_get_width(rgba.get());
  bitmap.height = gdk_pixbuf_get_height(rgba.get());
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * 4;
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  bitmap.rgba.resize(rowBytes * static_cast<std::size_t>(bitmap.height));
  for (int row = 0; row < bitmap.height; ++row) {
    std::memcpy(bitmap.rgba.data() + rowBytes * static_cast<std::size_t>(row),
                pixels + static_cast<std::ptrdiff_t>(stride) * row, rowBytes);
  }
  return bitmap;
}

struct HeaderSize {
  bool seen = false;
  PixelSize size;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer out) {
  auto* found = static_cast<HeaderSize*>(out);
  found->seen = true;
  found->size = {width, height};
  // A zero size makes the format loader stop before it allocates the pixels.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// GdkPixbuf's TIFF reader hands over libtiff's premultiplied colours as they are, though a
// pixbuf's alpha is straight: undo the premultiplication.
void unpremultiply(Bitmap& bitmap) {
  for (std::size_t i = 0; i + 3 < bitmap.rgba.size(); i += 4) {
    const unsigned alpha = bitmap.rgba[i + 3];
    if (alpha == 0 || alpha == 255) continue;
    for (std::size_t c = i; c < i + 3; ++c) {
      bitmap.rgba[c] = static_cast<std::uint8_t>(std::min(255u, (bitmap.rgba[c] * 255u + alpha / 2) / alpha));
    }
  }
}

bool isTIFF(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  GCharPtr name(format ? gdk_pixbuf_format_get_name(format) : nullptr);
  return name && std::strcmp(name.get(), "tiff") == 0;
}

bool isWellFormed(const Bitmap& bitmap) {
  return bitmap.width > 0 && bitmap.height > 0 &&
         bitmap.rgba.size() == static_cast<std::size_t>(bitmap.width) *
                                   static_cast<std::size_t>(bitmap.height) * 4;
}

std::optional<Bytes> encode(const Bitmap& bitmap, const char* format) {
  if (!isWellFormed(bitmap)) return std::nullopt;
  // The pixbuf borrows the bitmap's rows read-only (saving never writes them) and is gone
  // before the bitmap.
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
      const_cast<guint8*>(bitmap.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, bitmap.width, bitmap.height,
      bitmap.width * 4, nullptr, nullptr));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool saved =
      gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr);
  const GErrorPtr failure(error);
  GCharPtr owned(buffer);
  if (!saved) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
  return Bytes(bytes, bytes + size);
}

}  // namespace

std::optional<PixelSize> GdkPixbufImageCodec::dimensions(const Bytes& data) {
  HeaderSize found;
  auto loader = newLoader();
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &found);
  for (std::size_t offset = 0; offset < data.size() && !found.seen; offset += kSlice) {
    const std::size_t length = std::min(kSlice, data.size() - offset);
    GError* error = nullptr;
    const bool accepted = gdk_pixbuf_loader_write(loader.get(), data.data() + offset, length, &error);
    const GErrorPtr failure(error);
    if (!accepted) break;
  }
  closeIgnoringErrors(loader.get());
  if (!found.seen || found.size.width <= 0 || found.size.height <= 0) return std::nullopt;
  return found.size;
}

std::optional<Bitmap> GdkPixbufImageCodec::decode(const Bytes& data) {
  if (data.empty()) return std::nullopt;
  auto loader = newLoader();
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), &error) &&
                       gdk_pixbuf_loader_close(loader.get(), &error);
  const GErrorPtr failure(error);
  if (!written) {
    closeIgnoringErrors(loader.get());
    return std::nullopt;
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!decoded) return std::nullopt;
  // Photos carry their rotation in the EXIF orientation tag; show them upright.
  GObjectPtr<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(decoded));
  auto bitmap = toBitmap(upright ? upright.get() : decoded);
  if (bitmap && isTIFF(loader.get())) unpremultiply(*bitmap);
  return bitmap;
}

std::optional<Bytes> GdkPixbufImageCodec::encodePNG(const Bitmap& bitmap) {
  return encode(bitmap, "png");
}

std::optional<Bytes> GdkPixbufImageCodec::encodeTIFF(const Bitmap& bitmap) {
  return encode(bitmap, "tiff");
}

}  // namespace quillmar::gtk
