// The image store: the one place that creates the PNG files of the images folder.
#include <uuid/uuid.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iomanip>
#include <map>
#include <sstream>
#include <string_view>

#include "core/app/app.h"
#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

// The limit itself is refused: 10000 by 6000 fails, 10000 by 5999 passes. With both sides below 60
// million the product stays under 3.6e15, well inside 64 bits.
bool withinPixelLimit(std::int64_t width, std::int64_t height) {
  // Each side is checked first, so the product cannot overflow.
  return width > 0 && height > 0 && width < kPixelLimit && height < kPixelLimit &&
         width * height < kPixelLimit;
}

namespace {

// The header is read first, so a small crafted file cannot make the decoder allocate gigabytes.
std::optional<PixelSize> headerWithinLimit(ImageCodec& codec, const Bytes& bytes,
                                           ImageFormat format) {
  auto size = codec.dimensions(bytes, format);
  if (!size || !withinPixelLimit(size->width, size->height)) return std::nullopt;
  return size;
}

}  // namespace

// A PNG is kept byte for byte, so its pixels are only checked, one row at a time, never held.
Decoded<PixelSize> intactPNG(ImageCodec& codec, const Bytes& bytes) {
  const auto header = headerWithinLimit(codec, bytes, ImageFormat::PNG);
  if (!header) return {};
  // The result is returned whole, so that a timeout noted in it reaches pictureAsPNG and from
  // there the log.
  auto checked = codec.checkPNG(bytes);
  const auto& size = checked.value;
  // Only the header's size was tested against the limit; demanding the same size here carries that
  // test over to the rows actually read.
  if (size && (size->width != header->width || size->height != header->height)) return {};
  return checked;
}

Decoded<Bitmap> decodeWithinLimit(ImageCodec& codec, const Bytes& bytes, ImageFormat format) {
  if (!headerWithinLimit(codec, bytes, format)) return {};
  auto decoded = codec.decode(bytes, format);
  const auto& bitmap = decoded.value;
  // The decoder's own size is tested again, since it need not agree with what the header
  // announced.
  if (bitmap && !withinPixelLimit(bitmap->width, bitmap->height)) return {};
  return decoded;
}

std::optional<ImageFormat> formatOfFileName(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  // Lower case first, so that "Photo.PNG" matches ".png". The parameter is unsigned char because
  // std::tolower is undefined for negative values, which bytes beyond ASCII can be in a plain
  // char.
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == ".png") return ImageFormat::PNG;
  if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::JPEG;
  if (extension == ".tif" || extension == ".tiff") return ImageFormat::TIFF;
  return std::nullopt;
}

std::string newImageName() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  // 36 characters of UUID text and the terminating zero.
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text) + ".png";
}

// PNG is kept byte for byte once every row is known to decode; other formats are decoded and
// stored as PNG.
Decoded<PNGPicture> pictureAsPNG(ImageCodec& codec, const Bytes& bytes, ImageFormat format) {
  if (format == ImageFormat::PNG) {
    const auto intact = intactPNG(codec, bytes);
    // The timeout flag is passed on beside the missing value, so saveImage can tell a slow
    // picture, which it logs, from one that is merely unusable.
    if (!intact.value) return {std::nullopt, intact.timedOut};
    return {PNGPicture{bytes, intact.value->width, intact.value->height}};
  }
  const auto decoded = decodeWithinLimit(codec, bytes, format);
  const auto& bitmap = decoded.value;
  if (!bitmap) return {std::nullopt, decoded.timedOut};
  auto converted = codec.encodePNG(*bitmap);
  if (!converted) return {};
  return {PNGPicture{std::move(*converted), bitmap->width, bitmap->height}};
}

std::string slowPictureMessage(ImageCodec& codec, const Bytes& bytes, ImageFormat format) {
  static const std::map<ImageFormat, const char*> kNames{{ImageFormat::PNG, "PNG"},
                                                         {ImageFormat::TIFF, "TIFF"},
                                                         {ImageFormat::JPEG, "JPEG"},
                                                         {ImageFormat::WebP, "WebP"},
                                                         {ImageFormat::GIF, "GIF"}};
  // Only the header is read again here, not the pixels; when it gives no size, the line simply
  // leaves the size out.
  const auto size = codec.dimensions(bytes, format);
  std::ostringstream line;
  line << "picture not stored: decoding a ";
  if (size) line << size->width << "×" << size->height << " ";
  // Megabytes are millions of bytes with one decimal: 12,345,678 bytes print as 12.3 MB. The
  // lookup throws for a format missing from kNames, so a new format needs a row there.
  line << kNames.at(format) << " (" << std::fixed << std::setprecision(1) << bytes.size() / 1e6
       << " MB) took longer than " << kDecodeBudget.count() << " s";
  return line.str();
}

// A match says only that the codec could read a size under that format; neither the pixel limit
// nor the pixels are checked, which is left to pictureAsPNG.
std::optional<ImageFormat> formatOfBytes(ImageCodec& codec, const Bytes& bytes) {
  for (ImageFormat format : {ImageFormat::PNG, ImageFormat::JPEG, ImageFormat::TIFF}) {
    if (codec.dimensions(bytes, format)) return format;
  }
  return std::nullopt;
}

// Called from jobs of the work queue, so whatever touches the App's log or write status is posted
// to the main loop instead of being done here. Yields the record that goes under "img" in a clip
// message, or nothing when no file was stored.
std::optional<Json> App::saveImage(const Bytes& data, ImageFormat format) {
  auto decoded = pictureAsPNG(platform.codec(), data, format);
  if (decoded.timedOut) {
    // The line is built now, while data is still at hand: it is only a reference and the posted
    // task may run after the caller has let go of it.
    platform.loop().post(weakly(
        [line = slowPictureMessage(platform.codec(), data, format)](App& app) { app.log(line); }));
  }
  auto& picture = decoded.value;
  if (!picture) return std::nullopt;
  const std::string name = newImageName();
  const std::string_view bytes(reinterpret_cast<const char*>(picture->bytes.data()),
                               picture->bytes.size());
  // The write comes before the record is returned, so a name is handed out only once its file has
  // been written without error.
  const std::error_code error = tryWriteFileAtomically(paths.images() / name, bytes);
  // Posted after a success as well, with an empty error, so pictureWritten hears the outcome of
  // each write.
  platform.loop().post(weakly([error](App& app) { app.pictureWritten(error); }));
  if (error) return std::nullopt;
  return Json{{"f", name}, {"w", picture->width}, {"h", picture->height}};
}

}  // namespace quillmar
