// The image store: the one place that creates the PNG files of the images folder.
#include <uuid/uuid.h>

#include <algorithm>
#include <string_view>

#include "core/app/app.h"
#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

// Only these four bytes are compared, not the whole eight-byte signature.
bool beginsWithPNGSignature(const Bytes& bytes) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G'};
  return bytes.size() >= std::size(kSignature) &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

}  // namespace

bool withinPixelLimit(std::int64_t width, std::int64_t height) {
  // Each side is checked first, so the product cannot overflow.
  return width > 0 && height > 0 && width < kPixelLimit && height < kPixelLimit &&
         width * height < kPixelLimit;
}

std::optional<Bitmap> decodeWithinLimit(ImageCodec& codec, const Bytes& bytes) {
  // The header is read first, so a small crafted file cannot make the decoder allocate gigabytes.
  auto size = codec.dimensions(bytes);
  if (!size || !withinPixelLimit(size->width, size->height)) return std::nullopt;
  auto bitmap = codec.decode(bytes);
  if (!bitmap || !withinPixelLimit(bitmap->width, bitmap->height)) return std::nullopt;
  return bitmap;
}

std::string newImageName() {
  uuid_t uuid;
  uuid_generate_random(uuid);
  char text[37];
  uuid_unparse_lower(uuid, text);
  return std::string(text) + ".png";
}

std::optional<Json> App::saveImageFromPasteboard() {
  Pasteboard& board = platform.pasteboard();
  // PNG data that is rejected is not followed by the TIFF data.
  if (auto png = board.data(kPasteboardPNG)) return saveImage(*png);
  if (auto tiff = board.data(kPasteboardTIFF)) return saveImage(*tiff);
  return std::nullopt;
}

std::optional<PNGPicture> pictureAsPNG(ImageCodec& codec, Bytes bytes) {
  auto bitmap = decodeWithinLimit(codec, bytes);
  if (!bitmap) return std::nullopt;
  if (!beginsWithPNGSignature(bytes)) {
    auto converted = codec.encodePNG(*bitmap);
    if (!converted) return std::nullopt;
    bytes = std::move(*converted);
  }
  return PNGPicture{std::move(bytes), bitmap->width, bitmap->height};
}

std::optional<Json> App::saveImage(const Bytes& data) {
  auto picture = pictureAsPNG(platform.codec(), data);
  if (!picture) return std::nullopt;
  const std::string name = newImageName();
  const std::string_view bytes(reinterpret_cast<const char*>(picture->bytes.data()),
                               picture->bytes.size());
  if (!writeFileAtomically(paths.images() / name, bytes)) return std::nullopt;
  return Json{{"f", name}, {"w", picture->width}, {"h", picture->height}};
}

}  // namespace quillmar
