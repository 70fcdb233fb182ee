// Dragging a stored image out of the panel, and moving the panel by the page's top bar.
#include <algorithm>

#include "core/app/app.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr double kDragWidth = 120;
constexpr double kSmallestDragHeight = 40;

// The drag picture is 120 wide with the image's proportions, never flatter than 40.
double dragHeight(const PixelSize& image) {
  const double height = image.width >= 1 ? kDragWidth * double(image.height) / double(image.width)
                                         : kDragWidth * double(image.height);
  return std::max(height, kSmallestDragHeight);
}

}  // namespace

void App::dragImage(const std::string& name) {
  if (!isPlainFileName(name)) return;
  const auto file = paths.images() / name;
  const auto event = platform.screens().currentEvent();
  if (!event) return;
  const auto bytes = readWholeFile(file);
  if (!bytes) return;
  const auto image =
      platform.codec().dimensions(Bytes(bytes->begin(), bytes->end()), ImageFormat::PNG);
  if (!image) return;
  WebView& web = *panel.webView();
  const Point p = web.convertFromWindow(event->locationInWindow);
  const double h = dragHeight(*image);
  web.beginFileDrag(file.string(), {p.x - kDragWidth / 2, p.y - h / 2, kDragWidth, h});
}

void App::dragWindow() {
  const auto event = platform.screens().currentEvent();
  if (!event) return;
  if (event->type == MouseEventType::LeftMouseDown ||
      event->type == MouseEventType::LeftMouseDragged) {
    panel.window()->performWindowDrag(*event);
  }
}

}  // namespace quillmar
