// ImageCodec on GdkPixbuf, libpng and libtiff: one named reader per format, whole-file checks of
// PNGs row by row, and PNG and TIFF writing.
#include "gtk/imaging/gdk_pixbuf_image_codec.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gtk/gobject_ptr.h"
#include "gtk/imaging/tiff_reader.h"

namespace quillmar::gtk {
namespace {

// Headers sit at the start of a file: feeding in slices lets dimensions() stop long before the
// pixels of a large picture.
constexpr std::size_t kSlice = 64 * 1024;
// Rows are wider than this only in crafted files.
constexpr std::size_t kLargestRow = 256 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

const char* loaderName(ImageFormat format) {
  switch (format) {
    case ImageFormat::JPEG:
      return "jpeg";
    case ImageFormat::WebP:
      return "webp";
    case ImageFormat::GIF:
      return "gif";
    case ImageFormat::PNG:
    case ImageFormat::TIFF:
      break;
  }
  return "png";
}

// The loader of exactly `format` (TIFF is read by libtiff): bytes of another format fail instead
// of being guessed at.
GObjectPtr<GdkPixbufLoader> newLoader(ImageFormat format) {
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type(loaderName(format), &error));
  const GErrorPtr ignored(error);  // a loader missing from this system: nothing decodes
  return loader;
}

// The WebP loader gives what it has of a file cut short, so a WebP is read only when it is as
// long as its RIFF header says.
bool isWholeWebP(const Bytes& data) {
  if (data.size() < 12) return false;
  const std::uint64_t length = std::uint64_t(data[4]) | std::uint64_t(data[5]) << 8 |
                               std::uint64_t(data[6]) << 16 | std::uint64_t(data[7]) << 24;
  return data.size() >= length + 8;
}

void closeIgnoringErrors(GdkPixbufLoader* loader) {
  GError* error = nullptr;
  gdk_pixbuf_loader_close(loader, &error);
  const GErrorPtr ignored(error);
}

// Copies a pixbuf into tightly packed 8-bit RGBA rows, adding an opaque alpha where it has none:
// one pass, so the decoded picture is never held three times.
std::optional<Bitmap> toBitmap(GdkPixbuf* decoded) {
  const int channels = gdk_pixbuf_get_n_channels(decoded);
  if (gdk_pixbuf_get_bits_per_sample(decoded) != 8 || (channels != 3 && channels != 4)) {
    return std::nullopt;
  }
  Bitmap bitmap;
  bitmap.width = gdk_pixbuf_get_width(decoded);
  bitmap.height = gdk_pixbuf_get_height(decoded);
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * 4;
  const int stride = gdk_pixbuf_get_rowstride(decoded);
  const guint8* pixels = gdk_pixbuf_read_pixels(decoded);
  bitmap.rgba.resize(rowBytes * static_cast<std::size_t>(bitmap.height));
  for (int row = 0; row < bitmap.height; ++row) {
    const guint8* from = pixels + static_cast<std::ptrdiff_t>(stride) * row;
    std::uint8_t* to = bitmap.rgba.data() + rowBytes * static_cast<std::size_t>(row);
    if (channels == 4) {
      std::memcpy(to, from, rowBytes);
      continue;
    }
    for (int x = 0; x < bitmap.width; ++x, from += 3, to += 4) {
      std::memcpy(to, from, 3);
      to[3] = 255;
    }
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

bool isWellFormed(const Bitmap& bitmap) {
  return bitmap.width > 0 && bitmap.height > 0 &&
         bitmap.rgba.size() ==
             static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * 4;
}

std::optional<Bytes> encode(const Bitmap& bitmap, const char* format) {
  if (!isWellFormed(bitmap)) return std::nullopt;
  // The pixbuf borrows the bitmap's rows read-only (saving never writes them) and is gone
  // before the bitmap.
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_data(const_cast<guint8*>(bitmap.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                               bitmap.width, bitmap.height, bitmap.width * 4, nullptr, nullptr));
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

struct MemoryReader {
  const Bytes& data;
  std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->data.size() - reader->offset < length) png_error(png, "cut short");
  std::memcpy(out, reader->data.data() + reader->offset, length);
  reader->offset += length;
}

void ignoreWarning(png_structp, png_const_charp) {}

// A damaged picture is the caller's to report; libpng's own handler would also print it.
[[noreturn]] void leaveQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }

enum class RowCheck { Intact, Damaged, TimedOut };

// Reads every row of every pass into one reused row, then the chunks after the pixels. libpng
// reports errors by longjmp to here: nothing below needs destroying, `row` belongs to the caller.
RowCheck readEveryRow(png_structp png, png_infop info, Clock::time_point deadline,
                      std::vector<png_byte>& row, PixelSize& size) {
  if (setjmp(png_jmpbuf(png))) return RowCheck::Damaged;
  png_read_info(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes == 0 || rowBytes > kLargestRow) return RowCheck::Damaged;
  row.resize(rowBytes);
  const png_uint_32 height = png_get_image_height(png, info);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      if (y % 256 == 0 && Clock::now() > deadline) return RowCheck::TimedOut;
    }
  }
  png_read_end(png, nullptr);
  size = {png_get_image_width(png, info), height};
  return RowCheck::Intact;
}

}  // namespace

std::optional<PixelSize> GdkPixbufImageCodec::dimensions(const Bytes& data, ImageFormat format) {
  if (format == ImageFormat::TIFF) return tiffDimensions(data);
  HeaderSize found;
  auto loader = newLoader(format);
  if (!loader) return std::nullopt;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &found);
  for (std::size_t offset = 0; offset < data.size() && !found.seen; offset += kSlice) {
    const std::size_t length = std::min(kSlice, data.size() - offset);
    GError* error = nullptr;
    const bool accepted =
        gdk_pixbuf_loader_write(loader.get(), data.data() + offset, length, &error);
    const GErrorPtr failure(error);
    if (!accepted) break;
  }
  closeIgnoringErrors(loader.get());
  if (!found.seen || found.size.width <= 0 || found.size.height <= 0) return std::nullopt;
  return found.size;
}

Decoded<Bitmap> GdkPixbufImageCodec::decode(const Bytes& data, ImageFormat format) {
  const auto deadline = Clock::now() + budget_;
  if (format == ImageFormat::TIFF) return decodeTIFF(data, deadline);
  if (data.empty() || (format == ImageFormat::WebP && !isWholeWebP(data))) return {};
  auto loader = newLoader(format);
  if (!loader) return {};
  // Fed in slices, so a picture that takes too long is given up between two of them.
  GError* error = nullptr;
  for (std::size_t offset = 0; offset < data.size(); offset += kSlice) {
    const std::size_t length = std::min(kSlice, data.size() - offset);
    const bool accepted =
        gdk_pixbuf_loader_write(loader.get(), data.data() + offset, length, &error);
    const bool late = Clock::now() > deadline;
    if (!accepted || late) {
      const GErrorPtr failure(error);
      closeIgnoringErrors(loader.get());
      return {std::nullopt, accepted && late};
    }
  }
  // A loader that ends with an error was given less than the whole picture.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  const GErrorPtr failure(error);
  // Owned by the loader; of an animation, its first frame.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!closed || !decoded) return {};
  // Photos carry their rotation in the EXIF orientation tag; show them upright.
  GObjectPtr<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(decoded));
  return {toBitmap(upright ? upright.get() : decoded)};
}

Decoded<Bitmap> GdkPixbufImageCodec::decodeFitting(const Bytes& data, ImageFormat format,
                                                   PixelSize box) {
  auto decoded = decode(data, format);
  if (!decoded.value) return decoded;
  Bitmap& whole = *decoded.value;
  const PixelSize fitted = fittedWithin({whole.width, whole.height}, box);
  if (fitted.width == whole.width && fitted.height == whole.height) return decoded;
  // The pixbuf borrows the decoded rows, which outlive it.
  GObjectPtr<GdkPixbuf> borrowed(gdk_pixbuf_new_from_data(whole.rgba.data(), GDK_COLORSPACE_RGB,
                                                          TRUE, 8, whole.width, whole.height,
                                                          whole.width * 4, nullptr, nullptr));
  GObjectPtr<GdkPixbuf> small(gdk_pixbuf_scale_simple(borrowed.get(), int(fitted.width),
                                                      int(fitted.height), GDK_INTERP_BILINEAR));
  if (!small) return {};
  return {toBitmap(small.get())};
}

Decoded<PixelSize> GdkPixbufImageCodec::checkPNG(const Bytes& data) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, leaveQuietly, ignoreWarning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{data};
  png_set_read_fn(png, &reader, readFromMemory);
  std::vector<png_byte> row;
  PixelSize size;
  const RowCheck check =
      info ? readEveryRow(png, info, Clock::now() + budget_, row, size) : RowCheck::Damaged;
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (check != RowCheck::Intact) return {std::nullopt, check == RowCheck::TimedOut};
  return {size};
}

std::optional<Bytes> GdkPixbufImageCodec::encodePNG(const Bitmap& bitmap) {
  return encode(bitmap, "png");
}

std::optional<Bytes> GdkPixbufImageCodec::encodeTIFF(const Bitmap& bitmap) {
  return encode(bitmap, "tiff");
}

}  // namespace quillmar::gtk
