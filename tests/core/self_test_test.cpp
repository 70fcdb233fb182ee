/*
 * Drives self-check runs from the command line to the exit status and the result file, with a
 * scripted page in place of a real one. launch() starts the app on the test's data folder, and
 * playPage() then sends the page's side of the run in the order and at the times the run waits
 * for. A completed run writes its findings as JSON and exits with 0 or 1. The waits of 0.5, 1.2
 * and 0.8 seconds and the limit of 40 are measured on the fake clock. Launches within a test share
 * the data folder, so what one leaves there affects the next unless it is removed.
 */
#include "core/selfcheck/self_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/storage/files.h"
#include "fake/fake_platform.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// Text direction and home label joined by a bar, the form that the last expression of the language
// script returns.
const std::string kArabicHome = "rtl|الرئيسية";

// How the scripted page answers a run.
struct PageAnswers {
  Json menu = Json{{"cmd", "menu"}, {"items", Json::array({"a", "b", "c", "d"})}};
  int cards = 5;
  // An empty optional means that the script finished without a value.
  std::optional<Json> language = Json(kArabicHome);
};

class SelfTestRun : public ::testing::Test {
 protected:
  // The fake text reader returns exactly the text that the run draws, so the recognition check
  // passes by default.
  SelfTestRun() { platform.ocr.observations = {"Hello Quillmar 2026"}; }

  fs::path data() const { return folder.path() / "data"; }

  // Starts the program as the desktop would, on the data folder of the test.
  void launch() {
    // A second launch replaces the app but keeps the fake platform and the folder, as when the
    // program is started again on the same machine.
    app = std::make_shared<App>(platform);
    // The paths must be set before started(), which already looks into the data folder and may
    // refuse it.
    app->paths = Paths(data(), folder.path() / "web");
    app->started(parseCommandLine(arguments));
  }

  fake::FakeWebView& web() { return platform.panel->web; }
  void post(const Json& command) { web().post(command); }

  // The clips of the run, as delivered to the page.
  std::vector<Json> clips() {
    std::vector<Json> clips;
    for (const auto& message : web().delivered()) {
      if (message.value("type", "") == "clip") clips.push_back(message);
    }
    return clips;
  }

  // The page reacts as a good page does: it saves every clip but the private one, builds its
  // menu, answers the inspection and the language switch.
  void playPage(const PageAnswers& answers = {}) {
    post({{"cmd", "ready"}});
    // The samples reach the page half a second after it reports ready, so there are no clips to
    // save before this.
    platform.clock.advance(0.5);
    Json saved = Json::array();
    for (const auto& clip : clips()) {
      // The sample at 5 is the private one; leaving it out is what savedSkipsPrivate checks.
      if (clip["at"] != 5) saved.push_back(clip["t"]);
    }
    // The data field is a JSON document packed into a string, hence the dump().
    post({{"cmd", "save"}, {"data", Json{{"clips", saved}}.dump()}});
    post(answers.menu);
    // The run sends its inspection script 1.2 s after the samples; the selftest command below is
    // the page's answer to it.
    platform.clock.advance(1.2);
    post({{"cmd", "selftest"},
          {"cards", answers.cards},
          {"kinds", Json::array({"link", "colour", "phone", "text", "private"})},
          {"acts", Json::array({"Copy|Pin", "Copy"})},
          {"privateBlur", true},
          {"dir", "ltr"},
          {"font", "Montserrat"},
          {"fontOK", true}});
    // The selftest answer makes the run evaluate the language script; this hands back its result.
    web().complete(answers.language);
    // The verdict falls 0.8 s after the language answer, and the exit status is unset until then.
    platform.clock.advance(0.8);
  }

  // A missing file reads as JSON null, so it shows up as a failed comparison and not as a parse
  // error.
  Json resultFile() const { return Json::parse(readWholeFile(out).value_or("null")); }

  TempFolder folder;
  fs::path out = folder.path() / "result.json";
  std::vector<std::string> arguments{"quillmar", "--selftest", out.string()};
  fake::FakePlatform platform;
  std::shared_ptr<App> app;
};

TEST_F(SelfTestRun, AGoodPageAndNativeSidePassEverything) {
  launch();
  playPage();

  ASSERT_EQ(platform.app.exitStatus, 0);
  Json result = resultFile();
  EXPECT_EQ(result["ALL_PASS"], true);
  EXPECT_EQ(result["ocrEnglish"], true);
  EXPECT_EQ(result["ocrText"], "Hello Quillmar 2026");
  EXPECT_EQ(result["savedRepair"], true);
  EXPECT_EQ(result["ownLog"], true);
  EXPECT_EQ(result["cards"], 5);
  EXPECT_EQ(result["kinds"].size(), 5u);
  EXPECT_EQ(result["acts"], Json::array({"Copy|Pin", "Copy"}));
  // The page sends this as privateBlur and the font finding as fontOK; the result file uses other
  // names for both.
  EXPECT_EQ(result["privateBlurred"], true);
  EXPECT_EQ(result["fontLoaded"], true);
  EXPECT_EQ(result["arabic"], kArabicHome);
  EXPECT_EQ(result["savedHasClips"], true);
  EXPECT_EQ(result["savedSkipsPrivate"], true);
  EXPECT_EQ(result["menuItems"], 4);
  // The timeout key appears when the time limit ended the run. The page's dir and font answers are
  // received but not copied into the result.
  EXPECT_FALSE(result.contains("timeout"));
  EXPECT_FALSE(result.contains("dir"));
  EXPECT_FALSE(result.contains("font"));
  // Pretty-printed with sorted keys: "ALL_PASS" sorts first.
  EXPECT_TRUE(readWholeFile(out).value_or("").starts_with("{\n  \"ALL_PASS\": true,\n"));
}

TEST_F(SelfTestRun, FeedsFiveSamplesDrawsTheTestImageAndRunsTheScriptsAsWritten) {
  launch();
  post({{"cmd", "ready"}});
  // Stopping at 0.49 s and then adding 0.01 s pins the delay from both sides.
  platform.clock.advance(0.49);
  EXPECT_TRUE(clips().empty());
  platform.clock.advance(0.01);

  const auto samples = clips();
  ASSERT_EQ(samples.size(), 5u);
  // Holds the second to fifth samples; the first is a link and is checked by its prefix further
  // down. Sample i is therefore compared with texts[i - 1].
  const std::vector<std::string> texts{"#1565C0", "+971 2 444 0000", "مرحبا بكم في Quillmar",
                                       "4111 1111 1111 1111"};
  const std::vector<std::string> sources{"Safari", "Figma", "Contacts", "Notes", "Safari"};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The four fields are type, at, src and t.
    EXPECT_EQ(samples[i].size(), 4u) << samples[i];
    EXPECT_EQ(samples[i]["at"], i + 1);
    EXPECT_EQ(samples[i]["src"], sources[i]);
    if (i > 0) {
      EXPECT_EQ(samples[i]["t"], texts[i - 1]);
    }
  }
  EXPECT_TRUE(samples[0]["t"].get<std::string>().starts_with("https://"));

  ASSERT_EQ(platform.draw.drawn.size(), 1u);
  const TextDrawing& drawn = platform.draw.drawn[0];
  EXPECT_EQ(drawn.width, 640);
  EXPECT_EQ(drawn.height, 200);
  EXPECT_EQ(drawn.text, "Hello Quillmar 2026");
  EXPECT_EQ(drawn.fontSize, 48);
  EXPECT_EQ(drawn.origin, (Point{30, 80}));

  // The comparison includes spaces and line breaks, so a change to the inspection script has to be
  // repeated here.
  const std::string inspection =
      R"JS((() => { const cards = [...document.querySelectorAll('#grid .card')];
  const kinds = cards.map(c => c.querySelector('.kind')?.getAttribute('title'));
  const acts = cards.map(c => [...c.querySelectorAll('.act')].map(a => a.textContent).join('|'));
  window.webkit.messageHandlers.qm.postMessage({cmd:'selftest', cards: cards.length, kinds, acts,
    privateBlur: !!document.querySelector('.card .private'), dir: document.documentElement.dir,
    font: getComputedStyle(document.body).fontFamily, fontOK: document.fonts.check('16px "Montserrat Arabic"', 'مرحبا') });
})())JS";
  platform.clock.advance(1.19);
  EXPECT_NE(web().scripts.back(), inspection);
  platform.clock.advance(0.01);
  EXPECT_EQ(web().scripts.back(), inspection);
  // The inspection asks for no return value, because its answer comes back as a posted selftest
  // command. The language script below does wait for one.
  EXPECT_TRUE(web().completions.empty());

  // An answer without any findings still takes the run on to the language script.
  post({{"cmd", "selftest"}});
  ASSERT_EQ(web().completions.size(), 1u);
  EXPECT_EQ(web().completions.front().first,
            "document.querySelector('#nav-settings').click(); [...document.querySelectorAll('.lang "
            "button')].pop().click(); document.documentElement.dir + '|' + "
            "document.querySelector('#nav-home').textContent");
  web().complete(Json(kArabicHome));
  platform.clock.advance(0.79);
  EXPECT_FALSE(platform.app.exitStatus);
  platform.clock.advance(0.01);
  EXPECT_EQ(platform.app.exitStatus, 1);  // nothing was saved, no menu, no cards
}

TEST_F(SelfTestRun, TheTimeLimitEndsARunThatThePageNeverAnswers) {
  launch();
  post({{"cmd", "ready"}});
  // One hundredth of a second short of the 40 s limit, the run is still open.
  platform.clock.advance(39.99);
  EXPECT_FALSE(platform.app.exitStatus);
  platform.clock.advance(0.01);

  EXPECT_EQ(platform.app.exitStatus, 1);
  Json result = resultFile();
  EXPECT_EQ(result["timeout"], true);
  EXPECT_EQ(result["ALL_PASS"], false);
  EXPECT_EQ(result["ocrEnglish"], true);  // findings so far are kept
  // The page never sent its inspection answer, so the key is absent rather than zero.
  EXPECT_FALSE(result.contains("cards"));
}

TEST_F(SelfTestRun, TheResultPathIsWhateverFollowsTheSwitch) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The argument right after the first --selftest is taken as it stands, even when it looks like a
  // switch. With nothing after it, a default path is used.
  const std::vector<Case> cases{
      {{"quillmar", "--selftest", "/tmp/x.json"}, "/tmp/x.json"},
      {{"quillmar", "--selftest"}, "/tmp/quillmar-selftest.json"},
      {{"quillmar", "--selftest", "--show"}, "--show"},
      {{"quillmar", "--show", "--selftest", "a.json", "--selftest", "b.json"}, "a.json"},
  };
  for (const auto& c : cases) {
    arguments = c.args;
    launch();
    ASSERT_TRUE(app->selfTest);
    EXPECT_EQ(app->selfTest->out(), c.out);
  }
}

TEST_F(SelfTestRun, EachConditionOfTheVerdict) {
  struct Case {
    std::string name;
    PageAnswers answers;
    bool pass;
  };
  auto menuWith = [](Json items) { return Json{{"cmd", "menu"}, {"items", std::move(items)}}; };
  // Each case changes one answer and keeps the passing defaults for the others, so a failed
  // verdict can be put down to that answer. The menu entries are counted, not read: numbers pass
  // as well as strings. Text after the expected Arabic answer is accepted, but a different
  // direction is not.
  const std::vector<Case> cases{
      {"four menu entries", {.menu = menuWith(Json::array({1, 2, 3, 4}))}, true},
      {"three menu entries", {.menu = menuWith(Json::array({1, 2, 3}))}, false},
      {"menu without entries", {.menu = Json{{"cmd", "menu"}}}, false},
      {"menu entries not a list", {.menu = menuWith(Json{{"a", 1}})}, false},
      {"six cards", {.cards = 6}, false},
      {"Arabic answer with more text", {.language = Json(kArabicHome + " and more")}, true},
      {"left to right", {.language = Json("ltr|Home")}, false},
      {"no answer", {.language = std::nullopt}, false},
      {"answer not a string", {.language = Json(1)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous run leaves a damaged copy in the folder, which would fail the repair check of
    // the next one.
    fs::remove_all(data());
    // Otherwise the status of the previous case could be taken for this one's.
    platform.app.exitStatus.reset();
    launch();
    playPage(c.answers);
    EXPECT_EQ(platform.app.exitStatus, c.pass ? 0 : 1);
    EXPECT_EQ(resultFile()["ALL_PASS"], c.pass);
  }
}

TEST_F(SelfTestRun, AFolderThatAlreadyHoldsADamagedCopyFailsTheRepairCheck) {
  // A file of this name that was there before the run is enough to make savedRepair false, and
  // with it the whole verdict.
  writeFile(data() / "state.damaged-1700000000.json", "{");
  launch();
  playPage();

  EXPECT_EQ(resultFile()["savedRepair"], false);
  EXPECT_EQ(platform.app.exitStatus, 1);
}

TEST_F(SelfTestRun, RefusesAFolderHoldingSomeonesHistory) {
  struct Case {
    std::string name;
    std::string file;
  };
  // A backup without its state document counts as history too.
  const std::vector<Case> cases{{"a state document", "state.json"},
                                {"only a backup", "state.backup.json"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data());
    platform.app.exitStatus.reset();
    const std::string history = R"({"clips":[{"t":"my bank PIN"}]})";
    writeFile(data() / c.file, history);

    ::testing::internal::CaptureStderr();
    launch();
    const std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(platform.app.exitStatus, 1);
    // The message has to name the refused folder and show how to start on a temporary one.
    EXPECT_NE(said.find(data().string()), std::string::npos) << said;
    EXPECT_NE(said.find("QUILLMAR_DATA=$(mktemp -d)"), std::string::npos) << said;
    // Refusing must leave the history byte for byte as it was, and add no entry of its own to the
    // folder.
    EXPECT_EQ(readWholeFile(data() / c.file), history);
    EXPECT_FALSE(fs::exists(data() / ".selftest"));
    platform.clock.advance(60);  // no time limit was armed: no result file
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(SelfTestRun, AcceptsAFolderItLeftItselfUntilSomeoneUsesIt) {
  launch();
  playPage();
  ASSERT_EQ(platform.app.exitStatus, 0);

  platform.app.exitStatus.reset();
  // The folder now holds what the first run left, and nothing is cleared in between.
  launch();
  playPage();
  EXPECT_EQ(platform.app.exitStatus, 1);  // accepted; only the repair check sees the old copy
  EXPECT_EQ(resultFile()["savedRepair"], false);

  // The folder then serves as someone's history: a normal start saves over the document.
  writeFile(data() / "state.json", R"({"clips":[{"t":"mine"}]})");
  platform.app.exitStatus.reset();
  ::testing::internal::CaptureStderr();
  launch();
  ::testing::internal::GetCapturedStderr();
  // The status is 1 as in the second run, but for another reason: this launch ends at once,
  // without playPage(), and the unchanged document below shows that the folder was refused.
  EXPECT_EQ(platform.app.exitStatus, 1);
  EXPECT_EQ(readWholeFile(data() / "state.json"), R"({"clips":[{"t":"mine"}]})");
}

}  // namespace
}  // namespace quillmar
