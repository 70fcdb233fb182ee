// A large save comes from the page in parts: written whole once its last part arrives, in its
// place among the other commands, and never written when a part is missing or out of place.
#include <string>
#include <utility>
#include <vector>

#include "core/bridge/command_intake.h"
#include "core/bridge/document_parts.h"
#include "core/storage/files.h"
#include "ready_page_fixture.h"

namespace quillmar {
namespace {

class SaveParts : public testing::ReadyPageTest {
 protected:
  // Parts this large are parsed off the main loop, so their order against small commands counts.
  static std::string part(char fill) { return std::string(CommandIntake::kParsedAside, fill); }
  void postPart(std::int64_t number, const std::string& text) {
    web().post({{"cmd", "savePart"}, {"n", number}, {"data", text}});
  }
  void postLast(std::int64_t before, const std::string& text, std::int64_t seen = 0) {
    web().post({{"cmd", "save"}, {"parts", before}, {"data", text}, {"seen", seen}});
  }
  std::string saved() const { return readWholeFile(app->paths.state()).value_or("<missing>"); }
  void clip(const std::string& text) { app->channel.emit({{"type", "clip"}, {"t", text}}); }
  static constexpr const char* kRefused =
      "state not saved: the page's document in parts came incomplete or too large";
};

TEST_F(SaveParts, TheDocumentIsWrittenWholeWhenItsLastPartArrivesAndCountsOnlyThen) {
  clip("a");
  postPart(0, "[\"" + part('x'));
  web().post({{"cmd", "settings"}, {"theme", "between"}});
  postPart(1, part('y'));
  platform.clock.drain();
  EXPECT_EQ(app->settings.value("theme", ""), "between") << "other commands keep their place";
  EXPECT_EQ(saved(), "<missing>");
  EXPECT_EQ(app->channel.unsavedCount(), 1u)
      << "the clip is not saved before the document is whole";

  postLast(2, "\"]", 1);
  platform.clock.drain();
  EXPECT_EQ(saved(), "[\"" + part('x') + part('y') + "\"]");
  EXPECT_TRUE(app->channel.unsavedCount() == 0);
}

// Part 0 starts a document afresh: a save the page left unfinished for a newer one is dropped.
TEST_F(SaveParts, ANewDocumentReplacesOneLeftUnfinished) {
  postPart(0, "[1,");
  postPart(0, "[2,");
  postPart(1, "3,");
  postLast(2, "4]");
  platform.clock.drain();
  EXPECT_EQ(saved(), "[2,3,4]");
}

TEST_F(SaveParts, ADocumentWithAPartMissingOrOutOfPlaceIsNeverWritten) {
  const auto part = [](int n, const char* text) {
    return Json{{"cmd", "savePart"}, {"n", n}, {"data", text}};
  };
  const auto last = [](int before, const char* text) {
    return Json{{"cmd", "save"}, {"parts", before}, {"data", text}, {"seen", 1}};
  };
  const Json reload{{"reload", true}};  // the page is loaded again at this point
  const std::vector<std::pair<const char*, std::vector<Json>>> cases{
      {"a part missing", {part(0, "[1,"), part(2, "3,"), last(3, "4]")}},
      {"fewer parts than said", {part(0, "[1,"), last(2, "4]")}},
      {"more parts than said", {part(0, "[1,"), part(1, "2,"), last(1, "4]")}},
      {"a part without a number",
       {part(0, "[1,"), {{"cmd", "savePart"}, {"data", "2,"}}, last(2, "4]")}},
      {"a part without text", {part(0, "[1,"), {{"cmd", "savePart"}, {"n", 1}}, last(2, "4]")}},
      {"the page reloaded between parts", {part(0, "[1,"), reload, part(1, "2,"), last(2, "4]")}},
      {"a last part without the first", {last(1, "4]")}},
  };
  for (const auto& [name, steps] : cases) {
    web().post({{"cmd", "save"}, {"data", "[0]"}});  // the document saved before
    platform.clock.drain();
    pageReady();
    clip("kept");
    for (const Json& step : steps)
      step.contains("reload") ? app->panel.loadPage() : web().post(step);
    platform.clock.drain();
    EXPECT_EQ(saved(), "[0]") << name;
    EXPECT_EQ(logMessages().back(), kRefused) << name;
    EXPECT_FALSE(app->channel.unsavedCount() == 0 && app->channel.pending().empty())
        << name << ": the clip still waits";
    app->channel.becomeReady({{"type", "init"}});  // the next page takes the clip and saves it
    app->channel.pageSaved(std::nullopt);
  }
}

// A page that says it is starting afresh ("ready") has no document under way either.
TEST_F(SaveParts, PartsAreDroppedWhenThePageAnnouncesItself) {
  postPart(0, "[1,");
  web().post({{"cmd", "ready"}});
  postPart(1, "2,");
  postLast(2, "3]");
  platform.clock.drain();
  EXPECT_EQ(saved(), "<missing>");
}

// A save in one piece drops a document left unfinished and is written as it stands.
TEST_F(SaveParts, AWholeSaveDropsUnfinishedParts) {
  postPart(0, "[1,");
  web().post({{"cmd", "save"}, {"data", "[9]"}});
  postPart(1, "2,");
  postLast(2, "3]");
  platform.clock.drain();
  EXPECT_EQ(saved(), "[9]");
}

// The page's flush on quit posts its last document in parts; the program may end before any of
// them was parsed.
TEST_F(SaveParts, ADocumentStillArrivingAtTheEndIsWrittenWhole) {
  postPart(0, "[\"" + part('x'));
  postPart(1, part('y'));
  postLast(2, "\"]");
  app->finishWork();
  EXPECT_EQ(saved(), "[\"" + part('x') + part('y') + "\"]");
}

TEST(DocumentParts, TheWholeStaysWithinTheBound) {
  DocumentParts parts(10);
  parts.add(0, "12345");
  parts.add(1, "6789");
  EXPECT_EQ(parts.complete(2, "0").value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"12345", "6789", "0"}));

  parts.add(0, "12345");
  parts.add(1, "6789");
  EXPECT_FALSE(parts.complete(2, "01")) << "one byte over";
  parts.add(0, "12345");
  parts.add(1, "678901");
  parts.add(2, "");
  EXPECT_FALSE(parts.complete(3, "")) << "a part past the bound spoils the document";
  parts.add(0, "1");
  EXPECT_TRUE(parts.complete(1, "2")) << "the next document starts clean";
}

}  // namespace
}  // namespace quillmar
