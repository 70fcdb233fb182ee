/*
 * Checks what a clip record puts on the clipboard and how a paste goes on from there. write()
 * calls writeClipboard directly and waits for its callback, while copyClip and pasteClip are the
 * routes that tell the page about a failure. A paste writes the clip first, then hides the panel
 * unless the record says stay, and sends the keystroke once another application is in front or the
 * tries run out. The watcher is told of the program's own writes by change number, so that it does
 * not record them as new clips.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"

namespace quillmar {
namespace {

using fake::fakeImage;

class WriterTest : public testing::PanelHostTest {
 protected:
  WriterTest() {
    app->panel.build();
    pageReady();
    // An application other than the program itself is in front, so by default a paste need not
    // wait for one.
    platform.work.frontmost = RunningApp{"Editor", 77, true};
  }
  void storeImage(const std::string& name, const Bytes& bytes) {
    testing::writeFile(app->paths.images() / name, bytes);
  }
  // Writes the record and waits for the background work it needs.
  bool write(const Json& record) {
    // The optional tells a callback that never ran from one that reported false.
    std::optional<bool> written;
    app->writeClipboard(record, [&written](bool ok) { written = ok; });
    platform.clock.drain();
    EXPECT_TRUE(written.has_value()) << record;
    return written.value_or(false);
  }
  const std::map<std::string, Bytes>& board() { return platform.board.contents; }
  std::vector<std::string> boardTypes() { return platform.board.types(); }
  std::vector<std::string> delivered() { return web().deliveredTypes(); }
};

TEST_F(WriterTest, TextIsWrittenAndCountedAsTheProgramsOwn) {
  // A foreign copy comes first, so the change number has already moved when the program writes.
  platform.board.copyTextFromOther("old");
  EXPECT_TRUE(write({{"cmd", "copy"}, {"t", "hello"}}));
  EXPECT_EQ(platform.board.text(), "hello");
  EXPECT_EQ(boardTypes(), std::vector<std::string>{kClipboardText});
  EXPECT_EQ(app->watcher.ownChange(), platform.board.count);
  EXPECT_EQ(app->watcher.lastChange(), platform.board.count);

  // The clipboard has changed since the foreign copy, but its number is the one noted as the
  // program's own, so the page hears nothing.
  app->watcher.poll();
  EXPECT_TRUE(web().scripts.empty());
}

TEST_F(WriterTest, APrivateTextCarriesBothSecretMarkers) {
  ASSERT_TRUE(write({{"t", "hunter2"}, {"priv", true}}));
  // This marker has no content: its presence is the signal.
  EXPECT_EQ(board().at(kClipboardConcealed), Bytes{});
  EXPECT_EQ(board().at(kClipboardPasswordHint), (Bytes{'s', 'e', 'c', 'r', 'e', 't'}));

  // Just a boolean true marks a text as private; the string "true" and the number 1 do not.
  for (const Json& priv : {Json(false), Json("true"), Json(1)}) {
    ASSERT_TRUE(write({{"t", "plain"}, {"priv", priv}}));
    EXPECT_EQ(boardTypes(), std::vector<std::string>{kClipboardText}) << priv;
  }
}

TEST_F(WriterTest, AnImageIsOfferedAsPNGAndTIFFMadeOnlyWhenAsked) {
  const Bytes png = fakeImage("\x89PNG", 30, 20, "pixels");
  storeImage("picture.png", png);
  // A String text decides the kind; any other text leaves the image to be written, never private.
  ASSERT_TRUE(write({{"t", 5}, {"img", "picture.png"}, {"priv", true}}));
  EXPECT_EQ(boardTypes(), (std::vector<std::string>{kClipboardPNG, kClipboardTIFF}));
  // Offering both types costs no image work; the TIFF is made when its data is asked for below.
  EXPECT_EQ(platform.images.decodes + platform.images.encodes, 0);
  EXPECT_THAT(platform.board.data(kClipboardPNG), ::testing::Pointee(png));
  EXPECT_THAT(platform.board.data(kClipboardTIFF), ::testing::Pointee(fakeImage("TIFF", 30, 20)));
  // The PNG is handed over as stored, so the one encoding belongs to the TIFF.
  EXPECT_EQ(platform.images.encodes, 1);
  EXPECT_EQ(app->watcher.ownChange(), platform.board.count);
}

TEST_F(WriterTest, AnImageThatDoesNotDecodeIsOfferedAsPNGOnly) {
  // The first is no image at all. The second has a header that claims ten thousand million pixels,
  // which must be turned down from the header alone.
  for (const Bytes& bytes : {Bytes{'n', 'o', 'p', 'e'}, fakeImage("\x89PNG", 100'000, 100'000)}) {
    // Reset in each round, so the check after the loop speaks for the huge image.
    platform.images.decodes = 0;
    storeImage("odd.png", bytes);
    ASSERT_TRUE(write({{"img", "odd.png"}}));
    EXPECT_EQ(boardTypes(), std::vector<std::string>{kClipboardPNG});
    EXPECT_EQ(board().at(kClipboardPNG), bytes);
  }
  EXPECT_EQ(platform.images.decodes, 0);  // the huge header is never decoded
}

TEST_F(WriterTest, TextWinsOverAnImage) {
  // The image does not exist, so the write would fail if it were looked at.
  ASSERT_TRUE(write({{"t", "words"}, {"img", "missing.png"}}));
  EXPECT_EQ(platform.board.text(), "words");
}

TEST_F(WriterTest, RecordsThatCannotBeWrittenLeaveTheClipboardAlone) {
  // Gives ../state.json a real file to point at, so that it is refused for its path and not merely
  // for being absent.
  testing::writeFile(app->paths.data() / "state.json", std::string("{}"));
  const Json records[] = {
      Json::object(),
      Json::array({"t", "x"}),
      {{"cmd", "copy"}},
      {{"t", nullptr}, {"img", 3}},
      {{"img", "missing.png"}},
      {{"img", "../state.json"}},
      {{"img", ""}},
      {{"img", "."}},
      {{"img", ".."}},
      {{"img", "/etc/passwd"}},
  };
  platform.board.copyTextFromOther("keep me");
  const long count = platform.board.count;
  for (const Json& record : records) {
    web().scripts.clear();
    EXPECT_FALSE(write(record)) << record;
    // The same record goes through the page's route as well, which must answer with exactly one
    // copyFailed.
    app->copyClip(record);
    platform.clock.drain();
    EXPECT_EQ(delivered(), std::vector<std::string>{"copyFailed"}) << record;
  }
  EXPECT_EQ(platform.board.count, count);
  EXPECT_EQ(platform.board.text(), "keep me");
  // Still the value from before any write of its own: failed records must not claim a change
  // number.
  EXPECT_EQ(app->watcher.ownChange(), -1);
}

TEST_F(WriterTest, CopyWritesAndSaysNothing) {
  app->panel.show("menu");
  // Drops the messages that showing the panel caused, so what remains comes from the copy.
  web().scripts.clear();
  app->copyClip({{"cmd", "copy"}, {"t", "x"}});
  EXPECT_TRUE(web().scripts.empty());
  EXPECT_TRUE(panel().visible);
}

TEST_F(WriterTest, PasteHidesThePanelAndSendsTheKeystrokeWhenAnotherAppIsInFront) {
  app->panel.show("menu");
  app->pasteClip({{"cmd", "paste"}, {"t", "x"}});
  EXPECT_FALSE(panel().visible);
  // The keystroke follows the hiding by 0.05 s; the two steps check both sides of that moment.
  platform.clock.advance(0.049);
  EXPECT_EQ(platform.in.keystrokes, 0);
  platform.clock.advance(0.001);
  EXPECT_EQ(platform.in.keystrokes, 1);
}

TEST_F(WriterTest, TheKeystrokeWaitsForAnotherAppOrTheLastTry) {
  struct Case {
    const char* what;
    std::optional<int> frontPid;  // nothing: no application in front
    double otherFrontAt;          // when another application comes to the front; 0: never
    double keystrokeAt;
  };
  // While the program itself is in front, it looks again every 0.02 s, up to 25 times, and then
  // waits 0.05 s: 0.55 s at most. In the last case the change at 0.05 s falls between the tries at
  // 0.04 and 0.06, so the keystroke comes at 0.11 s. No application in front needs no waiting.
  const Case cases[] = {
      {"no application in front", std::nullopt, 0, 0.05},
      {"the program stays in front", platform.work.pid, 0, 25 * 0.02 + 0.05},
      {"another application between the second and third try", platform.work.pid, 0.05,
       0.06 + 0.05},
  };
  for (const auto& c : cases) {
    platform.in.keystrokes = 0;
    platform.work.frontmost =
        c.frontPid ? std::optional(RunningApp{"Someone", *c.frontPid, true}) : std::nullopt;
    if (c.otherFrontAt > 0) {
      platform.clock.after(c.otherFrontAt, [this] {
        platform.work.frontmost = RunningApp{"Editor", 77, true};
      });
    }
    app->pasteClip({{"t", "x"}, {"stay", true}});
    platform.clock.advance(c.keystrokeAt - 0.001);
    EXPECT_EQ(platform.in.keystrokes, 0) << c.what;
    platform.clock.advance(0.001);
    EXPECT_EQ(platform.in.keystrokes, 1) << c.what;
    // Long enough for any leftover try to fire, so a second keystroke would be noticed.
    platform.clock.advance(1);
    EXPECT_EQ(platform.in.keystrokes, 1) << c.what;
  }
}

TEST_F(WriterTest, WhereNothingTypesThePasteLeavesTheClipOnTheClipboardAndHides) {
  // Having no means to type is not treated as a failure: the page gets no message and the user
  // pastes by hand.
  platform.in.typing = false;
  app->panel.show("hotkey");
  web().scripts.clear();
  app->pasteClip({{"t", "x"}});
  platform.clock.advance(1);
  EXPECT_FALSE(panel().visible);
  EXPECT_EQ(platform.in.keystrokes, 0);
  EXPECT_EQ(delivered(), std::vector<std::string>{});
  EXPECT_EQ(platform.board.text(), "x");
}

TEST_F(WriterTest, WithoutPermissionThePasteFailsAndThePanelComesBack) {
  platform.in.trusted = false;
  app->panel.show("hotkey");
  web().scripts.clear();
  app->pasteClip({{"t", "x"}});
  EXPECT_FALSE(panel().visible);
  platform.clock.advance(1);
  EXPECT_EQ(platform.in.keystrokes, 0);
  EXPECT_TRUE(panel().visible);
  // The failure is reported first, then the panel is shown again, which brings its usual ax and
  // show.
  EXPECT_EQ(delivered(), (std::vector<std::string>{"pasteFailed", "ax", "show"}));
  // The reason is menu although a hotkey opened the panel the first time.
  EXPECT_EQ(web().delivered().back(), (Json{{"type", "show"}, {"reason", "menu"}}));
  EXPECT_EQ(platform.board.text(), "x");  // still there to paste by hand
}

TEST_F(WriterTest, WithoutPermissionAPanelThatStaysIsLeftAlone) {
  platform.in.trusted = false;
  app->panel.show("hotkey");
  web().scripts.clear();
  app->pasteClip({{"t", "x"}, {"stay", true}});
  platform.clock.advance(1);
  EXPECT_TRUE(panel().visible);
  // The panel was never hidden, so there is no ax or show after the failure.
  EXPECT_EQ(delivered(), std::vector<std::string>{"pasteFailed"});
}

TEST_F(WriterTest, AFailedWriteEndsThePasteAtOnce) {
  app->panel.show("hotkey");
  web().scripts.clear();
  app->pasteClip({{"img", "../escape.png"}});
  platform.clock.advance(1);
  // The write comes before the hiding, so a refused record leaves the panel where it was. The page
  // gets copyFailed, not pasteFailed.
  EXPECT_TRUE(panel().visible);
  EXPECT_EQ(platform.in.keystrokes, 0);
  EXPECT_EQ(delivered(), std::vector<std::string>{"copyFailed"});
}

TEST_F(WriterTest, APasteOutlivedByTheProgramDoesNothing) {
  // With the program itself in front the paste keeps trying for 0.5 s, so at 0.1 s it is still
  // pending when the app is destroyed.
  platform.work.frontmost = RunningApp{"Quillmar", platform.work.pid, true};
  app->pasteClip({{"t", "x"}});
  platform.clock.advance(0.1);
  app.reset();
  platform.clock.advance(1);
  EXPECT_EQ(platform.in.keystrokes, 0);
}

TEST_F(WriterTest, RunningAppsAreRegularNamedUniqueAndInCodePointOrder) {
  // Holds one entry to drop for each rule: a second Zed, one without a name and one that is not a
  // regular application. An empty name is still a name and stays.
  platform.work.running = {{"zsh", 1, true},   {"Zed", 2, true}, {std::nullopt, 3, true},
                           {"Ärger", 4, true}, {"Zed", 5, true}, {"panel", 6, false},
                           {"alpha", 7, true}, {"", 8, true}};
  // Code point order puts capitals before small letters, so Zed precedes alpha, and Ä comes after
  // z.
  EXPECT_EQ(app->runningApps(), (std::vector<std::string>{"", "Zed", "alpha", "zsh", "Ärger"}));
}

}  // namespace
}  // namespace quillmar
