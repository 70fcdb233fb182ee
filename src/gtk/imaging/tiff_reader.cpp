#include "gtk/imaging/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>
#include <utility>

namespace quillmar::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// No strip of a picture within the pixel limit needs more; a crafted header may ask for more.
constexpr tmsize_t kLargestAllocation = tmsize_t{512} << 20;
// Pictures larger than this are refused before their pixels are allocated.
constexpr std::uint64_t kLargestPixelCount = std::uint64_t{1} << 30;
// Rows read one at a time between two looks at the clock.
constexpr int kRowsBetweenChecks = 16;

// The bytes as libtiff's file: read in place through its file mapping, never copied.
struct Memory {
  const Bytes& data;
  toff_t offset = 0;
};

Memory& memoryOf(thandle_t handle) { return *static_cast<Memory*>(handle); }

tmsize_t readMemory(thandle_t handle, void* out, tmsize_t size) {
  Memory& memory = memoryOf(handle);
  const toff_t offset = std::min<toff_t>(memory.offset, memory.data.size());
  const toff_t count = std::min<toff_t>(memory.data.size() - offset, static_cast<toff_t>(size));
  if (count > 0) std::memcpy(out, memory.data.data() + offset, count);
  memory.offset = offset + count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  Memory& memory = memoryOf(handle);
  const toff_t base = whence == SEEK_CUR   ? memory.offset
                      : whence == SEEK_END ? memory.data.size()
                                           : 0;
  memory.offset = base + offset;
  return memory.offset;
}

int closeNothing(thandle_t) { return 0; }

toff_t sizeOfMemory(thandle_t handle) { return memoryOf(handle).data.size(); }

int mapMemory(thandle_t handle, void** base, toff_t* size) {
  const Bytes& data = memoryOf(handle).data;
  *base = const_cast<std::uint8_t*>(data.data());  // libtiff only reads a file opened "r"
  *size = data.size();
  return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

// Any error makes the picture incomplete; the messages themselves help nobody.
int noteError(TIFF*, void* failed, const char*, const char*, va_list) {
  *static_cast<bool*>(failed) = true;
  return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// One TIFF in memory, open for reading while this lives.
class TiffFile {
 public:
  explicit TiffFile(const Bytes& data) : memory_{data} {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, noteError, &failed_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLargestAllocation);
    tiff_ = TIFFClientOpenExt("picture", "r", &memory_, readMemory, writeNothing, seekMemory,
                              closeNothing, sizeOfMemory, mapMemory, unmapNothing, options);
    TIFFOpenOptionsFree(options);
  }
  ~TiffFile() {
    if (tiff_) TIFFClose(tiff_);
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  TIFF* get() const { return tiff_; }
  bool failed() const { return failed_; }

 private:
  Memory memory_;
  bool failed_ = false;
  TIFF* tiff_ = nullptr;
};

// libtiff's reader of RGBA pixels in any of the file's layouts, ended on scope exit.
class RGBAReader {
 public:
  explicit RGBAReader(TIFF* tiff) {
    char message[1024];
    begun_ = TIFFRGBAImageOK(tiff, message) && TIFFRGBAImageBegin(&image_, tiff, 1, message);
  }
  ~RGBAReader() {
    if (begun_) TIFFRGBAImageEnd(&image_);
  }
  RGBAReader(const RGBAReader&) = delete;
  RGBAReader& operator=(const RGBAReader&) = delete;

  bool begun() const { return begun_; }
  TIFFRGBAImage& image() { return image_; }

 private:
  TIFFRGBAImage image_{};
  bool begun_ = false;
};

bool startsAtBottom(std::uint16_t orientation) {
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
         orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}

// Rows read in one go: a strip, or a row of tiles, so that each is decoded once.
std::uint32_t rowsPerBand(TIFF* tiff, std::uint32_t height) {
  std::uint32_t rows = 0;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  return std::clamp<std::uint32_t>(rows, 1, height);
}

// Every strip or tile lies within the file: a header that claims more than the file holds is
// refused before the pixels are allocated.
bool stripsPresent(TIFF* tiff, std::size_t fileSize) {
  const std::uint32_t count =
      TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (std::uint32_t strip = 0; strip < count; ++strip) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, strip);
    const std::uint64_t size = TIFFGetStrileByteCount(tiff, strip);
    if (size == 0 || offset > fileSize || size > fileSize - offset) return false;
  }
  return count > 0;
}

void flipRows(Bitmap& bitmap) {
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * 4;
  auto* pixels = bitmap.rgba.data();
  for (int top = 0, bottom = bitmap.height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + rowBytes * top, pixels + rowBytes * (top + 1),
                     pixels + rowBytes * bottom);
  }
}

void unpremultiply(Bitmap& bitmap) {
  auto& bytes = bitmap.rgba;
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    const unsigned alpha = bytes[i + 3];
    if (alpha == 0 || alpha == 255) continue;
    for (std::size_t c = i; c < i + 3; ++c) {
      bytes[c] = static_cast<std::uint8_t>(std::min(255u, (bytes[c] * 255u + alpha / 2) / alpha));
    }
  }
}

// The layout nearly every program writes: 8-bit RGB or grey, each with or without alpha,
// interleaved, in strips, top down. Read row by row, so that the deadline holds inside one large
// strip too (GdkPixbuf, for one, writes the whole picture as a single strip).
struct RowLayout {
  std::uint16_t samples = 0;
  bool grey = false;
  bool alpha = false;
  bool premultiplied = false;
};

std::optional<RowLayout> rowLayout(TIFF* tiff) {
  std::uint16_t bits = 0, samples = 0, planar = 0, orientation = 0, photometric = 0;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
    return std::nullopt;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK;
  if (bits != 8 || planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT ||
      !(grey || photometric == PHOTOMETRIC_RGB)) {
    return std::nullopt;
  }
  const std::uint16_t colours = grey ? 1 : 3;
  if (samples != colours && samples != colours + 1) return std::nullopt;
  const bool alpha = samples == colours + 1;
  // An extra sample not marked as straight alpha is taken as premultiplied, as libtiff does.
  const bool straight = extraCount > 0 && extra[0] == EXTRASAMPLE_UNASSALPHA;
  return RowLayout{samples, grey, alpha, alpha && !straight};
}

Decoded<Bitmap> readRows(const TiffFile& file, const RowLayout& layout, Bitmap bitmap,
                         Clock::time_point deadline) {
  TIFF* tiff = file.get();
  const std::size_t width = static_cast<std::size_t>(bitmap.width);
  Bytes row(static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(tiff), 0)));
  if (row.size() < width * layout.samples) return {};
  for (int y = 0; y < bitmap.height; ++y) {
    if (y % kRowsBetweenChecks == 0 && y > 0 && Clock::now() > deadline)
      return {std::nullopt, true};
    if (TIFFReadScanline(tiff, row.data(), static_cast<std::uint32_t>(y)) < 0 || file.failed())
      return {};
    std::uint8_t* out = bitmap.rgba.data() + width * 4 * static_cast<std::size_t>(y);
    for (const std::uint8_t* in = row.data(); in < row.data() + width * layout.samples;
         in += layout.samples, out += 4) {
      const std::uint8_t alpha = layout.alpha ? in[layout.samples - 1] : 255;
      if (layout.grey) {
        out[0] = out[1] = out[2] = in[0];
      } else {
        std::copy_n(in, 3, out);
      }
      out[3] = alpha;
    }
  }
  if (layout.premultiplied) unpremultiply(bitmap);
  return {std::move(bitmap)};
}

// Any other layout through libtiff's own conversion to RGBA, a strip or a row of tiles at a time.
Decoded<Bitmap> readBands(const TiffFile& file, Bitmap bitmap, Clock::time_point deadline) {
  RGBAReader reader(file.get());
  if (!reader.begun()) return {};
  TIFFRGBAImage& image = reader.image();
  const auto width = static_cast<std::uint32_t>(bitmap.width);
  const auto height = static_cast<std::uint32_t>(bitmap.height);
  if (image.width != width || image.height != height) return {};
  // Rows come in the file's order; a picture stored bottom up is turned over at the end.
  const bool bottomUp = startsAtBottom(image.orientation);
  image.req_orientation = bottomUp ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT;
  const std::uint32_t band = rowsPerBand(file.get(), height);
  for (std::uint32_t row = 0; row < height; row += band) {
    if (row > 0 && Clock::now() > deadline) return {std::nullopt, true};
    image.row_offset = static_cast<int>(row);
    auto* raster =
        reinterpret_cast<std::uint32_t*>(bitmap.rgba.data() + std::size_t{row} * width * 4);
    if (!TIFFRGBAImageGet(&image, raster, width, std::min(band, height - row)) || file.failed())
      return {};
  }
  if (bottomUp) flipRows(bitmap);
  // Each pixel came as one 32-bit value, red in its lowest byte, colours multiplied by alpha.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i + 3 < bitmap.rgba.size(); i += 4) {
      std::swap(bitmap.rgba[i], bitmap.rgba[i + 3]);
      std::swap(bitmap.rgba[i + 1], bitmap.rgba[i + 2]);
    }
  }
  unpremultiply(bitmap);
  return {std::move(bitmap)};
}

// The size the open file's header gives; none when it gives none, or an empty one.
std::optional<PixelSize> sizeOf(const TiffFile& file) {
  std::uint32_t width = 0, height = 0;
  if (!file.get() || !TIFFGetField(file.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(file.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
    return std::nullopt;
  }
  return PixelSize{width, height};
}

}  // namespace

std::optional<PixelSize> tiffDimensions(const Bytes& data) { return sizeOf(TiffFile(data)); }

Decoded<Bitmap> decodeTIFF(const Bytes& data, Clock::time_point deadline) {
  TiffFile file(data);
  const auto size = sizeOf(file);
  if (!size || static_cast<std::uint64_t>(size->width * size->height) > kLargestPixelCount ||
      !stripsPresent(file.get(), data.size())) {
    return {};
  }
  Bitmap bitmap{static_cast<int>(size->width), static_cast<int>(size->height),
                Bytes(static_cast<std::size_t>(size->width * size->height) * 4)};
  if (const auto layout = rowLayout(file.get())) {
    return readRows(file, *layout, std::move(bitmap), deadline);
  }
  return readBands(file, std::move(bitmap), deadline);
}

}  // namespace quillmar::gtk
