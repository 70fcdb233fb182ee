// Plain value types shared by the platform seam and the core: geometry, bytes, bitmaps, JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmar {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Global screen coordinates with the origin at the bottom left of the main screen, y growing
// upwards. Backends whose toolkit counts y downwards convert at the seam.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width / 2; }
  double midY() const { return y + height / 2; }
  bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
  bool operator==(const Rect&) const = default;
};

// A decoded picture: 8-bit RGBA, rows top to bottom, no padding.
struct Bitmap {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

}  // namespace quillmar
