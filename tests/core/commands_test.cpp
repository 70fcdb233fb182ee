/*
 * Posts JSON commands through a fake web view and checks the effects: messages sent back to the
 * page, calls the fake platform recorded, and files on disk. Reading and writing the stored
 * document is deferred work that the fake clock runs on drain(), so a test controls what happens
 * before, during and after it by where it drains. "ready" leads to "init", which opens the
 * channel; messages emitted earlier wait in its queue and follow "init". Tests that look only at
 * later messages therefore complete that exchange first and clear the recorded scripts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/selfcheck/self_test.h"
#include "core/storage/files.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using Types = std::vector<std::string>;

class CommandsTest : public testing::PanelHostTest {
 protected:
  // The web view and the tray entries that the tests inspect exist only once the panel and the
  // status item are built. No "ready" is posted here, so a test starts with the channel still
  // closed.
  CommandsTest() {
    app->panel.build();
    app->buildStatusItem();
  }
  void post(const Json& command) { web().post(command); }
  // The stored document is read off the main loop; "init" follows.
  void postReady() {
    post({{"cmd", "ready"}});
    platform.clock.drain();
  }
  // Clearing the scripts drops "init", so that a test can compare the whole list of delivered
  // messages with what its own commands caused.
  void makeReady() {
    postReady();
    web().scripts.clear();
  }
  Types delivered() { return web().deliveredTypes(); }
  // An absent file gives an empty optional, which differs from a file holding an empty string; the
  // tests rely on this to show that nothing was written yet.
  std::optional<std::string> fileText(const fs::path& path) { return readWholeFile(path); }
};

// A command counts only if the body is an object whose "cmd" is a string that matches exactly:
// case and a trailing space matter, and there is no fallback to another key such as "command".
TEST_F(CommandsTest, MalformedCommandsAreIgnored) {
  const Json bodies[] = {42,
                         "ready",
                         Json::array({"cmd", "ready"}),
                         Json::object(),
                         nullptr,
                         {{"cmd", 5}},
                         {{"cmd", nullptr}},
                         {{"cmd", "Ready"}},
                         {{"cmd", "QUIT"}},
                         {{"cmd", "quit "}},
                         {{"cmd", "unknown"}},
                         {{"command", "quit"}}};
  for (const Json& body : bodies) post(body);
  // The near misses are built from "ready" and "quit", so a looser match would show up as an open
  // channel or an ended program rather than pass unnoticed.
  EXPECT_FALSE(app->channel.ready());
  EXPECT_FALSE(platform.app.terminated);
  EXPECT_TRUE(web().scripts.empty());
}

// The whole message is compared, not single keys, so a key that is added, dropped or renamed fails
// here. The page depends on this shape.
TEST_F(CommandsTest, ReadyAnswersWithTheWholeInitMessage) {
  testing::writeFile(app->paths.state(), std::string(R"({"clips":[1]})"));
  // The first language decides: "ar" ahead of "en-US" gives the locale "ar".
  platform.work.languages = {"ar", "en-US"};
  // The third field decides whether a program is listed: "dock" has false and is left out of
  // "apps". The rest come out sorted by name, Browser before Terminal, not in the order given
  // here.
  platform.work.running = {{"Terminal", 1, true}, {"Browser", 2, true}, {"dock", 3, false}};
  // With only "en-US" supported, recognition as such is still offered ("ocr" true) while "ocrAr"
  // is false.
  platform.ocr.supported = std::vector<std::string>{"en-US"};
  // This shows up as "ax" false; "paste" and "autoPaste" stay true, as they do not depend on it.
  platform.in.trusted = false;
  postReady();

  const Json expected{
      {"type", "init"},
      {"platform", "linux"},
      {"version", QUILLMAR_VERSION},
      {"mod", "Ctrl"},
      {"imgBase", "quillmar://img/"},
      {"ax", false},
      {"locale", "ar"},
      {"caps",
       {{"paste", true},
        {"hotkey", true},
        {"menu", true},
        {"login", true},
        {"ignore", true},
        {"ocr", true},
        {"drag", true},
        {"files", true},
        {"concealed", true},
        {"position", true},
        {"images", true},
        {"quit", true},
        {"shots", true},
        {"autoPaste", true},
        {"ocrAr", false},
        {"desktopShortcuts", false},
        {"notes", Json::array()}}},
      {"shortcuts",
       {{{"id", "shift-cmd-v"}, {"label", "Shift+Super+V"}, {"next", false}},
        {{"id", "opt-cmd-v"}, {"label", "Alt+Super+V"}, {"next", true}},
        {{"id", "ctrl-cmd-v"}, {"label", "Ctrl+Super+V"}, {"next", false}},
        {{"id", "ctrl-opt-v"}, {"label", "Ctrl+Alt+V"}, {"next", false}},
        {{"id", "shift-opt-v"}, {"label", "Shift+Alt+V"}, {"next", false}},
        {{"id", "shift-cmd-c"}, {"label", "Shift+Super+C"}, {"next", false}}}},
      {"apps", {"Browser", "Terminal"}},
      {"state", R"({"clips":[1]})"},
      {"backup", ""},  // the good state became the backup: the same text is not sent twice
  };
  // An assertion, because the next line indexes the list and must not run on an empty one.
  ASSERT_EQ(web().delivered().size(), 1u);
  EXPECT_EQ(web().delivered()[0], expected);
  EXPECT_TRUE(app->channel.ready());

  // A backup that differs from the state (this one was damaged and set aside) is sent.
  testing::writeFile(app->paths.state(), std::string("{damaged"));
  // The page asks a second time without a new panel. The document is read afresh from disk, so the
  // damage done since the first answer is noticed now.
  postReady();
  // The scripts were not cleared, so the new "init" is the last message and the first one still
  // stands before it.
  EXPECT_EQ(web().delivered().back()["state"], "");
  EXPECT_EQ(web().delivered().back()["backup"], R"({"clips":[1]})");
}

// An empty language list must not leave the page without a locale. "ara" is a second spelling that
// has to count as Arabic recognition, and a missing state file is sent as an empty string.
TEST_F(CommandsTest, InitFallsBackToEnglishAndReportsArabicRecognition) {
  platform.work.languages = {};
  platform.ocr.supported = std::vector<std::string>{"en-US", "ara"};
  postReady();
  // at() throws if nothing was delivered, which fails the test instead of reading past the end.
  const Json init = web().delivered().at(0);
  EXPECT_EQ(init["locale"], "en");
  EXPECT_EQ(init["caps"]["ocrAr"], true);
  EXPECT_EQ(init["state"], "");
}

TEST_F(CommandsTest, ADesktopsOwnAssignmentReplacesTheShortcutsLabel) {
  // The assignment is looked up by key and modifiers together. It matches the first row (V with
  // Shift and Super) and so replaces that label alone; the second row uses the same key with other
  // modifiers and keeps its computed label.
  platform.keys.assigned[{kKeyV, kModShift | kModSuper}] = "Super+Shift+V (desktop)";
  postReady();
  const Json rows = web().delivered().at(0)["shortcuts"];
  EXPECT_EQ(rows[0]["label"], "Super+Shift+V (desktop)");
  EXPECT_EQ(rows[1]["label"], "Alt+Super+V");
}

// The two flags are separate: without simulated typing the program can still put the clip on the
// clipboard ("paste"), but the keystroke is left to the user ("autoPaste" false).
TEST_F(CommandsTest, InitSaysWhenPasteLeavesThePasteKeyToTheUser) {
  platform.in.typing = false;
  postReady();
  const Json init = web().delivered().at(0);
  EXPECT_EQ(init["caps"]["autoPaste"], false);
  EXPECT_EQ(init["caps"]["paste"], true);
}

TEST_F(CommandsTest, InitSaysWhatTheSessionOffersInsteadAndCannotDo) {
  platform.desktop.offered = true;
  platform.notes = {"pasteIndicator", "x11SourcesOnly"};
  postReady();
  const Json caps = web().delivered().at(0)["caps"];
  EXPECT_EQ(caps["desktopShortcuts"], true);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(caps["notes"], (Json{"pasteIndicator", "x11SourcesOnly"}));
}

// Three things wait for the page here: two queued messages and a board file opened too early. The
// order matters because the page can handle the others only after "init" has given it its
// document.
TEST_F(CommandsTest, ReadyDeliversInitThenTheQueueThenDeferredBoards) {
  app->channel.emit({{"type", "next"}});
  app->channel.emit({{"type", "clip"}, {"t", "a"}});
  // The file does not exist, yet a "board" message is still expected: the page hears about a
  // failed opening too. Until "ready" the path is held in openOnReady.
  app->openFiles({(folder.path() / "missing.quillmar").string()});
  platform.clock.drain();
  postReady();
  platform.clock.drain();  // the board is read off the main loop
  EXPECT_EQ(delivered(), (Types{"init", "next", "clip", "board"}));
  EXPECT_TRUE(app->openOnReady.empty());
  EXPECT_TRUE(app->channel.pending().empty());

  web().scripts.clear();
  post({{"cmd", "save"}, {"data", "[2]"}});
  postReady();  // a reloaded page gets the document as stored now
  // The queue and the deferred boards were used up by the first answer, so a reload gets "init"
  // alone and no clip is delivered twice.
  EXPECT_EQ(delivered(), Types{"init"});
  EXPECT_EQ(web().delivered()[0]["state"], "[2]");
}

// The stored document is read off the main loop after the saves handed over before "ready";
// what is emitted meanwhile waits behind "init", and only the last "ready" of a page still up is
// answered.
TEST_F(CommandsTest, InitComesOnceReadAfterEarlierSavesAndAheadOfWhatWaited) {
  post({{"cmd", "save"}, {"data", "[1]"}});
  app->channel.emit({{"type", "clip"}, {"t", "before"}});
  post({{"cmd", "ready"}});
  app->channel.emit({{"type", "clip"}, {"t", "during"}});
  // The second request replaces the first, whose answer would belong to a page that is gone. One
  // "init" comes out of two "ready" commands.
  post({{"cmd", "ready"}});  // the page reloaded while its document was being read
  app->channel.emit({{"type", "clip"}, {"t", "later"}});
  EXPECT_TRUE(delivered().empty()) << "nothing before \"init\"";
  platform.clock.drain();
  EXPECT_EQ(delivered(), (Types{"init", "clip", "clip", "clip"}));
  // The save was posted before "ready" but not yet on disk at that time. The read has to come
  // after the pending write, or the page would start from an older document and later save over
  // the newer one.
  EXPECT_EQ(web().delivered()[0]["state"], "[1]");
  // Messages keep the order in which they were emitted, whether that was before the first "ready",
  // between the two or after the second.
  EXPECT_EQ(web().delivered()[1]["t"], "before");
  EXPECT_EQ(web().delivered()[3]["t"], "later");
}

// A stored document too large to travel inside "init" is left for the page to fetch, once, and
// only by the page it was read for.
TEST_F(CommandsTest, ALargeDocumentIsFetchedOnceInsteadOfCarriedInInit) {
  // The JSON around the filler adds 14 characters, so the text is just longer than kLargestInline.
  const std::string large =
      R"({"clips":[")" + std::string(PageDocuments::kLargestInline, 'x') + R"("]})";
  testing::writeFile(app->paths.state(), large);
  // Stands in for the page's own request: it calls the scheme handler with the address, host and
  // path, and turns a refused request into an empty optional.
  const auto fetch = [&]() -> std::optional<std::string> {
    const auto answer = web().config.schemeHandler({"quillmar://doc/state", "doc", "/state"});
    if (!answer.ok) return std::nullopt;
    // Without it the page, at host "app", may not read the answer.
    EXPECT_THAT(answer.headers, ::testing::Contains(std::pair<std::string, std::string>(
                                    "Access-Control-Allow-Origin", "quillmar://app")));
    return std::string(answer.body.begin(), answer.body.end());
  };
  postReady();
  const Json init = web().delivered().at(0);
  // The key is absent rather than empty: an empty "state" means that nothing is stored, so the
  // page would otherwise take a large document for a missing one.
  EXPECT_FALSE(init.contains("state"));
  EXPECT_EQ(init["documents"], Json({{"state", "quillmar://doc/state"}}));
  // The good state has just become the backup, so it is the same text and is not offered again,
  // either in the message or by address; the request for "/backup" below is refused.
  EXPECT_EQ(init["backup"], "");
  EXPECT_LT(web().scripts.at(0).size(), 2000u) << "the document stays out of the script";
  EXPECT_EQ(fetch(), large);
  // The text is handed over, not kept, so a second request finds nothing.
  EXPECT_EQ(fetch(), std::nullopt) << "given out once";
  EXPECT_EQ(web().config.schemeHandler({"quillmar://doc/backup", "doc", "/backup"}).ok, false);

  // The page reloads before fetching: the next one gets its own.
  postReady();
  // Losing the page drops the document held for it. A later page has to post its own "ready" and
  // does not receive a text read for its predecessor.
  app->panel.contentProcessTerminated();
  EXPECT_EQ(fetch(), std::nullopt);
}

// The page goes away between the request and the end of the read. The finished read must not open
// the channel, or the waiting clip would be sent to a page that cannot receive it; it stays queued
// for the next "ready".
TEST_F(CommandsTest, AReadyWhosePageWentAwayIsNotAnswered) {
  post({{"cmd", "ready"}});
  app->panel.contentProcessTerminated();
  app->channel.emit({{"type", "clip"}, {"t", "a"}});
  platform.clock.drain();
  EXPECT_TRUE(delivered().empty());
  EXPECT_FALSE(app->channel.ready());
  EXPECT_EQ(app->channel.pending().size(), 1u);
}

TEST_F(CommandsTest, QuitWhileTheDocumentIsReadKeepsTheQueueAndWritesTheLastSave) {
  post({{"cmd", "ready"}});
  post({{"cmd", "save"}, {"data", "[3]"}});
  app->channel.emit({{"type", "clip"}, {"t", "a"}});
  // Ending the work writes the outstanding save at once but leaves "ready" unanswered. The drain
  // that follows shows that the read still under way does not deliver "init" or empty the queue
  // afterwards.
  app->finishWork();
  platform.clock.drain();
  EXPECT_TRUE(delivered().empty());
  EXPECT_EQ(app->channel.pending().size(), 1u);
  EXPECT_EQ(fileText(app->paths.state()), "[3]");
}

TEST_F(CommandsTest, SelfCheckStartsFromAnEmptyDocumentWithoutPasting) {
  // The observer has to be in place before "ready", since it changes how that command is answered:
  // state and backup are sent empty and pasting is switched off.
  app->observer = std::make_unique<SelfTest>(*app);
  testing::writeFile(app->paths.state(), std::string("damaged"));
  postReady();
  const Json init = web().delivered().at(0);
  EXPECT_EQ(init["state"], "");
  EXPECT_EQ(init["backup"], "");
  EXPECT_EQ(init["caps"]["paste"], false);
  // The stored document was not looked at: a damaged one would have been set aside.
  EXPECT_EQ(fileText(app->paths.state()), "damaged");
  EXPECT_FALSE(platform.app.exitStatus);
}

// The document is a text that the program stores as it came. An object is not serialised on the
// page's behalf, and a missing "data" does not empty the file: both leave the last good document
// in place.
TEST_F(CommandsTest, SaveWritesOnlyAStringDocument) {
  post({{"cmd", "save"}, {"data", R"({"a":1})"}});
  platform.clock.drain();
  EXPECT_EQ(fileText(app->paths.state()), R"({"a":1})");
  for (const Json& command : {Json{{"cmd", "save"}}, Json{{"cmd", "save"}, {"data", {{"a", 2}}}}}) {
    post(command);
    platform.clock.drain();
    EXPECT_EQ(fileText(app->paths.state()), R"({"a":1})") << command;
  }
}

TEST_F(CommandsTest, SavesAreWrittenOffTheLoopTheLatestWinsAndTheLastIsWrittenAtTheEnd) {
  post({{"cmd", "save"}, {"data", "[1]"}});
  // The optional is empty because the file does not exist yet; the command only hands the text
  // over.
  EXPECT_FALSE(fileText(app->paths.state())) << "not on the main loop";
  // Three saves are outstanding at the drain. What counts is that the file ends with "[3]": an
  // older text written last would undo the user's latest change.
  post({{"cmd", "save"}, {"data", "[2]"}});
  post({{"cmd", "save"}, {"data", "[3]"}});
  platform.clock.drain();
  EXPECT_EQ(fileText(app->paths.state()), "[3]");

  post({{"cmd", "save"}, {"data", "[4]"}});
  // There is no drain after this save, so finishWork() itself has to write what is waiting before
  // it returns.
  app->finishWork();  // the program ends before the worker ran
  EXPECT_EQ(fileText(app->paths.state()), "[4]");
}

// One settings record carries the complete set of choices. The second record below names a single
// key, and whatever it leaves out goes back to its default instead of keeping the value from the
// first.
TEST_F(CommandsTest, SettingsAreStoredWholeAndTakeEffectInOrder) {
  makeReady();
  post({{"cmd", "settings"},
        {"shortcut", "ctrl-opt-v"},
        {"nextShortcut", "opt-cmd-v"},
        {"ignored", {"Vault", "Notes"}},
        {"startAtLogin", true},
        {"shots", true},
        {"theme", "dark"},
        {"lang", "ar"}});
  // One report covers both slots and is sent after both have been set.
  EXPECT_EQ(web().delivered(),
            (std::vector<Json>{{{"type", "hotkeys"}, {"open", true}, {"next", true}}}));
  EXPECT_EQ(app->watcher.ignored(), (std::set<std::string>{"Notes", "Vault"}));
  EXPECT_EQ(platform.keys.registered.size(), 2u);
  EXPECT_TRUE(platform.login.enabled);
  EXPECT_EQ(platform.shots.starts, 1);
  EXPECT_EQ(panel().appearance, Appearance::Dark);
  EXPECT_EQ(platform.status->direction, LayoutDirection::RightToLeft);
  EXPECT_EQ(platform.status->entries.at(2).acceleratorKey, "v");  // the open item

  web().scripts.clear();
  // "ctrl-opt-v" moves from the open slot to the next slot within one record. This works only
  // because the open slot is released first: a combination held by the other slot is refused.
  post({{"cmd", "settings"},
        {"nextShortcut", "ctrl-opt-v"}});  // now taken by nothing, then by slot 2
  EXPECT_EQ(app->settings, (Json{{"cmd", "settings"}, {"nextShortcut", "ctrl-opt-v"}}));
  // "open" is true although nothing is registered for it: the flag is false only for a shortcut
  // that was wanted and refused, and an empty slot wants none.
  EXPECT_EQ(web().delivered(),
            (std::vector<Json>{{{"type", "hotkeys"}, {"open", true}, {"next", true}}}));
  EXPECT_FALSE(platform.keys.registered.contains(kOpenSlot));
  EXPECT_TRUE(app->watcher.ignored().empty());
  EXPECT_FALSE(platform.login.enabled);
  EXPECT_EQ(platform.shots.stops, 1);
  EXPECT_EQ(panel().appearance, Appearance::System);
  EXPECT_EQ(platform.status->entries.at(2).acceleratorKey, "");
}

TEST_F(CommandsTest, ARefusedShortcutIsReportedFalse) {
  makeReady();
  // Both slots ask for the same combination. The open slot is set first and gets it, so it is the
  // next slot that is refused.
  post({{"cmd", "settings"}, {"shortcut", "shift-cmd-c"}, {"nextShortcut", "shift-cmd-c"}});
  EXPECT_EQ(web().delivered(),
            (std::vector<Json>{{{"type", "hotkeys"}, {"open", true}, {"next", false}}}));
}

// Another program held the combination at start and lets go later: the next settings record or
// the next opening of the tray menu takes it.
TEST_F(CommandsTest, ARefusedShortcutIsTriedAgainOnSettingsAndOnOpeningTheMenu) {
  makeReady();
  app->buildStatusItem();
  const Json settings{{"cmd", "settings"}, {"shortcut", "shift-cmd-v"}};
  const std::pair<std::uint32_t, std::uint32_t> held{kKeyV, kModSuper | kModShift};
  // "next" is true in both messages because the record names no second shortcut, and an empty slot
  // counts as on.
  const Json refused{{"type", "hotkeys"}, {"open", false}, {"next", true}};
  const Json granted{{"type", "hotkeys"}, {"open", true}, {"next", true}};
  for (const bool byMenu : {false, true}) {
    // The first round ends with the shortcut granted. Releasing it here makes the second round
    // start from a refusal again, so that the menu is tested on its own.
    app->hotKeys.set(kOpenSlot, "");
    platform.keys.takenElsewhere.insert(held);
    web().scripts.clear();
    post(settings);
    // Opening the menu tries again and fails again. The page already knows, so there must be
    // exactly one message and not a second one saying the same.
    platform.status->open();  // still held: nothing to report
    EXPECT_EQ(web().delivered(), std::vector<Json>{refused});

    platform.keys.takenElsewhere.clear();
    web().scripts.clear();
    if (byMenu) {
      platform.status->open();
    } else {
      post(settings);
    }
    EXPECT_EQ(web().delivered(), std::vector<Json>{granted}) << (byMenu ? "menu" : "settings");
    EXPECT_TRUE(platform.keys.registered.contains(kOpenSlot));
  }
}

// Where the desktop's own settings must hold the shortcuts, nothing is written until the user
// agrees; they follow the program's choice, and "off" takes them out.
TEST_F(CommandsTest, DesktopShortcutsAreWrittenOnlyOnceAgreedAndFollowTheSettings) {
  using Entry = fake::FakeDesktopShortcuts::Entry;
  platform.desktop.offered = true;
  makeReady();
  const Json base{{"cmd", "settings"}, {"shortcut", "shift-cmd-v"}, {"nextShortcut", "opt-cmd-v"}};
  const auto hotkeys = [](bool desktop) {
    return Json{{"type", "hotkeys"}, {"open", true}, {"next", true}, {"desktop", desktop}};
  };
  // One settings record with what the desktop should hold afterwards and what the page should be
  // told.
  struct Step {
    const char* choice;
    const char* shortcut;
    bool writable;
    std::map<std::uint32_t, Entry> entries;
    std::optional<Json> reported;
  };
  const Entry next{kKeyV, kModSuper | kModAlt, "--next"};
  // "ask" writes nothing and its report has no "desktop" key at all. "on" writes one entry for
  // each shortcut in use, so an empty shortcut leaves only the "--next" entry. "off" removes them,
  // and "on" with settings that cannot be written reports "desktop" false.
  const std::vector<Step> steps{
      {"ask", "shift-cmd-v", true, {}, Json{{"type", "hotkeys"}, {"open", true}, {"next", true}}},
      {"on",
       "shift-cmd-v",
       true,
       {{kOpenSlot, {kKeyV, kModSuper | kModShift, "--toggle"}}, {kNextSlot, next}},
       hotkeys(true)},
      {"on",
       "shift-cmd-c",
       true,
       {{kOpenSlot, {kKeyC, kModSuper | kModShift, "--toggle"}}, {kNextSlot, next}},
       hotkeys(true)},
      {"on", "", true, {{kNextSlot, next}}, hotkeys(true)},
      {"off", "shift-cmd-v", true, {}, hotkeys(false)},
      {"on", "shift-cmd-v", false, {}, hotkeys(false)},
  };
  // The steps share one program and depend on their order: a changed key must replace the entry of
  // the step before, and "off" shows a removal only because entries were there.
  for (const auto& step : steps) {
    Json settings = base;
    settings["desktopShortcuts"] = step.choice;
    settings["shortcut"] = step.shortcut;
    platform.desktop.writable = step.writable;
    web().scripts.clear();
    post(settings);
    EXPECT_EQ(platform.desktop.entries, step.entries) << step.choice << " " << step.shortcut;
    EXPECT_EQ(web().delivered().at(0), step.reported) << step.choice;
  }
}

// A value of the wrong type behaves like a missing key, so one bad field cannot stop the rest of
// the record from being applied.
TEST_F(CommandsTest, SettingsOfTheWrongTypeCountAsAbsent) {
  struct Case {
    Json ignored;
    Json theme;
    std::set<std::string> ignoredApps;
    Appearance appearance;
  };
  // A list counts only if every element is a string: "Vault" with 3 gives no ignored programs, not
  // just "Vault". Theme names match exactly, so "Dark" falls back to System. As the first row sets
  // real values, the second also shows that they are taken back.
  const Case cases[] = {
      {Json::array({"Vault"}), "light", {"Vault"}, Appearance::Light},
      {Json::array({"Vault", 3}), "Dark", {}, Appearance::System},
      {"Vault", 1, {}, Appearance::System},
      {Json::object(), Json::array({"dark"}), {}, Appearance::System},
  };
  for (const auto& c : cases) {
    post({{"cmd", "settings"},
          {"ignored", c.ignored},
          {"theme", c.theme},
          {"shortcut", 3},
          {"startAtLogin", "yes"},
          {"shots", 1}});
    EXPECT_EQ(app->watcher.ignored(), c.ignoredApps) << c.ignored;
    EXPECT_EQ(panel().appearance, c.appearance) << c.theme;
    EXPECT_TRUE(platform.keys.registered.empty());
    // No change is made, not even a switch to "off", since starting at login was off already.
    EXPECT_EQ(platform.login.changes, 0);
    EXPECT_EQ(platform.shots.starts, 0);
  }
}

TEST_F(CommandsTest, OpenFollowsOnlyWebMailAndPhoneLinks) {
  struct Case {
    Json url;
    bool opened;
  };
  // The scheme is compared as a whole and without regard to case: "HTTP" passes, while "httpx"
  // does not pass for beginning with "http". An address without a scheme is refused, and so is one
  // with a space or line break anywhere, even at its end.
  const Case cases[] = {
      {"https://example.com/a?b=c", true},
      {"HTTP://EXAMPLE.COM", true},
      {"HtTpS://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+15551234", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"httpx://example.com", false},
      {"example.com", false},
      {"//example.com", false},
      {":http", false},
      {"https ://example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"", false},
      {42, false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    platform.work.opened.clear();
    // An opened link hides the panel, so it has to be shown again for each row or the next check
    // would see the state left by the last one.
    panel().present();
    post({{"cmd", "open"}, {"url", c.url}});
    // The address is passed on as written, with its capitals. The conversion to a string runs only
    // for rows that open, so the number and null rows do not throw here.
    EXPECT_EQ(platform.work.opened, c.opened ? Types{c.url.get<std::string>()} : Types{}) << c.url;
    EXPECT_EQ(panel().visible, !c.opened) << c.url;
  }
}

// Hiding is the default, and only the boolean false turns it off; the string "false" and the
// number 0 do not count as false.
TEST_F(CommandsTest, OpenLeavesThePanelOnlyWhenHideOnBlurIsExactlyFalse) {
  const std::pair<Json, bool> cases[] = {
      {false, true}, {true, false}, {"false", false}, {0, false}};
  for (const auto& [hideOnBlur, stays] : cases) {
    post({{"cmd", "settings"}, {"hideOnBlur", hideOnBlur}});
    panel().present();
    post({{"cmd", "open"}, {"url", "https://example.com"}});
    EXPECT_EQ(panel().visible, stays) << hideOnBlur;
  }
}

TEST_F(CommandsTest, ForgetDeletesOnlyPlainNamesInTheImagesFolder) {
  testing::writeFile(app->paths.images() / "a.png", std::string("png"));
  testing::writeFile(app->paths.images() / "sub" / "b.png", std::string("png"));
  testing::writeFile(app->paths.state(), std::string("[1]"));
  // Covers climbing out, a subfolder, the folder itself and its parent, and a complete path. The
  // last matters because joining a folder with an absolute path yields that absolute path, which
  // here would be the state file. A number or a file that is already gone is passed over quietly.
  for (const Json& name :
       {Json("../state.json"), Json("sub/b.png"), Json(""), Json("."), Json(".."),
        Json(app->paths.state().string()), Json(7), Json("gone.png")}) {
    post({{"cmd", "forget"}, {"f", name}});
  }
  EXPECT_TRUE(fs::exists(app->paths.state()));
  EXPECT_TRUE(fs::exists(app->paths.images() / "sub" / "b.png"));
  EXPECT_TRUE(fs::exists(app->paths.images() / "a.png"));
  // The plain name is tried last, so the checks above cannot pass merely because deletion does
  // nothing at all.
  post({{"cmd", "forget"}, {"f", "a.png"}});
  EXPECT_FALSE(fs::exists(app->paths.images() / "a.png"));
}

TEST_F(CommandsTest, LogKeepsTheFirstTwoThousandCharacters) {
  std::string accented;
  for (int i = 0; i < 2500; ++i) accented += "e\u0301";  // one character, two code points
  post({{"cmd", "log"}, {"text", accented}});
  // Text of the wrong type and missing text leave no entry, so four commands give two messages.
  post({{"cmd", "log"}, {"text", 12}});
  post({{"cmd", "log"}});
  post({{"cmd", "log"}, {"text", "short"}});
  const auto messages = logMessages();
  ASSERT_EQ(messages.size(), 2u);
  // In UTF-8 each of these characters takes three bytes, so the cut is expected at 6000 of 7500
  // bytes. Counting bytes or code points would cut earlier, and possibly between a letter and its
  // accent.
  EXPECT_EQ(messages[0], accented.substr(0, 2000 * std::string("e\u0301").size()));
  EXPECT_EQ(messages[1], "short");
}

TEST_F(CommandsTest, OcrReadsItsKeysByType) {
  makeReady();
  // Pairs a command with the fields expected in its reply. Only a whole number is taken as the id,
  // so "7" and 2.5 both become 0, and only the boolean true sets "ask".
  const std::pair<Json, Json> cases[] = {
      {{{"cmd", "ocr"}, {"f", "x.png"}, {"id", 7}, {"ask", true}}, {{"id", 7}, {"ask", true}}},
      {{{"cmd", "ocr"}, {"f", "x.png"}, {"id", "7"}, {"ask", "yes"}}, {{"id", 0}, {"ask", false}}},
      {{{"cmd", "ocr"}, {"f", "x.png"}, {"id", 2.5}}, {{"id", 0}, {"ask", false}}},
  };
  for (const auto& [command, reply] : cases) {
    web().scripts.clear();
    post(command);
    platform.clock.drain();
    // No image was stored under this name, and a reply comes all the same, so a page waiting for
    // its id is not left hanging.
    ASSERT_EQ(delivered(), Types{"ocr"}) << command;
    EXPECT_EQ(web().delivered()[0]["id"], reply["id"]) << command;
    EXPECT_EQ(web().delivered()[0]["ask"], reply["ask"]) << command;
  }
  web().scripts.clear();
  // Without a usable file name there is nothing to answer, and no reply is sent even though the id
  // is valid.
  post({{"cmd", "ocr"}, {"f", 3}, {"id", 1}});
  platform.clock.drain();
  EXPECT_TRUE(web().scripts.empty());
}

TEST_F(CommandsTest, SmallSystemActions) {
  makeReady();
  post({{"cmd", "beep"}});
  EXPECT_EQ(platform.work.beeps, 1);
  post({{"cmd", "notify"}, {"text", "hi"}});
  post({{"cmd", "selftest"}, {"ok", true}});  // not in self-check mode
  EXPECT_TRUE(web().scripts.empty());
  post({{"cmd", "quit"}});
  EXPECT_TRUE(platform.app.terminated);
  EXPECT_TRUE(web().scripts.empty());  // the page's flush is not called
}

TEST_F(CommandsTest, ClipboardAndPanelCommandsReachTheirOperations) {
  makeReady();
  platform.work.frontmost = RunningApp{"Editor", 77, true};
  post({{"cmd", "copy"}, {"t", "copied"}});
  EXPECT_EQ(platform.board.text(), "copied");
  // The name points outside the images folder, so nothing is copied, and the page is told instead
  // of being left to assume success.
  post({{"cmd", "copy"}, {"img", "../state.json"}});
  EXPECT_EQ(delivered(), Types{"copyFailed"});

  panel().present();
  post({{"cmd", "paste"}, {"t", "pasted"}, {"stay", true}});
  // The keystroke follows a short delay, so the clock has to move before it can be counted. "stay"
  // keeps the panel open, which is why hiding it is then a separate command.
  platform.clock.advance(0.05);
  EXPECT_EQ(platform.in.keystrokes, 1);
  EXPECT_TRUE(panel().visible);
  post({{"cmd", "hide"}});
  EXPECT_FALSE(panel().visible);

  const Json menu{{"cmd", "menu"}, {"items", {{{"title", "copied"}, {"id", 4}}}}};
  post(menu);
  // The whole command is kept, not just its items, and the entry built from it carries the item's
  // id as its tag.
  EXPECT_EQ(app->menuData, menu);
  EXPECT_EQ(platform.status->entries.at(1).tag, 4);
}

// No "ready" is posted in this test: these commands do their work without an open channel.
TEST_F(CommandsTest, CommandsForOtherSubsystemsReachTheirOperations) {
  post({{"cmd", "screenshots"}, {"on", true}});
  EXPECT_EQ(platform.shots.starts, 1);
  // Anything but the boolean true counts as off, so "yes" stops the watching that the command
  // before started.
  post({{"cmd", "screenshots"}, {"on", "yes"}});
  EXPECT_EQ(platform.shots.stops, 1);

  platform.in.trusted = false;
  post({{"cmd", "askPermission"}});
  EXPECT_EQ(platform.in.permissionRequests, 1);

  platform.display.event = MouseEvent{MouseEventType::LeftMouseDown, {10, 20}};
  post({{"cmd", "dragWindow"}});
  EXPECT_EQ(panel().windowDrags.size(), 1u);
  testing::writeFile(app->paths.images() / "a.png", fake::fakeImage("\x89PNG", 20, 10));
  // A missing or numeric name starts no drag even though a mouse press is at hand and an image is
  // stored; the valid name below then shows that those conditions were met.
  post({{"cmd", "dragImage"}});
  post({{"cmd", "dragImage"}, {"f", 1}});
  EXPECT_TRUE(web().drags.empty());
  post({{"cmd", "dragImage"}, {"f", "a.png"}});
  EXPECT_EQ(web().drags.size(), 1u);

  post({{"cmd", "exportBoard"}, {"data", {{"clips", Json::array()}}}, {"file", "Mine.quillmar"}});
  platform.clock.drain();
  EXPECT_EQ(platform.files.suggestedName, "Mine.quillmar");
  // Ends the save dialog without a path, so that the pending dialog checked below can only be the
  // one that "importBoard" opened. That one suggests no name.
  platform.files.finish(std::nullopt);
  platform.clock.drain();
  post({{"cmd", "importBoard"}});
  EXPECT_TRUE(platform.files.pending);
  EXPECT_FALSE(platform.files.suggestedName);
}

}  // namespace
}  // namespace quillmar
