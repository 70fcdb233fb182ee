// Drawing on cairo and pango: black text on a white bitmap in the desktop's sans-serif font.
#pragma once

#include "platform/drawing.h"

namespace quillmar::gtk {

class CairoDrawing : public Drawing {
 public:
  std::optional<Bitmap> drawText(const TextDrawing& drawing) override;
};

}  // namespace quillmar::gtk
