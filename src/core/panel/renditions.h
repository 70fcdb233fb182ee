// Renditions: the stored pictures made small for where the page draws them, so that the web
// process never decodes a whole large picture to show a few hundred pixels of it. Each copy is
// made once, off the main loop, and kept beside its picture as "<name>@<side>.png".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/app/work_queue.h"
#include "platform/image_codec.h"
#include "platform/run_loop.h"

namespace quillmar {

class Renditions {
 public:
  // The sizes the page asks for: a row's thumbnail, and the picture fitted to the preview.
  static constexpr PixelSize kRow{128, 128};
  static constexpr PixelSize kPreview{2048, 2048};

  using Done = std::function<void(std::optional<Bytes> png)>;

  // `codec` outlives this object.
  Renditions(std::filesystem::path images, ImageCodec& codec, RunLoop& loop);

  // The kept copy of the picture `name` (a plain file name in the images folder) fitted within
  // `box`, when it has been made before.
  std::optional<Bytes> kept(const std::string& name, PixelSize box) const;
  // Makes it off the main loop, then hands it (or the picture itself, when that fits already; or
  // nothing, when the picture cannot be read or is over the size limit) to `done` on the main loop.
  void make(const std::string& name, PixelSize box, Done done);
  // Removes the kept copies of a picture that is gone.
  void forget(const std::string& name) const;
  // Drops the copies not yet made; waits for the one being made.
  void stop() { queue_.stop(); }

 private:
  std::filesystem::path keptFile(const std::string& name, PixelSize box) const;
  std::optional<Bytes> fitted(const std::string& name, PixelSize box) const;

  std::filesystem::path images_;
  ImageCodec* codec_;
  WorkQueue queue_;
};

}  // namespace quillmar
