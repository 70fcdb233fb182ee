/*
 * Checks where the panel is placed, when it shows and hides, and what follows from that: messages
 * to the page, stored sizes and the release of memory. Placement uses fake screens whose y axis
 * points upwards, so a larger y is higher and a frame's y is its bottom edge. Showing and hiding
 * are read from the panel's state, from counters in the fake platform and from the messages
 * delivered. Storing a size and releasing memory are delayed, so those tests advance the clock
 * before they look.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/selfcheck/self_test.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

// The first rectangle is the whole screen, the second the part the desktop leaves free. The left
// screen loses 30 at the top; the right one loses 40 at the bottom and 24 at the top.
const Screen kLeft{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}};
const Screen kRight{{1920, 0, 1280, 1024}, {1920, 40, 1280, 960}};

::testing::AssertionResult near(const Rect& actual, const Rect& expected) {
  // Six percent of a height such as 960 has no exact binary form, so the centred positions cannot
  // be compared for equality.
  const double tolerance = 1e-9;
  if (std::abs(actual.x - expected.x) < tolerance && std::abs(actual.y - expected.y) < tolerance &&
      std::abs(actual.width - expected.width) < tolerance &&
      std::abs(actual.height - expected.height) < tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", "
                                       << actual.width << ", " << actual.height << ")";
}

class VisibilityTest : public testing::PanelHostTest {
 protected:
  VisibilityTest() {
    platform.display.all = {kLeft, kRight};
    platform.display.main = kLeft;
    app->panel.build();  // 940 x 640
    // Without a status item, platform.status would have no button to set in useTrayPlacement().
    app->status = platform.createStatusItem(*app);
  }
  void useTrayPlacement(Rect button) {
    app->settings["position"] = "menubar";
    platform.status->button = button;
  }
  Rect placed() {
    app->panel.place();
    return panel().frame();
  }
};

TEST_F(VisibilityTest, CentresOnThePointersScreenRaisedBySixPercent) {
  platform.display.mouse = {100, 100};
  // The visible centre is (960, 525), half the panel is 470 by 320, and 63 is six percent of the
  // visible height of 1050.
  EXPECT_TRUE(near(placed(), {960 - 470, 525 - 320 + 63, 940, 640}));
  platform.display.mouse = {2000, 500};
  // The centre is 1920 + 640 = 2560 across and 40 + 480 = 520 up; six percent of 960 is 57.6.
  EXPECT_TRUE(near(placed(), {2560 - 470, 520 - 320 + 57.6, 940, 640}));
}

TEST_F(VisibilityTest, ThePointerScreenIsFoundByItsTopEdgeThenMainThenFirst) {
  // The right screen covers y from 0 to 1024, so a test that leaves out the upper bound would miss
  // this point and fall back to the left screen.
  platform.display.mouse = {2000, 1024};  // the top pixel row of the right screen
  EXPECT_EQ(placed().midX(), kRight.visibleFrame.midX());
  // This point lies on neither screen, so the main one is used.
  platform.display.mouse = {-500, -500};
  EXPECT_EQ(placed().midX(), kLeft.visibleFrame.midX());
  platform.display.main = std::nullopt;
  // Listed in reverse so that the first screen differs from the former main one and the two
  // fallbacks can be told apart.
  platform.display.all = {kRight, kLeft};
  EXPECT_EQ(placed().midX(), kRight.visibleFrame.midX());
}

TEST_F(VisibilityTest, UnderTheTrayItemTheRightEdgesLineUpInsideTheVisibleFrame) {
  platform.display.mouse = {100, 100};
  useTrayPlacement({1600, 1050, 100, 30});
  // The button ends at 1600 + 100 = 1700, which puts the panel's left edge at 760; its top is 6
  // below the visible top of 1050.
  EXPECT_EQ(placed(), (Rect{1700 - 940, 1050 - 640 - 6, 940, 640}));
  useTrayPlacement({10, 1050, 24, 30});  // near the left edge
  // Lining up the right edges would give 10 + 24 - 940 = -906, so the panel stops 8 from the
  // screen's edge.
  EXPECT_EQ(placed().x, 8);
  useTrayPlacement({1915, 1050, 40, 30});  // past the right edge
  // 1915 + 40 - 940 = 1015 would run off the screen; the limit is 972.
  EXPECT_EQ(placed().x, 1920 - 940 - 8);
}

TEST_F(VisibilityTest, TheTrayItemOnAnotherScreenIsFollowedButClampedToThePointersScreen) {
  platform.display.mouse = {2500, 500};
  useTrayPlacement({1800, 1050, 30, 30});
  // The button ends at 1830, which would put the panel at 890, on the left screen. The pointer's
  // screen begins at 1920, so x becomes 1928. The height also follows that screen, whose visible
  // top is 1000 and not 1050.
  EXPECT_EQ(placed(), (Rect{1920 + 8, 1000 - 640 - 6, 940, 640}));
}

TEST_F(VisibilityTest, WithoutTheTraySettingThePanelIsCentred) {
  platform.display.mouse = {100, 100};
  const Rect centred = placed();
  platform.status->button = Rect{1600, 1050, 100, 30};
  // The value must be exactly "menubar": other strings, another capitalisation and values that are
  // no string all mean centred.
  for (const Json& position : {Json("center"), Json(5), Json(nullptr), Json("Menubar")}) {
    app->settings["position"] = position;
    EXPECT_EQ(placed(), centred) << position;
  }
}

// Most Linux trays do not tell where their items are: the panel goes to the corner of the edge
// where the desktop's own panel takes room, or to the middle when none does.
TEST_F(VisibilityTest, WithoutAButtonFrameTheTraySettingUsesTheCornerOfTheDesktopsPanel) {
  struct Case {
    Screen screen;
    Rect expected;
  };
  // The side on which the visible frame falls short of this one is where the desktop's panel sits.
  // The gap is 6 from that panel and 8 from the neighbouring screen edge: with 40 taken at the
  // bottom, y is 46 and the right margin is 8.
  const Rect all{0, 0, 1920, 1080};
  const Case cases[] = {
      {{all, {0, 0, 1920, 1050}}, {1920 - 940 - 8, 1050 - 640 - 6, 940, 640}},  // top
      {{all, {0, 40, 1920, 1040}}, {1920 - 940 - 8, 40 + 6, 940, 640}},         // bottom
      {{all, {48, 0, 1872, 1080}}, {48 + 6, 8, 940, 640}},                      // left
      {{all, {0, 0, 1872, 1080}}, {1872 - 940 - 6, 8, 940, 640}},               // right
      {{all, all}, {960 - 470, 540 - 320 + 1080 * 0.06, 940, 640}},             // none
  };
  platform.display.mouse = {100, 100};
  for (const auto& c : cases) {
    platform.display.all = {c.screen};
    platform.display.main = c.screen;
    useTrayPlacement({});
    // The item exists but cannot say where it is; further down the same result is expected with no
    // item at all.
    platform.status->button = std::nullopt;
    EXPECT_TRUE(near(placed(), c.expected)) << c.expected.x << ", " << c.expected.y;
    app->status.reset();
    EXPECT_TRUE(near(placed(), c.expected)) << "without a tray item";
    // The next round writes to platform.status again, so an item has to exist.
    app->status = platform.createStatusItem(*app);
  }
}

TEST_F(VisibilityTest, APanelLargerThanTheScreenShrinksAndThatSizeIsStored) {
  platform.display.mouse = {2000, 500};
  panel().setFrame({0, 0, 3000, 2000});
  // The panel may take the visible frame less 24 in each direction: 1256 by 936 on the right
  // screen.
  EXPECT_EQ(placed().width, 1280 - 24);
  EXPECT_EQ(panel().frame().height, 960 - 24);
  // The size is not stored at once; the write waits for the resizing to settle.
  platform.clock.advance(1);
  EXPECT_EQ(platform.prefs.values["winW"], 1256);
  EXPECT_EQ(platform.prefs.values["winH"], 936);
}

TEST_F(VisibilityTest, ADragOfTheResizeHandleStoresTheSizeOnceWhenItStops) {
  for (int step = 1; step <= 10; ++step) {
    panel().setFrame({0, 0, 940.0 + step, 640.0 + step});
    // Ten steps of 0.05 s make a drag of half a second, during which nothing may be written.
    platform.clock.advance(0.05);
  }
  EXPECT_EQ(platform.prefs.writes, 0);
  platform.clock.advance(1);
  // Width and height together count as one write, and they hold the last step, 950 by 650.
  EXPECT_EQ(platform.prefs.writes, 1);
  EXPECT_EQ(platform.prefs.values, (std::map<std::string, double>{{"winH", 650}, {"winW", 950}}));
}

TEST_F(VisibilityTest, ShowActivatesFocusesThePageAndTellsItAxThenShow) {
  pageReady();
  // Makes the ok field of the ax message false, so the test shows that it reflects the permission.
  platform.in.trusted = false;
  app->panel.show("menu", "settings");
  EXPECT_TRUE(panel().isVisible());
  EXPECT_TRUE(panel().hasFocus());
  EXPECT_EQ(panel().webFocus, 1);
  EXPECT_EQ(platform.app.unhides, 1);
  EXPECT_EQ(platform.app.activations, 1);
  // Shown without a view, so this show message has no view key, and ax is sent again because the
  // permission may have changed meanwhile.
  app->panel.show("hotkey");
  EXPECT_EQ(web().delivered(),
            (std::vector<Json>{{{"type", "ax"}, {"ok", false}},
                               {{"type", "show"}, {"reason", "menu"}, {"view", "settings"}},
                               {{"type", "ax"}, {"ok", false}},
                               {{"type", "show"}, {"reason", "hotkey"}}}));
}

TEST_F(VisibilityTest, ShowBeforeThePageIsReadyQueuesAxThenShow) {
  app->panel.show("menu");
  ASSERT_EQ(app->channel.pending().size(), 2u);
  EXPECT_EQ(app->channel.pending()[0]["type"], "ax");
  EXPECT_EQ(app->channel.pending()[1]["type"], "show");
}

TEST_F(VisibilityTest, ToggleHidesAKeyPanelAndShowsOneThatIsNot) {
  pageReady();
  app->panel.toggle("hotkey");
  ASSERT_TRUE(panel().hasFocus());
  app->panel.toggle("hotkey");
  EXPECT_FALSE(panel().isVisible());
  EXPECT_EQ(platform.app.hides, 1);

  // Without this the loss of focus below would hide the panel, and the case of a visible panel
  // without focus could not arise.
  app->settings["hideOnBlur"] = false;
  app->panel.toggle("hotkey");
  panel().loseFocus();  // the user clicks another application; the panel stays
  ASSERT_TRUE(panel().isVisible());
  app->panel.toggle("hotkey");
  EXPECT_TRUE(panel().hasFocus()) << "a visible panel without the focus is shown, not hidden";
  // Three of the four toggles show the panel, each with ax and then show; the one that hides it
  // sends nothing.
  EXPECT_EQ(web().deliveredTypes(),
            (std::vector<std::string>{"ax", "show", "ax", "show", "ax", "show"}));
}

TEST_F(VisibilityTest, HideLeavesAnInactiveProgramAlone) {
  app->panel.show("menu");
  // Another program is already in front, so hiding this one as well would serve no purpose; just
  // the panel goes.
  platform.app.active = false;
  app->panel.hide();
  EXPECT_FALSE(panel().isVisible());
  EXPECT_EQ(platform.app.hides, 0);
}

TEST_F(VisibilityTest, LosingFocusHidesThePanelUnlessOneOfFourThingsHolds) {
  // Just a boolean false in hideOnBlur keeps the panel open. The string "no" counts as not set, so
  // the panel hides as it does by default.
  struct Case {
    const char* name;
    void (*arrange)(App&, fake::FakePlatform&);
    bool staysVisible;
  } cases[] = {
      {"plain", [](App&, fake::FakePlatform&) {}, false},
      {"hideOnBlur true", [](App& a, fake::FakePlatform&) { a.settings["hideOnBlur"] = true; },
       false},
      {"hideOnBlur not a Bool",
       [](App& a, fake::FakePlatform&) { a.settings["hideOnBlur"] = "no"; }, false},
      {"busy", [](App& a, fake::FakePlatform&) { a.busy = true; }, true},
      {"hideOnBlur false", [](App& a, fake::FakePlatform&) { a.settings["hideOnBlur"] = false; },
       true},
      {"dialog", [](App&, fake::FakePlatform& p) { p.panel->dialogOpen = true; }, true},
      {"self-check",
       [](App& a, fake::FakePlatform&) { a.observer = std::make_unique<SelfTest>(a); }, true},
  };
  for (const auto& c : cases) {
    // Puts back everything that a case may have changed, so that each case tests one condition
    // alone.
    app->busy = false;
    app->settings = Json::object();
    app->observer = std::make_unique<RunObserver>();
    panel().dialogOpen = false;
    c.arrange(*app, platform);
    app->panel.show("menu");
    // The counter runs on through the rounds, so it is compared with its value just before the
    // focus is lost.
    const int hides = platform.app.hides;
    panel().loseFocus();
    EXPECT_EQ(panel().isVisible(), c.staysVisible) << c.name;
    EXPECT_EQ(platform.app.hides, hides) << c.name << ": the program itself is not hidden";
  }
}

// Memory goes back to the system once per quiet spell: a minute after the last hide, never
// while the panel is up, and no timer keeps running after it.
TEST_F(VisibilityTest, MemoryIsReleasedOnceAMinuteAfterTheLastHide) {
  // afterHide runs straight after the first hide, and releases is the number expected once the
  // clock has run well past a minute. In the last case the panel is hidden again after 50 s; the
  // check 59 s later comes 109 s after the first hide, so it passes only if the countdown started
  // anew.
  struct Case {
    const char* name;
    void (*afterHide)(App&, fake::FakePlatform&);
    int releases;
  } cases[] = {
      {"stays hidden", [](App&, fake::FakePlatform&) {}, 1},
      {"shown again", [](App& a, fake::FakePlatform&) { a.panel.show("hotkey"); }, 0},
      {"hidden through a focus loss",
       [](App& a, fake::FakePlatform& p) {
         a.panel.show("hotkey");
         p.panel->loseFocus();
       },
       1},
      {"shown and hidden again later",
       [](App& a, fake::FakePlatform& p) {
         p.clock.advance(50);
         a.panel.show("hotkey");
         a.panel.hide();
       },
       1},
  };
  for (const auto& c : cases) {
    app->panel.show("menu");
    platform.clock.advance(600);
    // Taken after ten minutes on screen, so the count covers just what follows the hide.
    const int before = platform.app.releases;
    app->panel.hide();
    c.afterHide(*app, platform);
    platform.clock.advance(59);
    EXPECT_EQ(platform.app.releases, before) << c.name << ": released too early";
    // Much longer than a minute, so a release that repeated itself would be counted twice.
    platform.clock.advance(600);
    EXPECT_EQ(platform.app.releases - before, c.releases) << c.name;
    // Lets a release still due from this round happen now, outside the count of the next one.
    app->panel.hide();
    platform.clock.advance(600);
  }
}

}  // namespace
}  // namespace quillmar
