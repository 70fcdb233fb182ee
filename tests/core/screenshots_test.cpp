/*
 * Follows a screen capture from a file on disk to a clip message on the page. A typical test lists
 * captures in the fake source, switches watching on with sync(true), then fires notify() and
 * drains the clock so that the pass has finished before anything is checked. The outcome shows in
 * two places: the clip messages and the number stored under shotsSince, the mark that separates
 * handled captures from new ones. Capture times go in as seconds and come out as whole
 * milliseconds.
 */
#include "core/selfcheck/self_test.h"
#include "fake/fake_platform.h"
#include "ready_page_fixture.h"

namespace quillmar {
namespace {

using fake::fakeImage;
using testing::writeFile;

class Screenshots : public testing::ReadyPageTest {
 protected:
  double now() const { return platform.clock.now(); }
  // Empty when no mark is stored, which is the state before a first start and after a stop.
  std::optional<double> mark() { return platform.prefs.number("shotsSince"); }

  // A capture file on disk, listed by the source with its creation time.
  void capture(const std::string& name, double created) {
    const auto path = folder.path() / "shots" / name;
    // The name becomes part of the image bytes, so captures of equal size still differ and a
    // stored copy can be traced back to its capture.
    writeFile(path, fakeImage("\x89PNG", 4, 3, name));
    // Appended in call order, which is the order the source reports and the one that decides
    // between equal times.
    platform.shots.shots.push_back({path.string(), created});
  }

  // Keeps the order of delivery and does not sort, so a comparison with a list checks the order as
  // well.
  std::vector<std::int64_t> emittedTimes() const {
    std::vector<std::int64_t> times;
    for (const Json& clip : messagesOfType("clip")) times.push_back(clip["at"].get<std::int64_t>());
    return times;
  }

  // The cast cuts the fraction off: 1.9996 s gives 1999, not 2000.
  static std::int64_t ms(double seconds) { return static_cast<std::int64_t>(seconds * 1000); }
};

TEST_F(Screenshots, FirstStartTakesInTheLastTenMinutes) {
  // The window is 600 s long: 601 s ago misses it by one second, 599.5 s ago is inside by half a
  // second.
  capture("old.png", now() - 601);
  capture("recent.png", now() - 599.5);
  capture("new.png", now() - 1);

  app->screenshots.sync(true);
  // Without a stored mark, the start itself writes one ten minutes back, before any notice has
  // arrived.
  EXPECT_EQ(mark(), now() - 600);
  EXPECT_EQ(platform.shots.starts, 1);
  EXPECT_TRUE(app->screenshots.watching());
  platform.shots.notify();
  platform.clock.drain();

  EXPECT_EQ(emittedTimes(), (std::vector<std::int64_t>{ms(now() - 599.5), ms(now() - 1)}));
  const Json clip = messagesOfType("clip").at(0);
  // The five fields are type, at, src, shot and img; an extra field would fail here.
  EXPECT_EQ(clip.size(), 5u);
  EXPECT_EQ(clip["src"], "");
  EXPECT_EQ(clip["shot"], true);
  EXPECT_TRUE(clip["img"]["f"].is_string());
  EXPECT_EQ(clip["img"]["w"], 4);
  // The mark takes the time of the newest handled capture, not the time of the pass.
  EXPECT_EQ(mark(), now() - 1);
}

TEST_F(Screenshots, TakesTheTwentyNewestOldestFirstAndDropsTheRest) {
  platform.prefs.values["shotsSince"] = 1000;
  // Listed newest first, so an ascending result must come from sorting by time.
  for (int i = 25; i >= 1; --i) capture("shot" + std::to_string(i) + ".png", 1000 + i);
  app->screenshots.sync(true);
  platform.shots.notify();
  platform.clock.drain();

  std::vector<std::int64_t> expected;
  // 25 captures less the limit of 20 leaves numbers 6 to 25, that is 1006000 to 1025000 ms.
  for (int i = 6; i <= 25; ++i) expected.push_back(ms(1000 + i));
  EXPECT_EQ(emittedTimes(), expected);
  EXPECT_EQ(mark(), 1025);

  // The mark now stands at 1025, past the dropped captures at 1001 to 1005, so another notice
  // cannot bring them back.
  platform.shots.notify();
  platform.clock.drain();
  EXPECT_EQ(messagesOfType("clip").size(), 20u) << "the five older ones never come";
}

TEST_F(Screenshots, OnlyCapturesStrictlyNewerThanTheMarkCount) {
  platform.prefs.values["shotsSince"] = 2000;
  capture("at-mark.png", 2000);
  capture("before.png", 1999.999);
  // One entry has no path and the next has no time. The first is newer than the mark at 2000, yet
  // it neither yields a clip nor moves the mark to 3000.
  platform.shots.shots.push_back({std::nullopt, 3000.0});
  platform.shots.shots.push_back(
      {(folder.path() / "shots" / "at-mark.png").string(), std::nullopt});
  app->screenshots.sync(true);
  platform.shots.notify();
  platform.clock.drain();

  EXPECT_TRUE(messagesOfType("clip").empty());
  EXPECT_EQ(mark(), 2000) << "nothing kept, so the mark is not written";
}

TEST_F(Screenshots, EqualTimesKeepTheSourceOrder) {
  platform.prefs.values["shotsSince"] = 1;
  capture("later.png", 50);
  // b and a share the time 20 and b is listed first; sorting ties by name would swap them.
  capture("b.png", 20);
  capture("a.png", 20);
  app->screenshots.sync(true);
  platform.shots.notify();
  platform.clock.drain();

  const auto clips = messagesOfType("clip");
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0]["at"], 20000);
  EXPECT_EQ(clips[2]["at"], 50000);
  // The toy format keeps the name at the end of the stored file: b was listed before a.
  const auto stored = [&](const Json& clip) {
    std::ifstream in(app->paths.images() / clip["img"]["f"].get<std::string>(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_TRUE(stored(clips[0]).ends_with("b.png"));
  EXPECT_TRUE(stored(clips[1]).ends_with("a.png"));
}

TEST_F(Screenshots, TheTimeIsTruncatedToWholeMilliseconds) {
  platform.prefs.values["shotsSince"] = 1;
  // This is 1700000000123.9 ms, so rounding would end in 124 where truncation ends in 123.
  capture("frac.png", 1700000000.1239);
  app->screenshots.sync(true);
  platform.shots.notify();
  platform.clock.drain();
  EXPECT_EQ(emittedTimes(), std::vector<std::int64_t>{1700000000123});
}

TEST_F(Screenshots, SkippedCapturesStillMoveTheMark) {
  platform.prefs.values["shotsSince"] = 1;
  capture("gone.png", 10);
  // The entry stays in the source's list while its file is gone, as when a capture is deleted
  // before the pass reaches it.
  std::filesystem::remove(folder.path() / "shots" / "gone.png");
  platform.shots.shots.push_back({(folder.path() / "shots").string(), 11.0});  // a folder
  writeFile(folder.path() / "shots" / "junk.png", std::string("not a picture"));
  platform.shots.shots.push_back({(folder.path() / "shots" / "junk.png").string(), 12.0});
  app->screenshots.sync(true);
  platform.shots.notify();
  platform.clock.drain();
  EXPECT_TRUE(messagesOfType("clip").empty());
  // The mark reaches 12 although a missing file, a folder and a file that is no picture gave no
  // clip, so later notices do not try them again.
  EXPECT_EQ(mark(), 12);

  // With recording off a capture is used up, not kept for later: in the first round the mark goes
  // from 12 to 20 and no clip is sent.
  for (const char* key : {"record", "recordImages"}) {
    app->settings = {{key, false}};
    capture(std::string(key) + ".png", 20);
    platform.shots.notify();
    platform.clock.drain();
    EXPECT_TRUE(messagesOfType("clip").empty()) << key;
    EXPECT_EQ(mark(), 20);
    platform.shots.shots.clear();
  }

  app->settings = {{"record", true}, {"recordImages", "no"}};  // only an actual false turns off
  capture("on.png", 30);
  platform.shots.notify();
  platform.clock.drain();
  EXPECT_EQ(emittedTimes(), std::vector<std::int64_t>{30000});
}

// A capture still being written when a later one is complete is recorded once it is complete,
// with its own capture time; nothing is recorded twice.
TEST_F(Screenshots, ACaptureFinishedAfterALaterOneIsRecordedWhenComplete) {
  platform.prefs.values["shotsSince"] = 1;
  capture("slow.png", 10);
  // The source still lists the capture but reports it as unfinished.
  platform.shots.shots.back().complete = false;
  capture("quick.png", 20);
  app->screenshots.sync(true);
  platform.shots.notify();
  platform.clock.drain();
  // A repeated notice must not send quick.png again, although the mark has not passed it yet.
  platform.shots.notify();
  platform.clock.drain();
  EXPECT_EQ(emittedTimes(), std::vector<std::int64_t>{20000});
  // The mark is held at 1 by the unfinished capture at 10. Moving it to 20 would put slow.png
  // behind the mark and lose it.
  EXPECT_EQ(mark(), 1);

  platform.shots.shots.front().complete = true;
  platform.shots.notify();
  platform.clock.drain();
  capture("later.png", 30);
  platform.shots.notify();
  platform.clock.drain();
  // Clips arrive in the order in which the captures became complete, so 10000 follows 20000.
  EXPECT_EQ(emittedTimes(), (std::vector<std::int64_t>{20000, 10000, 30000}));
  EXPECT_EQ(mark(), 30);
  // Once the mark has passed 20, quick.png no longer has to be remembered as sent ahead of it.
  EXPECT_EQ(app->screenshots.offeredAheadOfMark(), 0u);
}

TEST_F(Screenshots, StartingTwiceWatchesOnceAndStoppingForgetsTheMark) {
  platform.prefs.values["shotsSince"] = 500;
  app->screenshots.sync(true);
  app->screenshots.sync(true);
  EXPECT_EQ(platform.shots.starts, 1);
  EXPECT_EQ(mark(), 500) << "a stored mark is kept across restarts";

  app->screenshots.sync(false);
  EXPECT_EQ(platform.shots.stops, 1);
  EXPECT_FALSE(app->screenshots.watching());
  EXPECT_FALSE(mark());

  // Put back by hand to show that a second sync(false) does not erase it, unlike the first one.
  platform.prefs.values["shotsSince"] = 700;
  app->screenshots.sync(false);
  EXPECT_EQ(platform.shots.stops, 1);
  EXPECT_EQ(mark(), 700) << "stopping while off leaves the mark alone";

  capture("late.png", 800);
  // Called directly because the source has been stopped; the capture at 800 is newer than the mark
  // at 700, so being off is what holds it back.
  app->screenshots.capturesChanged();
  platform.clock.drain();
  EXPECT_TRUE(messagesOfType("clip").empty()) << "no pass while off";
}

TEST_F(Screenshots, SelfCheckModeNeitherStartsNorStops) {
  app->observer = std::make_unique<SelfTest>(*app);
  app->screenshots.sync(true);
  EXPECT_EQ(platform.shots.starts, 0);
  EXPECT_FALSE(mark());

  // Watching begins under an ordinary observer and the self-check one is put in afterwards, so
  // sync(false) meets a running watch and still leaves both the watch and the mark alone.
  app->observer = std::make_unique<RunObserver>();
  app->screenshots.sync(true);
  ASSERT_EQ(platform.shots.starts, 1);
  app->observer = std::make_unique<SelfTest>(*app);
  platform.prefs.values["shotsSince"] = 5;
  app->screenshots.sync(false);
  EXPECT_EQ(platform.shots.stops, 0);
  EXPECT_EQ(mark(), 5);
}

// The capture source belongs to the platform and outlives the app, so a late notice can reach a
// callback whose app is gone. There is no value to compare: getting through both calls is the
// test.
TEST_F(Screenshots, ANoticeAfterTheAppIsGoneDoesNothing) {
  app->screenshots.sync(true);
  app.reset();
  platform.shots.notify();
  platform.clock.drain();
}

}  // namespace
}  // namespace quillmar
