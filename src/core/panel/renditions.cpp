// Small copies of the stored pictures, made with the platform's codec on a queue of their own.
#include "core/panel/renditions.h"

#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

namespace fs = std::filesystem;

Renditions::Renditions(fs::path images, ImageCodec& codec, RunLoop& loop)
    : images_(std::move(images)), codec_(&codec), queue_(loop) {}

fs::path Renditions::keptFile(const std::string& name, PixelSize box) const {
  return images_ / (fs::path(name).stem().string() + "@" + std::to_string(box.width) + ".png");
}

std::optional<Bytes> Renditions::kept(const std::string& name, PixelSize box) const {
  const auto file = keptFile(name, box);
  std::error_code error;
  // The user can write to the folder: a link there could lead anywhere.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
  return readWholeFileBytes(file);
}

void Renditions::make(const std::string& name, PixelSize box, Done done) {
  queue_.add([this, name, box, done = std::move(done)]() -> WorkQueue::Then {
    auto png = std::make_shared<std::optional<Bytes>>(fitted(name, box));
    return [done, png] { done(std::move(*png)); };
  });
}

// Runs on the queue's thread: reads only the files and the codec. Stored pictures are PNG.
std::optional<Bytes> Renditions::fitted(const std::string& name, PixelSize box) const {
  if (auto made = kept(name, box)) return made;  // an earlier request made it meanwhile
  if (formatOfFileName(name) != ImageFormat::PNG) return std::nullopt;
  // A row's copy is made from the preview's, so that a large picture is decoded whole once.
  auto source =
      box.width < kPreview.width ? fitted(name, kPreview) : readWholeFileBytes(images_ / name);
  if (!source) return std::nullopt;
  const auto size = codec_->dimensions(*source, ImageFormat::PNG);
  if (!size || !withinPixelLimit(size->width, size->height)) return std::nullopt;
  const auto small = fittedWithin(*size, box);
  if (small.width == size->width && small.height == size->height) return source;
  const auto bitmap = codec_->decodeFitting(*source, ImageFormat::PNG, box).value;
  if (!bitmap) return std::nullopt;
  auto png = codec_->encodePNG(*bitmap);
  if (!png) return std::nullopt;
  // A copy that cannot be kept is still shown; it is made again next time.
  (void)tryWriteFileAtomically(
      keptFile(name, box),
      std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  return png;
}

void Renditions::forget(const std::string& name) const {
  std::error_code ignored;  // a copy never made is fine
  for (const PixelSize box : {kRow, kPreview}) fs::remove(keptFile(name, box), ignored);
}

}  // namespace quillmar
