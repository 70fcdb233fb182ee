// Drawing on cairo and pango: black text on a white bitmap in the desktop's sans-serif font.
#include "gtk/imaging/cairo_drawing.h"

#include <memory>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "gtk/gobject_ptr.h"
#include "gtk/imaging/cairo_util.h"

namespace quillmar::gtk {
namespace {

// Renders one text into a fresh opaque bitmap. drawText turns down sizes that are not positive,
// paints a new surface white, has drawLine lay the text out with pango and show it in black, then
// flushes the surface and lets toRGBA reorder its pixels into bytes. A cairo error on the surface
// or the context yields no bitmap.
struct FontDescriptionFree {
  void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// cairo keeps premultiplied native-endian ARGB words; the seam wants RGBA bytes. The canvas is
// opaque, so premultiplication changes nothing.
Bytes toRGBA(cairo_surface_t* surface, int width, int height) {
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  Bytes rgba;
  rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the stride, which cairo may pad beyond width * 4.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(stride) * y);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = row[x];
      // Shifting the whole word keeps this independent of the machine's byte order: 0xFF102030
      // becomes 10 20 30 FF.
      rgba.push_back(static_cast<std::uint8_t>(argb >> 16));
      rgba.push_back(static_cast<std::uint8_t>(argb >> 8));
      rgba.push_back(static_cast<std::uint8_t>(argb));
      rgba.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
  }
  return rgba;
}

void drawLine(cairo_t* context, const TextDrawing& drawing) {
  GObjectPtr<PangoLayout> layout(pango_cairo_create_layout(context));
  std::unique_ptr<PangoFontDescription, FontDescriptionFree> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "Sans");  // fontconfig's desktop sans-serif
  pango_font_description_set_weight(font.get(), PANGO_WEIGHT_SEMIBOLD);
  // An absolute size is in device units, so the screen's resolution does not scale it; pango
  // counts in 1/PANGO_SCALE of a unit.
  pango_font_description_set_absolute_size(font.get(), drawing.fontSize * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_text(layout.get(), drawing.text.c_str(), static_cast<int>(drawing.text.size()));
  PangoRectangle logical;
  // The logical box follows the font's line height, not the ink. On a canvas 100 high, origin.y 10
  // and a box 20 high give a top of 70.
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  // The origin is the lower left of the line's box, counted from the canvas's bottom edge.
  const double top = drawing.height - drawing.origin.y - logical.height;
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_move_to(context, drawing.origin.x, top);
  pango_cairo_show_layout(context, layout.get());
}

}  // namespace

std::optional<Bitmap> CairoDrawing::drawText(const TextDrawing& drawing) {
  if (drawing.width <= 0 || drawing.height <= 0 || drawing.fontSize <= 0) return std::nullopt;
  CairoSurfacePtr surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawing.width, drawing.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    // The context lives only in this block, so it is gone before the pixels are read.
    CairoPtr context(cairo_create(surface.get()));
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
    drawLine(context.get(), drawing);
    // Errors stick to a context, so one check covers all the drawing above.
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  // Cairo requires a flush before the surface's memory is read directly.
  cairo_surface_flush(surface.get());
  return Bitmap{drawing.width, drawing.height,
                toRGBA(surface.get(), drawing.width, drawing.height)};
}

}  // namespace quillmar::gtk
