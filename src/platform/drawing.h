// Drawing text into a bitmap with the desktop's own fonts.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

namespace quillmar {

struct TextDrawing {
  int width = 0;
  int height = 0;
  std::string text;
  double fontSize = 0;  // pixels, the desktop's sans-serif font, semibold
  Point origin;         // the text's origin, y counted from the bottom
};

class Drawing {
 public:
  virtual ~Drawing() = default;
  // Black text on a white background; none when drawing fails.
  virtual std::optional<Bitmap> drawText(const TextDrawing& drawing) = 0;
};

}  // namespace quillmar
