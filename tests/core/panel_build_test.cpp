/*
 * Checks what build() hands to the fake platform: the panel and web view configurations, the first
 * page load and the scheme handler. build() reads stored sizes and an environment variable, so
 * these must be in place before the call. The table tests therefore make a platform and an App for
 * each row, and the others use the fixture's.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "panel_fixture.h"

namespace quillmar {
namespace {

using testing::writeFile;

class PanelBuildTest : public testing::PanelHostTest {};

// Width and height are settled separately. A missing, zero, negative or NaN value gives the
// default, 940 or 640, and a positive one that is too small is raised to the minimum. So 400 by
// 380 becomes 560 by 420, while NaN by 700 becomes 940 by 700.
TEST_F(PanelBuildTest, ContentSizeComesFromTheStoredSizeWithinItsLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<double> w, h;
    Size expected;
  } cases[] = {
      {std::nullopt, std::nullopt, {940, 640}},
      {400, 380, {560, 420}},
      {1200, std::nullopt, {1200, 640}},
      {0, -5, {940, 640}},
      {nan, 700, {940, 700}},
      {1000, 800, {1000, 800}},
  };
  for (const auto& c : cases) {
    fake::FakePlatform local;
    if (c.w) local.prefs.values["winW"] = *c.w;
    if (c.h) local.prefs.values["winH"] = *c.h;
    auto built = std::make_shared<App>(local);
    built->panel.build();
    EXPECT_EQ(local.panel->config.contentSize, c.expected);
    EXPECT_EQ(local.panel->frame(), (Rect{0, 0, c.expected.width, c.expected.height}));
  }
}

TEST_F(PanelBuildTest, PanelAndWebViewAreConfiguredAndTheFirstLoadStarts) {
  app->panel.build();
  const PanelConfig& p = panel().config;
  EXPECT_EQ(p.title, "Quillmar");
  EXPECT_FALSE(p.titleVisible);
  EXPECT_TRUE(p.titlebarTransparent);
  EXPECT_TRUE(p.floating);
  EXPECT_EQ(p.level, 3);
  EXPECT_FALSE(p.hidesOnDeactivate);
  EXPECT_TRUE(p.onAllWorkspaces);
  EXPECT_TRUE(p.fullScreenAuxiliary);
  EXPECT_TRUE(p.titleButtonsHidden);
  EXPECT_FALSE(p.movableByBackground);
  EXPECT_EQ(p.minSize, (Size{360, 360}));
  EXPECT_EQ(p.cornerRadius, 12);
  // Building must not show the panel.
  EXPECT_FALSE(panel().isVisible());

  const WebViewConfig& w = web().config;
  EXPECT_EQ(w.scheme, "quillmar");
  EXPECT_EQ(w.messageHandlerName, "qm");
  // The script posts to the handler "qm", so this name and messageHandlerName above must change
  // together. A main-button press inside .top starts a drag unless it lands on a control.
  EXPECT_EQ(w.userScript,
            "document.addEventListener('mousedown', e => { if (e.button === 0 && e.target.closest "
            "&& e.target.closest('.top') && "
            "!e.target.closest('button,input,select,label,a,.search')) "
            "window.webkit.messageHandlers.qm.postMessage({cmd:'dragWindow'}); }, true);");
  EXPECT_FALSE(w.drawsBackground);
  EXPECT_FALSE(w.inspectable);

  EXPECT_EQ(app->panel.webView(), &panel().webView());
  EXPECT_EQ(web().delegate, &app->panel);
  ASSERT_EQ(web().loads.size(), 1u);
}

TEST_F(PanelBuildTest, TheSchemeServesThisProgramsFolders) {
  writeFile(app->paths.web() / "index.html", "<html>");
  writeFile(app->paths.images() / "abc.png", "png");
  app->panel.build();
  // The host part of the URL picks the folder: "app" reads from web() and "img" from images().
  const auto& serve = web().config.schemeHandler;
  EXPECT_TRUE(serve({"quillmar://app/index.html", "app", "/index.html"}).ok);
  EXPECT_TRUE(serve({"quillmar://img/abc.png", "img", "/abc.png"}).ok);
}

// The value is compared whole, so "1 " with its trailing space leaves inspection off, as an empty
// value does.
TEST_F(PanelBuildTest, InspectableOnlyForExactlyOne) {
  struct Case {
    std::optional<std::string> value;
    bool inspectable;
  } cases[] = {{"1", true}, {std::nullopt, false}, {"true", false}, {"1 ", false}, {"", false}};
  for (const auto& c : cases) {
    fake::FakePlatform local;
    if (c.value) local.app.env["QUILLMAR_INSPECT"] = *c.value;
    auto built = std::make_shared<App>(local);
    built->panel.build();
    EXPECT_EQ(local.panel->web.config.inspectable, c.inspectable) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quillmar
