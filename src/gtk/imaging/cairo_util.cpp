// Small owners for cairo objects and the rounded outline the panel and the tray icon share.
#include "gtk/imaging/cairo_util.h"

#include <algorithm>
#include <cmath>

namespace quillmar::gtk {

void roundedRectangle(cairo_t* cairo, double x, double y, double width, double height,
                      double radius) {
  const double r = std::min({radius, width / 2, height / 2});
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, x + width - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cairo, x + width - r, y + height - r, r, 0, M_PI / 2);
  cairo_arc(cairo, x + r, y + height - r, r, M_PI / 2, M_PI);
  cairo_arc(cairo, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cairo);
}

}  // namespace quillmar::gtk
