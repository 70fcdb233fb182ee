#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"

namespace quillmar {
namespace {

using Messages = std::vector<std::string>;

class PageLoadingTest : public testing::PanelHostTest {
 protected:
  std::size_t loads() { return web().loads.size(); }

  // The page loads run through the registered scheme handler; a failed one is reported the way
  // the web view reports it.
  void serveNewLoads() {
    while (served_ < loads()) {
      ++served_;
      const auto response =
          web().config.schemeHandler({"quillmar://app/index.html", "app", "/index.html"});
      if (!response.ok)
        app->panel.navigationFailed("The requested URL was not found on this server.");
    }
  }
  void advanceServing(double seconds) {
    for (int step = 0; step < seconds * 10; ++step) {
      serveNewLoads();
      platform.clock.advance(0.1);
    }
    serveNewLoads();
  }

 private:
  std::size_t served_ = 0;
};

TEST_F(PageLoadingTest, LoadsTheStartPageAndWaitsForIt) {
  app->panel.build();
  EXPECT_FALSE(app->channel.ready());
  ASSERT_EQ(web().loads.size(), 1u);
  EXPECT_EQ(web().loads[0].first, "quillmar://app/index.html");
  EXPECT_EQ(web().loads[0].second, 60);

  platform.clock.advance(19);
  pageReady();
  platform.clock.advance(100);
  EXPECT_EQ(loads(), 1u);
  EXPECT_EQ(app->panel.reloads(), 0);
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(PageLoadingTest, APageThatNeverAnnouncesItselfIsLoadedFourTimesTwentySecondsApart) {
  app->panel.build();
  const struct {
    double at;
    std::size_t loads;
  } timeline[] = {{19.9, 1}, {20, 2}, {39.9, 2}, {40, 3}, {60, 4}, {200, 4}};
  double now = 0;
  for (const auto& point : timeline) {
    platform.clock.advance(point.at - now);
    now = point.at;
    EXPECT_EQ(loads(), point.loads) << "at " << point.at << " s";
  }
  EXPECT_EQ(app->panel.reloads(), 3);
  EXPECT_EQ(logMessages(),
            (Messages{"page not ready, loading again (1)", "page not ready, loading again (2)",
                      "page not ready, loading again (3)"}));
}

TEST_F(PageLoadingTest, AMissingPageGivesFourLoadsAboutOneSecondApartThenNothing) {
  app->panel.build();  // the page folder holds no index.html
  advanceServing(3.5);
  EXPECT_EQ(loads(), 4u);
  advanceServing(120);
  EXPECT_EQ(loads(), 4u);
  EXPECT_EQ(app->panel.reloads(), 3);
  const std::string failed = "page failed: The requested URL was not found on this server.";
  EXPECT_EQ(logMessages(), (Messages{failed, failed, failed, failed}));
}

TEST_F(PageLoadingTest, AReadinessCheckStandsDownOnceAnotherReloadWasCounted) {
  app->panel.build();
  platform.clock.advance(5);
  app->panel.navigationFailed("offline");
  platform.clock.advance(1);  // the retry loads at 6 s
  EXPECT_EQ(loads(), 2u);
  platform.clock.advance(14);  // 20 s: the first load's check finds the count moved on
  EXPECT_EQ(loads(), 2u);
  platform.clock.advance(6);  // 26 s: the retry's own check reloads
  EXPECT_EQ(loads(), 3u);
  EXPECT_EQ(app->panel.reloads(), 2);
}

TEST_F(PageLoadingTest, AContentCrashRestoresTheBudgetAndReloadsAfterAPause) {
  app->panel.build();
  for (int failure = 0; failure < 4; ++failure) {
    app->panel.navigationFailed("offline");
    platform.clock.advance(1);
  }
  ASSERT_EQ(loads(), 4u);
  ASSERT_EQ(app->panel.reloads(), 3);

  pageReady();
  app->panel.contentProcessTerminated();
  EXPECT_FALSE(app->channel.ready()) << "messages wait for the next page";
  EXPECT_EQ(app->panel.reloads(), 0);
  EXPECT_EQ(logMessages().back(), "web content stopped, loading again in 1 s");
  platform.clock.advance(0.9);
  EXPECT_EQ(loads(), 4u);
  platform.clock.advance(0.1);
  EXPECT_EQ(loads(), 5u);

  platform.clock.advance(200);  // never ready again: the full budget of three is spent anew
  EXPECT_EQ(loads(), 8u);
  EXPECT_EQ(app->panel.reloads(), 3);
}

TEST_F(PageLoadingTest, ACrashingPageIsReloadedAfterPausesThatDoubleUpToAMinute) {
  app->panel.build();
  std::vector<double> pauses;
  for (int crash = 0; crash < 9; ++crash) {
    pageReady();  // each page comes up, then its web process ends again
    const std::size_t before = loads();
    app->panel.contentProcessTerminated();
    double waited = 0;
    while (loads() == before) {
      platform.clock.advance(0.5);
      waited += 0.5;
    }
    pauses.push_back(waited);
  }
  EXPECT_EQ(pauses, (std::vector<double>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
  EXPECT_EQ(logMessages().front(), "web content stopped, loading again in 1 s");
  EXPECT_EQ(logMessages().back(), "web content stopped, loading again in 60 s");

  pageReady();  // the last page stays up for a minute: the pause starts again at one second
  platform.clock.advance(60);
  app->panel.contentProcessTerminated();
  EXPECT_EQ(logMessages().back(), "web content stopped, loading again in 1 s");
}

TEST_F(PageLoadingTest, APageThatStaysUpForAMinuteEarnsTheBudgetBack) {
  app->panel.build();
  for (int failure = 0; failure < 3; ++failure) {
    app->panel.navigationFailed("offline");
    platform.clock.advance(1);
  }
  ASSERT_EQ(loads(), 4u);  // the last one started at 3 s
  pageReady();
  platform.clock.advance(59);  // 62 s
  EXPECT_EQ(app->panel.reloads(), 3);
  platform.clock.advance(1);  // 63 s: the page that loaded at 3 s has been up for a minute
  EXPECT_EQ(app->panel.reloads(), 0);
  app->panel.navigationFailed("offline");
  platform.clock.advance(1);
  EXPECT_EQ(loads(), 5u);
  EXPECT_EQ(app->panel.reloads(), 1);
}

TEST_F(PageLoadingTest, AfterACrashOnlyTheNewLoadsCheckMayReload) {
  app->panel.build();  // its check at 20 s belongs to a page that is gone by then
  platform.clock.advance(5);
  app->panel.contentProcessTerminated();  // reloads at 6 s, checked at 26 s
  platform.clock.advance(20);
  EXPECT_EQ(loads(), 2u);
  platform.clock.advance(1);
  EXPECT_EQ(loads(), 3u);
  EXPECT_EQ(app->panel.reloads(), 1);
}

TEST_F(PageLoadingTest, PendingWorkDoesNothingOnceTheAppIsGone) {
  app->panel.build();
  app->panel.navigationFailed("offline");
  // The retry is due in a second; a load it started would schedule checks of its own.
  const std::size_t scheduled = platform.clock.scheduledCount();
  app.reset();
  platform.clock.advance(1.5);
  EXPECT_EQ(platform.clock.scheduledCount(), scheduled - 1);
}

TEST(PageNavigation, OnlyThePrivateSchemeMayBeNavigatedTo) {
  fake::FakePlatform platform;
  auto app = std::make_shared<App>(platform);
  struct Case {
    std::optional<std::string> url, scheme;
    bool allowed;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {"quillmar://app/other.html", "quillmar", true},
      {"relative", std::nullopt, false},
      {"https://example.org/", "https", false},
      {"about:blank", "about", false},
      {"file:///etc/passwd", "file", false},
      {"mailto:someone@example.org", "mailto", false},
      {"QUILLMAR://app/", "QUILLMAR", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app->panel.allowNavigation({c.url, c.scheme}), c.allowed)
        << c.url.value_or("(no URL)");
  }
}

}  // namespace
}  // namespace quillmar
