/*
 * Checks dragging an image out of the panel and moving the panel by the mouse. Both start from the
 * mouse event that the fake display currently reports, so a test sets that event before it calls
 * dragImage() or dragWindow(). An image drag also needs a plain name of a real picture in the
 * images folder, and its result is read from the drags the fake web view recorded.
 */
#include <gtest/gtest.h>

#include <string>

#include "panel_fixture.h"

namespace quillmar {
namespace {

using testing::writeFile;

class DragTest : public testing::PanelHostTest {
 protected:
  DragTest() {
    app->panel.build();
    // The fake web view's coordinates lie 10 points below the window's.
    platform.display.event = MouseEvent{MouseEventType::LeftMouseDown, {200, 150}};
  }
  // Writes a small picture whose header carries the given size, and returns the full path that a
  // drag is expected to hand over.
  std::string stored(const std::string& name, std::uint32_t w, std::uint32_t h) {
    writeFile(app->paths.images() / name, fake::fakeImage("\x89PNG", w, h, "pixels"));
    return (app->paths.images() / name).string();
  }
};

// The height is 120 x height / width, but at least 40, with a width below 1 taken as 1.
TEST_F(DragTest, TheDragImageIs120WideCentredOnThePointer) {
  struct Case {
    std::uint32_t w, h;
    double height;
  } cases[] = {
      {300, 300, 120},  // square
      {1000, 100, 40},  // 12 is raised to 40
      {100, 400, 480},  // tall
      {0, 2, 240},      // width below 1: 120 x height
      {0, 0, 40},
  };
  for (const auto& c : cases) {
    web().drags.clear();
    const auto path = stored("image.png", c.w, c.h);
    app->dragImage("image.png");
    ASSERT_EQ(web().drags.size(), 1u) << c.w << "x" << c.h;
    EXPECT_EQ(web().drags[0].first, path);
    // The pointer at (200, 150) is at (200, 140) in the web view. For the square image this gives
    // x 200 - 60 = 140 and y 140 - 60 = 80; the tall one, 480 high, starts at y -100, as nothing
    // keeps it inside the view.
    EXPECT_EQ(web().drags[0].second, (Rect{200 - 60, 140 - c.height / 2, 120, c.height}))
        << c.w << "x" << c.h;
  }
}

TEST_F(DragTest, ADragFromTheMiddleOfAMoveStartsToo) {
  stored("a.png", 10, 10);
  platform.display.event = MouseEvent{MouseEventType::LeftMouseDragged, {0, 0}};
  app->dragImage("a.png");
  EXPECT_EQ(web().drags.size(), 1u);
}

TEST_F(DragTest, NothingHappensForBadNamesMissingFilesNonImagesOrNoEvent) {
  stored("a.png", 10, 10);
  writeFile(app->paths.images() / "notes.png", "not a picture");
  writeFile(app->paths.data() / "outside.png", fake::fakeImage("\x89PNG", 10, 10, "x"));
  // "../outside.png" is a real picture, so it is its name that is refused. "notes.png" has a
  // proper name but no picture inside, so the extension alone does not count.
  for (const auto* name :
       {"", ".", "..", "../outside.png", "sub/a.png", "missing.png", "notes.png"}) {
    app->dragImage(name);
    EXPECT_TRUE(web().drags.empty()) << name;
  }
  // The same image has a good name and content, which leaves the missing event as the only reason
  // for no drag.
  platform.display.event = std::nullopt;
  app->dragImage("a.png");
  EXPECT_TRUE(web().drags.empty());
}

TEST_F(DragTest, TheWindowFollowsOnlyAPressOrDragOfTheMainButton) {
  const struct {
    std::optional<MouseEvent> event;
    bool drags;
  } cases[] = {
      {MouseEvent{MouseEventType::LeftMouseDown, {5, 5}}, true},
      {MouseEvent{MouseEventType::LeftMouseDragged, {6, 6}}, true},
      {MouseEvent{MouseEventType::Other, {7, 7}}, false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    panel().windowDrags.clear();
    platform.display.event = c.event;
    app->dragWindow();
    // An assertion, since the check below indexes the first drag. The event itself is passed on,
    // so its position has to arrive unchanged.
    ASSERT_EQ(panel().windowDrags.size(), c.drags ? 1u : 0u);
    if (c.drags) {
      EXPECT_EQ(panel().windowDrags[0].locationInWindow, c.event->locationInWindow);
    }
  }
}

}  // namespace
}  // namespace quillmar
