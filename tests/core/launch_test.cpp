/*
 * Starts an App on a fake platform and follows it from the command line and folder checks through
 * clipboard notices, hot keys and ticks to quitting. Time passes only when a test advances
 * platform.clock, so delays are checked to the hundredth of a second without waiting. Messages for
 * the page wait in app->channel until becomeReady is called and then show up among the fake web
 * view's deliveries. Tests therefore look at the pending list before that call and at the
 * delivered messages after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/bridge/channel.h"
#include "core/selfcheck/self_test.h"
#include "fake/fake_platform.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

class Launch : public ::testing::Test {
 protected:
  // The paths are redirected before started() runs, so a launch works inside the temporary folder.
  // The data folder is not created here, which lets tests plant a loose folder or a link in its
  // place first.
  Launch() { app->paths = Paths(folder.path() / "data", folder.path() / "web"); }

  // Launching is left to each test, because several must prepare files, links or the clipboard
  // beforehand.
  void launch(std::vector<std::string> arguments = {"quillmar"}) {
    app->started(parseCommandLine(arguments));
  }
  fake::FakeWebView& web() { return platform.panel->web; }
  // Finds only messages still waiting in the channel, so it suits a page that is not ready yet.
  // The empty default keeps a message without a type from throwing.
  bool queued(const std::string& type) const {
    return std::any_of(app->channel.pending().begin(), app->channel.pending().end(),
                       [&](const Json& m) { return m.value("type", "") == type; });
  }

  // The declaration order matters: the app is built on the platform, so it comes after it and is
  // destroyed before it, and the folder outlives both.
  testing::TempFolder folder;
  fake::FakePlatform platform;
  std::shared_ptr<App> app = std::make_shared<App>(platform);
};

// A desktop that asks the user before typing gives a paste up later (refused, cancelled): the
// page says so, and a panel the paste hid comes back.
TEST_F(Launch, APasteTheBackendGivesUpLaterIsToldAndBringsAHiddenPanelBack) {
  launch();
  // Launching must have installed this callback; the assertion stops the test before an empty one
  // is called.
  ASSERT_TRUE(platform.in.lost);
  // With lastPasteStays set, the page is told but the hidden panel stays as it is. With it
  // cleared, the same callback shows the panel.
  app->lastPasteStays = true;
  platform.in.lost();
  EXPECT_TRUE(queued("pasteFailed"));
  EXPECT_FALSE(platform.panel->visible);
  app->lastPasteStays = false;
  platform.in.lost();
  EXPECT_TRUE(platform.panel->visible);
}

TEST_F(Launch, LooserFoldersAreTightenedAndLogged) {
  // Both folders are made before the launch with wider rights than allowed, so the launch meets
  // existing folders and must correct them instead of creating them.
  fs::create_directories(app->paths.images());
  fs::permissions(app->paths.data(), fs::perms(0755));
  fs::permissions(app->paths.images(), fs::perms(0775));
  launch();
  EXPECT_EQ(fs::status(app->paths.data()).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(app->paths.images()).permissions(), fs::perms(0700));
  std::ifstream log(app->paths.log());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("tightened " + app->paths.images().string()), std::string::npos) << text;
}

TEST_F(Launch, ADataFolderLinkedIntoAnotherUsersPlaceIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const fs::path elsewhere = folder.path() / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_EQ(::chown(elsewhere.c_str(), 12345, 12345), 0);
  // The data path itself becomes the link, and its target belongs to a different user id than the
  // one running the test.
  fs::create_directory_symlink(elsewhere, app->paths.data());
  launch();
  EXPECT_TRUE(platform.app.terminated);
  // The refusal is reported to the system log, and no images folder may appear behind the link.
  ASSERT_FALSE(platform.syslog.lines.empty());
  EXPECT_NE(platform.syslog.lines.back().find("symbolic link"), std::string::npos);
  EXPECT_FALSE(fs::exists(elsewhere / "images"));
}

TEST_F(Launch, PlantedLinksInPlaceOfTheLogAndStateAreNotFollowed) {
  fs::create_directories(app->paths.images());
  const fs::path outside = folder.path() / "outside.json";
  testing::writeFile(outside, std::string("{\"not\":\"yours\"}"));
  fs::create_symlink(outside, app->paths.log());
  fs::create_symlink(outside, app->paths.state());
  // Log and state are used directly, without a launch, so each must refuse the link by itself.
  // Appending must leave the target unchanged, and loading must give empty text instead of the
  // target's content.
  app->paths.appendLog("hello", 0);
  const StateTexts texts = app->paths.loadState(5);
  EXPECT_EQ(texts.state, "");
  EXPECT_FALSE(fs::exists(app->paths.backup())) << "the linked file was copied into the backup";
  std::ifstream in(outside);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "{\"not\":\"yours\"}");
}

TEST_F(Launch, StaleTemporaryFilesOfOurOwnNamingAreRemoved) {
  const fs::path data = app->paths.data(), images = app->paths.images();
  // A leftover is recognised by a leading dot, a file name the program itself uses, and a tail of
  // six letters or digits.
  const std::vector<fs::path> ours{data / ".state.json.Ab12Cd", data / ".state.backup.json.xY9z0Q",
                                   images / ".0f8c2d3e-1a2b-4c5d-8e9f-0a1b2c3d4e5f.png.k3LmN0"};
  // Near misses that must survive: a tail of five characters, a foreign name with a proper tail,
  // and the finished files themselves.
  const std::vector<fs::path> kept{data / ".state.json.short", data / ".notes.txt.Ab12Cd",
                                   data / "state.json",
                                   images / "0f8c2d3e-1a2b-4c5d-8e9f-0a1b2c3d4e5f.png"};
  for (const auto& file : ours) testing::writeFile(file, std::string("partial"));
  for (const auto& file : kept) testing::writeFile(file, std::string("{}"));
  launch();
  for (const auto& file : ours) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(Launch, ConstructionTakesTheCurrentChangeCount) {
  platform.board.count = 41;
  // The fixture's app was built before the count was set, so a new one is needed to pick up 41.
  // Taking that count at once means content already on the clipboard is not seen as a new copy,
  // and -1 cannot match a real change.
  app = std::make_shared<App>(platform);
  EXPECT_EQ(app->watcher.lastChange(), 41);
  EXPECT_EQ(app->watcher.ownChange(), -1);
  EXPECT_FALSE(app->channel.ready());
}

TEST_F(Launch, BuildsEverythingAndStaysHidden) {
  launch();
  struct stat info {};
  ASSERT_EQ(::stat(app->paths.images().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The window pointer is asserted, so the test stops here if the panel was never built.
  ASSERT_NE(app->panel.window(), nullptr);
  EXPECT_EQ(app->panel.webView(), &web());
  EXPECT_NE(app->status, nullptr);
  EXPECT_FALSE(platform.panel->visible);
  EXPECT_EQ(web().loads.size(), 1u);
}

TEST_F(Launch, PollsTheClipboardEveryFourTenthsOfASecondOnlyWhereCopiesAreNotAnnounced) {
  // This has to be set before the launch, which decides between polling and waiting for notices.
  platform.board.announces = false;
  launch();
  platform.board.copyTextFromOther("copied");
  // The check falls due at 0.40 s: nothing may be queued at 0.39 s, and the next 0.01 s must bring
  // the message.
  platform.clock.advance(0.39);
  EXPECT_FALSE(queued("clip"));
  platform.clock.advance(0.01);
  EXPECT_TRUE(queued("clip"));
}

// Where the desktop announces copies, a hidden idle program has nothing scheduled at all: no
// timer wakes it up.
TEST_F(Launch, NothingIsScheduledAtRestWhereCopiesAreAnnounced) {
  launch();
  // The page is made ready and the panel shown first, so that the timers of an active panel have
  // run and must all be gone after the hide.
  app->channel.becomeReady({{"type", "init"}});
  app->panel.show("hotkey");
  platform.clock.advance(30);
  app->panel.hide();
  platform.clock.advance(120);  // the memory given back after a hide
  EXPECT_EQ(platform.clock.scheduledCount(), 0u);
  // With nothing scheduled, the announcement alone must carry the copy to the page.
  platform.board.copyTextFromOther("still seen");
  platform.clock.drain();
  EXPECT_EQ(web().deliveredTypes().back(), "clip");
}

// A lost notice costs the copy nothing: showing the panel looks at the clipboard again.
TEST_F(Launch, AShowLooksAgainForACopyWhoseNoticeWasLost) {
  launch();
  // The callback is taken out after the launch installed it, so the board changes without anyone
  // hearing of it.
  const auto announce = std::exchange(platform.board.contentsReady, nullptr);
  platform.board.copyTextFromOther("not announced");
  // A minute without a message shows that no polling makes up for the lost notice here.
  platform.clock.advance(60);
  EXPECT_FALSE(queued("clip"));
  platform.board.contentsReady = announce;
  app->panel.show("hotkey");
  EXPECT_EQ(platform.board.rechecks, 1);
  const auto& pending = app->channel.pending();
  // Showing the panel queues messages of its own, so the copy is searched for and not expected at
  // the end.
  const auto clip = std::find_if(pending.begin(), pending.end(),
                                 [](const Json& m) { return m["type"] == "clip"; });
  ASSERT_NE(clip, pending.end());
  EXPECT_EQ((*clip)["t"], "not announced");
}

TEST_F(Launch, ACopyIsLookedAtAsSoonAsItHasBeenRead) {
  launch();
  for (const char* text : {"first", "second", "third"}) {
    // The clock is not advanced, so the message must be queued within the copy call itself.
    platform.board.copyTextFromOther(text);
    ASSERT_TRUE(queued("clip")) << text;
    EXPECT_EQ(app->channel.pending().back()["t"], text);
  }
  // Three quick copies stay three messages; a later one does not replace an earlier one.
  const auto clips = std::count_if(app->channel.pending().begin(), app->channel.pending().end(),
                                   [](const Json& m) { return m["type"] == "clip"; });
  EXPECT_EQ(clips, 3);
}

TEST_F(Launch, TicksReachOnlyAReadyPageOfAShownPanel) {
  launch();
  app->panel.show("hotkey");
  // The panel is open for a full tick period, but the page is not ready, so nothing may be queued
  // for later either.
  platform.clock.advance(10);
  EXPECT_FALSE(queued("tick"));
  app->channel.becomeReady({{"type", "init"}});
  // Once the page is ready, messages no longer wait in the channel, so ticks are counted among the
  // deliveries.
  const auto ticks = [&] {
    const auto types = web().deliveredTypes();
    return std::count(types.begin(), types.end(), "tick");
  };
  // The first tick is due 10 s after the page became ready: none at 9.9 s, one at 10 s.
  platform.clock.advance(9.9);
  EXPECT_EQ(ticks(), 0);
  platform.clock.advance(0.1);
  EXPECT_EQ(ticks(), 1);
  // Hidden, the page gets no ticks at all; the next show redraws it.
  app->panel.hide();
  platform.clock.advance(60);
  EXPECT_EQ(ticks(), 1);
  // Hidden by the desktop rather than by the program: the next tick is the last.
  app->panel.show("hotkey");
  // Changing the fake window directly bypasses hide(), so the timer is still running and must
  // notice by itself that the panel is gone.
  platform.panel->visible = false;
  platform.clock.advance(60);
  EXPECT_EQ(ticks(), 1);
}

TEST_F(Launch, HotKeyCallbacksToggleThePanelAndQueueNext) {
  launch();
  app->hotKeys.onNext();
  EXPECT_TRUE(queued("next"));
  app->hotKeys.onOpen();
  EXPECT_TRUE(platform.panel->visible);
  EXPECT_EQ(app->channel.pending().back(), (Json{{"type", "show"}, {"reason", "hotkey"}}));
  // The same callback opens and closes: a second press while the panel is visible hides it.
  app->hotKeys.onOpen();
  EXPECT_FALSE(platform.panel->visible);
}

// A portal answers with its own description of the shortcuts long after "init" carried the table.
TEST_F(Launch, ADesktopsLateAssignmentReachesThePageAsTheShortcutTable) {
  launch();
  app->channel.becomeReady({{"type", "init"}});
  app->hotKeys.set(kOpenSlot, "shift-cmd-v");
  // Plays the desktop's answer, with a label of its own wording that must reach the page
  // unchanged.
  platform.keys.assign({kKeyV, kModSuper | kModShift}, "Super+Shift+V (desktop)");
  EXPECT_EQ(web().deliveredTypes(), std::vector<std::string>{"init"});  // not inside its call
  platform.clock.drain();
  const auto messages = web().delivered();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1]["type"], "shortcuts");
  EXPECT_EQ(messages[1]["shortcuts"], app->hotKeys.choices());
  EXPECT_EQ(messages[1]["shortcuts"][0]["label"], "Super+Shift+V (desktop)");
  // The second slot got no answer from the desktop and keeps the label built from its own
  // shortcut.
  EXPECT_EQ(messages[1]["shortcuts"][1]["label"], "Alt+Super+V");
}

TEST_F(Launch, CallbacksDoNothingOnceTheAppIsGone) {
  launch();
  // Copies are taken because the members vanish with the app. They must then notice that it is
  // gone instead of touching freed memory.
  const auto onOpen = app->hotKeys.onOpen;
  const auto onNext = app->hotKeys.onNext;
  app.reset();
  onOpen();
  onNext();
  // The platform outlives the app, so its clipboard notice and any timers left on the clock can
  // still fire.
  platform.board.copyTextFromOther("after the end");
  platform.clock.advance(30);
  EXPECT_EQ(platform.app.activations, 0) << "no panel was shown";
}

struct Switches {
  std::vector<std::string> arguments;
  // Whether a SelfTest must be attached as the app's observer.
  bool selfTest;
  // Whether the panel must be visible 0.8 s after the launch.
  bool shown;
};

TEST_F(Launch, SwitchesMatchWholeArgumentsExactly) {
  const std::vector<Switches> cases = {
      {{"quillmar"}, false, false},
      {{"quillmar", "--show"}, false, true},
      // A first launch has no panel in front to hide: a toggle shows it, "next" has no queue.
      {{"quillmar", "--toggle"}, false, true},
      {{"quillmar", "--next"}, false, false},
      {{"quillmar", "--selftest"}, true, false},
      {{"quillmar", "--selftest", "/tmp/out.json", "--show"}, true, true},
      {{"quillmar", "--show", "--selftest"}, true, true},
      {{"quillmar", "--Show", "--SELFTEST"}, false, false},
      {{"quillmar", "--show=1", "--shows", "-show", "show"}, false, false},
      {{"quillmar", "--selftests", " --selftest"}, false, false},
  };
  // Each row gets its own folder, platform and app, so a panel shown by one row cannot affect the
  // next.
  for (const auto& row : cases) {
    testing::TempFolder data;
    fake::FakePlatform fresh;
    auto launched = std::make_shared<App>(fresh);
    launched->paths = Paths(data.path(), data.path() / "web");
    const CommandLine line = parseCommandLine(row.arguments);
    // The observer is attached before started(), so that it is in place for the whole launch.
    SelfTest::attachIfAsked(*launched, line);
    launched->started(line);
    // The cast gives null both for no observer and for one of another type, so either counts as no
    // self test.
    EXPECT_EQ(dynamic_cast<const SelfTest*>(launched->observer.get()) != nullptr, row.selfTest)
        << row.arguments.back();
    // A requested panel opens at 0.80 s, not before. The check at 0.79 s applies to every row, the
    // hidden ones included.
    fresh.clock.advance(0.79);
    EXPECT_FALSE(fresh.panel->visible) << row.arguments.back();
    fresh.clock.advance(0.01);
    EXPECT_EQ(fresh.panel->visible, row.shown) << row.arguments.back();
  }
}

TEST_F(Launch, ShowAtLaunchQueuesItsMessagesForThePage) {
  launch({"quillmar", "--show"});
  platform.clock.advance(0.8);
  EXPECT_TRUE(platform.panel->visible);
  EXPECT_TRUE(queued("ax"));
  EXPECT_EQ(app->channel.pending().back(), (Json{{"type", "show"}, {"reason", "menu"}}));
  app->channel.becomeReady({{"type", "init"}});
  // The init message is handed over last but delivered first; the waiting messages follow in the
  // order they were queued.
  EXPECT_EQ(web().deliveredTypes(), (std::vector<std::string>{"init", "ax", "show"}));
}

// The stored document is read while the page loads: the first "ready" takes what was read then,
// unless the page saved in between; a later "ready" reads it again.
TEST_F(Launch, TheStoredDocumentIsReadWhileThePageLoads) {
  // Posts "ready" as the page would and returns the document from the newest message. The drain is
  // needed because the answer is not delivered within the post.
  const auto readyGets = [&] {
    web().post({{"cmd", "ready"}});
    platform.clock.drain();
    return web().delivered().back().value("state", "(none)");
  };
  testing::writeFile(app->paths.state(), std::string("[1]"));
  launch();
  platform.clock.drain();
  // The file changes after the early read has finished. The first "ready" must still give [1], and
  // the second, with the early read used up, goes to the disk and gets [2].
  testing::writeFile(app->paths.state(), std::string("[2]"));  // behind the program's back
  EXPECT_EQ(readyGets(), "[1]");
  EXPECT_EQ(readyGets(), "[2]");

  testing::writeFile(app->paths.state(), std::string("[3]"));
  app->readStateAhead();
  // The save arrives after [3] was read ahead, so that older text must be dropped in favour of
  // [4].
  web().post({{"cmd", "save"}, {"data", "[4]"}});
  EXPECT_EQ(readyGets(), "[4]");
}

TEST_F(Launch, QuitBeforeThePageIsReadyEndsAtOnce) {
  launch();
  const auto scripts = web().scripts.size();
  app->quitApp();
  EXPECT_TRUE(platform.app.terminated);
  // No script is sent, since a page that is not ready has nothing to flush.
  EXPECT_EQ(web().scripts.size(), scripts);
}

TEST_F(Launch, QuitFlushesAReadyPageThenEndsAQuarterSecondAfterTheScriptAndNeverPastTwoSeconds) {
  struct Case {
    std::optional<double> answerAfter;  // none: the page hangs
    std::optional<Json> answer;         // a value, a false value, or a failed script
    double endsAt;
  };
  // The end comes at the answer time plus 0.25 s, capped at 2 s: 0.5 gives 0.75, while 1.9 would
  // give 2.15 and is cut to 2.0. False values and failed scripts count as answers, and a hanging
  // page gets the full 2 s.
  const Case cases[] = {{0.5, 1, 0.75},
                        {0.1, false, 0.35},
                        {1.0, std::nullopt, 1.25},
                        {1.9, 1, 2.0},
                        {std::nullopt, std::nullopt, 2.0}};
  for (const auto& c : cases) {
    fake::FakePlatform fresh;
    auto quitting = std::make_shared<App>(fresh);
    // The new app borrows the fixture's paths, so it stays inside the temporary folder.
    quitting->paths = app->paths;
    quitting->started();
    quitting->channel.becomeReady({{"type", "init"}});
    quitting->quitApp();
    fake::FakeWebView& page = fresh.panel->web;
    EXPECT_EQ(page.scripts.back(), kFlushScript);
    if (c.answerAfter) {
      fresh.clock.advance(*c.answerAfter);
      page.complete(c.answer);
    }
    // Advances to 0.01 s before the expected end; the next step lands 0.01 s after it. For the
    // first row that is 0.5 + 0.24 = 0.74 s and then 0.76 s.
    fresh.clock.advance(c.endsAt - c.answerAfter.value_or(0) - 0.01);
    EXPECT_FALSE(fresh.app.terminated) << c.endsAt;
    fresh.clock.advance(0.02);
    EXPECT_TRUE(fresh.app.terminated) << c.endsAt;
  }
}

}  // namespace
}  // namespace quillmar
