// Small owners for cairo objects and the rounded outline the panel and the tray icon share.
#pragma once

#include <memory>

#include <cairo.h>

namespace quillmar::gtk {

struct CairoSurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
struct CairoRegionDestroy {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;
using CairoRegionPtr = std::unique_ptr<cairo_region_t, CairoRegionDestroy>;

// Adds a rectangle with quarter-circle corners of `radius` (at most half a side) to the path.
void roundedRectangle(cairo_t* cairo, double x, double y, double width, double height,
                      double radius);

}  // namespace quillmar::gtk
