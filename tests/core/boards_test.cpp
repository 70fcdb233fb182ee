/*
 * Checks how boards leave the app as files and come back, using a fake platform but real files on
 * disk. An export reads and encodes the board, opens the save dialog and writes once the dialog is
 * finished. An import reads the file, stores its pictures in the images folder and sends a "board"
 * message. The work waits on the fake clock, so a test drains it after each step before looking at
 * results. Messages pile up in the panel's scripts, so a test that imports again clears them
 * first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "fake/fake_platform.h"
#include "file_size_limit.h"
#include "ready_page_fixture.h"

namespace quillmar {
namespace {

using namespace std::string_literals;
using fake::fakeImage;
using testing::writeFile;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class Boards : public testing::ReadyPageTest {
 protected:
  std::filesystem::path image(const std::string& name) const { return app->paths.images() / name; }
  std::filesystem::path outside(const std::string& name) const { return folder.path() / name; }

  // Exports `board` through the save dialog into `file`; the dialog is left for the caller.
  void startExport(const Json& board, std::optional<std::string> suggested = std::nullopt) {
    Json command{{"cmd", "exportBoard"}, {"data", board}};
    // The key is left out altogether when no name is given, which is how a test reaches the
    // default name.
    if (suggested) command["file"] = *suggested;
    app->exportBoard(command);
    platform.clock.drain();  // the board is read and encoded off the main loop first
  }

  // Runs a whole export. Two drains are needed: the one in startExport gets as far as the dialog,
  // the one here writes the file. The parse throws if nothing usable was written.
  Json exportedBoard(const Json& board) {
    startExport(board);
    platform.files.finish(outside("out.quillmar").string());
    platform.clock.drain();
    return Json::parse(readFile(outside("out.quillmar")));
  }

  // Imports a board file holding `board` and returns the board message's data.
  Json imported(const Json& board) {
    writeFile(outside("in.quillmar"), board.dump());
    app->importBoard(outside("in.quillmar").string());
    platform.clock.drain();
    const auto boards = messagesOfType("board");
    // Exactly one board message may be present, so clear the scripts before calling this twice in
    // one test. The check doesn't stop the test, hence the null returned below when no message
    // came.
    EXPECT_EQ(boards.size(), 1u);
    return boards.empty() ? Json() : boards.back()["data"];
  }

  // An unusable file still gets an answer, a board message with null data, but no "ax" or "show"
  // comes before it. The scripts are cleared at the end so that the next call sees only its own
  // message.
  void expectNullBoardWithoutPanel(const std::string& path) {
    app->importBoard(path);
    platform.clock.drain();
    EXPECT_EQ(messageTypes(), std::vector<std::string>{"board"}) << path;
    EXPECT_TRUE(messages().back()["data"].is_null());
    EXPECT_FALSE(panel().isVisible());
    platform.panel->web.scripts.clear();
  }
};

TEST_F(Boards, ExportThenImportBringsTheImagesBackUnderNewNames) {
  // The second picture is a JPEG stored under a .png name, so the import has to go by the bytes
  // and not by the name.
  const Bytes png = fakeImage("\x89PNG", 3, 2, "pixels"), jpeg = fakeImage("JPEG", 5, 5, "jfif");
  writeFile(image("a.png"), png);
  writeFile(image("b.png"), jpeg);
  const Json board{{"name", "Mine"},
                   {"clips",
                    {{{"t", "hello"}},
                     {{"img", {{"f", "a.png"}, {"w", 3}, {"h", 2}}}, {"pin", true}},
                     {{"img", {{"f", "b.png"}}}}}}};

  startExport(board, "Mine.quillmar");
  EXPECT_TRUE(app->busy);
  EXPECT_EQ(platform.files.suggestedName, "Mine.quillmar");
  EXPECT_EQ(platform.files.types, std::vector<std::string>{"com.torvane.quillmar.board"});
  platform.files.finish(outside("out.quillmar").string());
  platform.clock.drain();
  EXPECT_FALSE(app->busy);
  EXPECT_EQ(messageTypes(), std::vector<std::string>{"boardSaved"});

  const std::string file = readFile(outside("out.quillmar"));
  const Json written = Json::parse(file);
  EXPECT_EQ(file, written.dump()) << "compact JSON";
  EXPECT_TRUE(written["clips"][1]["img"]["data"].is_string());

  // Drops "boardSaved", so that the positions used in messages() below count from the import.
  platform.panel->web.scripts.clear();
  app->importBoard(outside("out.quillmar").string());
  platform.clock.drain();
  EXPECT_EQ(messageTypes(), (std::vector<std::string>{"ax", "show", "board"}));
  EXPECT_EQ(messages()[1]["view"], "home");
  EXPECT_EQ(messages()[1]["reason"], "menu");
  const Json back = messages()[2]["data"];
  EXPECT_EQ(back["name"], "Mine");
  EXPECT_EQ(back["clips"][0], board["clips"][0]);
  EXPECT_EQ(back["clips"][1]["pin"], true);
  // Imported pictures get fresh names, 8-4-4-4-12 lowercase hex digits and ".png", so they can't
  // replace a.png or b.png, which are still in the folder.
  const std::regex stored("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png");
  // A PNG comes back byte for byte; every other format is stored as a PNG of its picture.
  const Bytes jpegAsPNG = fakeImage("\x89PNG", 5, 5);
  // Each pair holds a clip's position and the bytes expected on disk. The JPEG's "jfif" tail is
  // absent from its expected PNG, since only the 5 by 5 picture is carried over.
  for (const auto& [index, bytes] : {std::pair{1, png}, std::pair{2, jpegAsPNG}}) {
    const Json& img = back["clips"][index]["img"];
    const std::string name = img.value("f", "");
    EXPECT_TRUE(std::regex_match(name, stored)) << name;
    EXPECT_FALSE(img.contains("data"));
    EXPECT_EQ(readFile(image(name)), text(bytes)) << index;
  }
  EXPECT_EQ(back["clips"][1]["img"]["w"], 3);
  EXPECT_NE(back["clips"][1]["img"]["f"], back["clips"][2]["img"]["f"]);
}

// Only the first clip gets data, and its content is plain text: the export embeds bytes without
// checking that they are a picture. The other five name a missing file, lead out of the folder, or
// have the wrong type, and go out exactly as they came in.
TEST_F(Boards, ExportEmbedsOnlyReadableImagesNamedPlainly) {
  writeFile(image("hello.png"), std::string("hello"));
  writeFile(app->paths.data() / "state.json", std::string("secret"));
  const Json board{{"clips",
                    {{{"img", {{"f", "hello.png"}}}},
                     {{"img", {{"f", "missing.png"}}}},
                     {{"img", {{"f", "../state.json"}}}},
                     {{"img", {{"f", ".."}}}},
                     {{"img", {{"f", 7}}}},
                     {{"img", "hello.png"}}}}};

  const Json clips = exportedBoard(board)["clips"];
  EXPECT_EQ(clips[0]["img"]["data"], "aGVsbG8=");
  for (int index = 1; index < 6; ++index) EXPECT_EQ(clips[index], board["clips"][index]) << index;
}

TEST_F(Boards, ExportWritesAnEmptyClipListUnlessEveryClipIsAnObject) {
  // Json() stands for a board with no "clips" key at all. In the array case a single 3 beside a
  // good object empties the whole list, because the list is kept or dropped as one.
  for (const Json& clips : {Json(), Json("x"), Json::array({Json::object(), 3}), Json::object()}) {
    Json board{{"title", "t"}};
    if (!clips.is_null()) board["clips"] = clips;
    const Json written = exportedBoard(board);
    EXPECT_EQ(written, (Json{{"title", "t"}, {"clips", Json::array()}})) << clips;
  }
}

TEST_F(Boards, ExportOffersTheDefaultNameAndIgnoresABoardThatIsNotAnObject) {
  // Data that is an array, or no data at all, ends the command before a dialog opens or the app
  // turns busy.
  app->exportBoard({{"cmd", "exportBoard"}, {"data", Json::array()}, {"file", "x"}});
  app->exportBoard({{"cmd", "exportBoard"}});
  EXPECT_FALSE(platform.files.pending);
  EXPECT_FALSE(app->busy);

  // A suggested name that is not a string counts as none: the export still goes ahead, under the
  // default name.
  app->exportBoard({{"cmd", "exportBoard"}, {"data", Json::object()}, {"file", 5}});
  platform.clock.drain();
  EXPECT_EQ(platform.files.suggestedName, "Board.quillmar");
}

TEST_F(Boards, ACancelledExportWritesNothingAndAFailedOneSaysWhy) {
  startExport({{"clips", Json::array()}});
  // An empty result is the user cancelling. That is silent, so the failure further down is the
  // only message in the list.
  platform.files.finish(std::nullopt);
  platform.clock.drain();
  EXPECT_FALSE(app->busy);
  EXPECT_TRUE(messages().empty());

  startExport({{"clips", Json::array()}});
  // The folder is missing on purpose. The export must report the system's own error text and must
  // not create the folder to make the write succeed.
  platform.files.finish(outside("no-such-folder/out.quillmar").string());
  platform.clock.drain();
  EXPECT_FALSE(app->busy);
  EXPECT_EQ(
      messages(),
      (std::vector<Json>{
          {{"type", "boardNotSaved"},
           {"reason", "failed"},
           {"error", std::make_error_code(std::errc::no_such_file_or_directory).message()}}}));
  EXPECT_FALSE(std::filesystem::exists(outside("no-such-folder")));
}

TEST_F(Boards, ABoardTooLargeToImportAgainIsNeverExported) {
  // 300,000,000 bytes make 400,000,000 characters of Base64: with the rest, past the limit.
  const auto path = image("huge.png");
  writeFile(path, std::string("x"));
  // Growing the file this way gives it the size without writing the bytes. If it failed, the
  // one-byte picture would export normally, so the test stops here.
  ASSERT_EQ(::truncate(path.c_str(), 300'000'000), 0);
  startExport({{"clips", {{{"img", {{"f", "huge.png"}}}}}}});
  EXPECT_FALSE(platform.files.pending) << "refused before asking where to save it";
  EXPECT_FALSE(app->busy);
  EXPECT_EQ(messages(), (std::vector<Json>{{{"type", "boardNotSaved"}, {"reason", "tooLarge"}}}));
}

TEST_F(Boards, ExportReplacesAnExistingFileWhole) {
  // The old content is far longer than the new board, so any of it left behind the new text would
  // make the parse fail.
  writeFile(outside("out.quillmar"), std::string(10000, 'x'));
  EXPECT_EQ(exportedBoard({{"k", 1}}), (Json{{"k", 1}, {"clips", Json::array()}}));
  // A name starting with a dot would be a temporary file that the export had not cleaned up.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry;
  }
}

TEST_F(Boards, UnusableFilesGiveANullBoardWithoutShowingThePanel) {
  // The array and the string are valid JSON but not objects. The last entry nests 100,000 arrays,
  // which must end in a refusal and not in an exhausted stack.
  const std::vector<std::pair<std::string, std::string>> files{
      {"empty", ""},
      {"text", "just some words"},
      {"array", R"([{"clips": []}])"},
      {"string", R"("board")"},
      {"truncated", R"({"clips": [)"},
      {"not-utf8", "{\"t\": \"\xff\"}"},
      {"too-deep", "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
  };
  for (const auto& [name, content] : files) {
    writeFile(outside(name), content);
    expectNullBoardWithoutPanel(outside(name).string());
  }
  expectNullBoardWithoutPanel(outside("missing").string());
  // A folder can be named as well as a file, and has to fail in the same way.
  expectNullBoardWithoutPanel(folder.path().string());
}

TEST_F(Boards, AFileAtTheSizeLimitIsRefusedUnread) {
  // Sparse: the size is there, the bytes are not, so a read would be slow and show up.
  const auto path = outside("huge.quillmar");
  writeFile(path, std::string("{}"));
  ASSERT_EQ(::truncate(path.c_str(), 400'000'000), 0);
  expectNullBoardWithoutPanel(path.string());

  // Cut back to its first two bytes, the same path holds "{}" and imports, which shows that the
  // size alone caused the refusal.
  ASSERT_EQ(::truncate(path.c_str(), 2), 0);
  app->importBoard(path.string());
  platform.clock.drain();
  EXPECT_EQ(messagesOfType("board").at(0)["data"], (Json{{"clips", Json::array()}}));
}

TEST_F(Boards, ImportWithoutClipsShowsThePanelAndSendsAnEmptyList) {
  // The missing list is added as an empty one, so the page receives an array in either case, while
  // other keys such as "title" pass through unchanged.
  EXPECT_EQ(imported({{"title", "x"}}), (Json{{"title", "x"}, {"clips", Json::array()}}));
  EXPECT_TRUE(panel().isVisible());
  EXPECT_EQ(messageTypes(), (std::vector<std::string>{"ax", "show", "board"}));
}

TEST_F(Boards, ImportDropsOnlyTheImagesThatCannotBeRestored) {
  const Bytes picture = fakeImage("\x89PNG", 3, 2, "abcd");
  // Clip 1 is the only picture that can be restored. Clips 2 to 9 have an "img" object whose data
  // is missing or unusable, and clips 10 and 11 have no "img" object at all.
  const Json clips{
      {{"t", "text stays"}},
      {{"img", {{"data", "iVBORwAAAAMAAAACYWJjZA=="}, {"w", 3}}}},
      {{"img", {{"data", "iVBORwAAAAMA\nAAACYWJjZA=="}}}},  // a line break
      {{"img", {{"data", "iVBORwAAAAMAAAACYWJjZA=="s + "\r\n"}}}},
      {{"img", {{"data", "iVBORwAAAAMAAAACYWJjZA"}}}},  // no padding
      {{"img", {{"data", "iVBORwAAAAMAAAACYWJjZA=*"}}}},
      {{"img", {{"data", "aGVsbG8="}}}},  // "hello": not a picture
      {{"img", {{"data", 12}}}},
      {{"img", {{"f", "a.png"}}}},  // no data at all
      {{"img", {{"data", ""}}}},
      {{"img", "not an object"}},
      {{"img", nullptr}},
  };

  const Json back = imported({{"clips", clips}})["clips"];
  ASSERT_EQ(back.size(), clips.size());
  EXPECT_EQ(back[0], clips[0]);
  EXPECT_EQ(back[1]["img"]["w"], 3);
  EXPECT_EQ(readFile(image(back[1]["img"].value("f", ""))), text(picture));
  // An "img" object that can't be restored becomes null while its clip stays, so positions don't
  // shift. Where "img" was never an object there is nothing to restore, and the value is left
  // alone.
  for (std::size_t index = 2; index < 10; ++index)
    EXPECT_TRUE(back[index]["img"].is_null()) << index;
  EXPECT_EQ(back[10], clips[10]);
  EXPECT_EQ(back[11], clips[11]);
  // One file for twelve clips: the refused pictures leave nothing on disk.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app->paths.images()), {}), 1);
}

TEST_F(Boards, AnImportedPictureCarriesItsRealSizeNotTheFilesClaim) {
  // The first clip claims 1 by 1 and the second claims nothing; both must come back as 3 by 2, the
  // size found in the picture itself.
  const Json clips{{{"img", {{"data", "iVBORwAAAAMAAAACYWJjZA=="}, {"w", 1}, {"h", 1}}}},
                   {{"img", {{"data", "iVBORwAAAAMAAAACYWJjZA=="}}}}};
  for (const Json& clip : imported({{"clips", clips}})["clips"]) {
    EXPECT_EQ(clip["img"]["w"], 3);
    EXPECT_EQ(clip["img"]["h"], 2);
  }
}

TEST_F(Boards, ImportRefusesPicturesOfSixtyMillionPixelsWithoutDecodingThem) {
  // The bound itself is refused: 10000 x 6000 is 60,000,000 pixels, while 10000 x 5999 is
  // 59,990,000 and passes. The decode count stays at 0 because the size is checked first.
  const Json big{{"clips", {{{"img", {{"data", "iVBORwAAJxAAABdw"}}}}}}};   // 10000 x 6000
  const Json fits{{"clips", {{{"img", {{"data", "iVBORwAAJxAAABdv"}}}}}}};  // 10000 x 5999
  EXPECT_TRUE(imported(big)["clips"][0]["img"].is_null());
  EXPECT_EQ(platform.images.decodes, 0);
  platform.panel->web.scripts.clear();
  EXPECT_TRUE(imported(fits)["clips"][0]["img"].is_object());
}

// A slow decode costs only its own picture: "img" becomes null, the text clip next to it is kept
// and the import still completes.
TEST_F(Boards, APictureTooSlowToDecodeIsDroppedWithOneLogLine) {
  platform.images.tooSlow = true;
  const Json board{{"clips", {{{"img", {{"data", "iVBORwAAAAMAAAACYWJjZA=="}}}}, {{"t", "kept"}}}}};
  const Json back = imported(board)["clips"];
  EXPECT_TRUE(back[0]["img"].is_null());
  EXPECT_EQ(back[1], board["clips"][1]);
  EXPECT_EQ(logMessages(),
            std::vector<std::string>{
                "picture not stored: decoding a 3×2 PNG (0.0 MB) took longer than 5 s"});
}

TEST_F(Boards, AFailedPictureWriteImportsNothingAndRemovesWhatItWrote) {
  writeFile(image("a.png"), fakeImage("\x89PNG", 1, 1, "a"));
  writeFile(image("b.png"), fakeImage("\x89PNG", 1, 1, "b"));
  // With a tail of 4000 characters this picture exceeds the 1000-byte limit set below, while the
  // other two stay well under it.
  writeFile(image("c.png"), fakeImage("\x89PNG", 1, 1, std::string(4000, 'c')));
  exportedBoard({{"clips",
                  {{{"img", {{"f", "a.png"}}}},
                   {{"t", "text"}},
                   {{"img", {{"f", "b.png"}}}},
                   {{"img", {{"f", "c.png"}}}}}}});
  platform.panel->web.scripts.clear();
  {
    // The limit comes after the export, because the board file is itself larger than 1000 bytes. A
    // failed write, unlike a picture that can't be decoded, gives up the whole import.
    testing::FileSizeLimit fullDisk(1000);  // the third picture no longer fits
    app->importBoard(outside("out.quillmar").string());
    platform.clock.drain();
  }
  EXPECT_EQ(messageTypes(), std::vector<std::string>{"board"});
  EXPECT_TRUE(messages().back()["data"].is_null());
  EXPECT_FALSE(panel().isVisible());
  std::set<std::string> stored;
  for (const auto& entry : std::filesystem::directory_iterator(app->paths.images())) {
    stored.insert(entry.path().filename());
  }
  // Only the three originals remain, so the copies already stored for the first two pictures were
  // removed again.
  EXPECT_EQ(stored, (std::set<std::string>{"a.png", "b.png", "c.png"}));
  const std::string fileTooLarge = std::make_error_code(std::errc::file_too_large).message();
  EXPECT_EQ(logMessages(), std::vector<std::string>{"board not imported: " + fileTooLarge});
}

TEST_F(Boards, ADamagedClipListIsReplacedByAnEmptyOne) {
  // One entry that is not an object empties the whole list, the same rule the export follows.
  EXPECT_EQ(imported({{"clips", {{{"t", "a"}}, 1}}})["clips"], Json::array());
}

TEST_F(Boards, PickingAFileImportsItAndCancellingDoesNothing) {
  writeFile(outside("in.json"), std::string(R"({"clips":[]})"));
  app->pickBoardFile();
  EXPECT_TRUE(app->busy);
  EXPECT_EQ(platform.files.types,
            (std::vector<std::string>{"com.torvane.quillmar.board", "public.json"}));
  // Cancelling must clear the busy flag that opening the dialog had set, without sending the page
  // anything.
  platform.files.finish(std::nullopt);
  platform.clock.drain();
  EXPECT_FALSE(app->busy);
  EXPECT_TRUE(messages().empty());

  app->pickBoardFile();
  platform.files.finish(outside("in.json").string());
  platform.clock.drain();
  EXPECT_FALSE(app->busy);
  EXPECT_EQ(messagesOfType("board").size(), 1u);
}

// There is nothing to expect here: the test passes if the late dialog answer and the drained work
// don't touch the app that was released.
TEST_F(Boards, ADialogClosingAfterTheAppIsGoneDoesNothing) {
  app->pickBoardFile();
  app.reset();
  platform.files.finish(outside("in.json").string());
  platform.clock.drain();
}

TEST_F(Boards, FilesOpenedBeforeThePageIsReadyWaitInOrder) {
  writeFile(outside("one"), std::string(R"({"n":1})"));
  writeFile(outside("two"), std::string(R"({"n":2})"));
  app->channel.stopDelivering();
  app->openFiles({outside("one").string()});
  platform.clock.drain();
  app->openFiles({outside("two").string(), outside("one").string()});
  platform.clock.drain();
  // The list keeps the order of opening across calls and keeps repeats, so "one" is in it twice.
  EXPECT_EQ(app->openOnReady,
            (std::vector<std::string>{outside("one"), outside("two"), outside("one")}));
  EXPECT_TRUE(messages().empty());

  pageReady();
  // These files are opened once the page is ready and are imported directly. The list still holds
  // its three entries afterwards, so both boards come from this call, in the order given.
  app->openFiles({outside("two").string(), outside("one").string()});
  platform.clock.drain();
  const auto boards = messagesOfType("board");
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0]["data"]["n"], 2);
  EXPECT_EQ(boards[1]["data"]["n"], 1);
  EXPECT_EQ(app->openOnReady.size(), 3u);
}

}  // namespace
}  // namespace quillmar
