/*
 * Checks how requests for the page's own addresses become files: the host picks the folder, the
 * path is decoded and confined to that folder, and the response carries the bytes with their
 * headers or an error. The fixture lays out a small tree in a temporary folder, and get() sends
 * one request through a new handler. Requests under /row/ and /preview/ may be answered later,
 * after a smaller copy has been made in the background. SizedPictureTest wraps that wait in
 * answer(), which drains the fake clock.
 */
#include "core/panel/scheme_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/storage/files.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// data/ with images and a state document, web/ with the page, and a secret beside both.
class SchemeHandlerTest : public ::testing::Test {
 protected:
  // The contents differ from file to file, so a body shows which one was served. The odd names
  // serve single tests: an upper-case extension, no extension, an empty file, a space, and a
  // percent sign that starts no escape.
  SchemeHandlerTest() {
    writeFile(root() / "secret.txt", "outside");
    writeFile(root() / "data/state.json", "{\"history\":[]}");
    writeFile(images() / "abc.png", "png bytes");
    writeFile(web() / "index.html", "<html>");
    writeFile(web() / "css/App.CSS", "body{}");
    writeFile(web() / "LICENSE", "terms");
    writeFile(web() / "empty.js", "");
    writeFile(web() / "a b.html", "spaced");
    writeFile(web() / "100%.txt", "percent");
    fs::create_directories(web() / "fonts");
  }

  TempFolder folder;  // first: the members below are made inside it
  PageDocuments documents;
  fake::FakePlatform platform;
  // Built from the platform's codec and clock, so it has to be declared after the platform.
  Renditions renditions{images(), platform.images, platform.clock};

  fs::path root() const { return folder.path(); }
  fs::path images() const { return root() / "data/images"; }
  fs::path web() const { return root() / "web"; }

  // The handler is a temporary, gone when this returns, so a later answer must not refer to it.
  // What lasts from one request to the next is in documents, renditions and the files.
  SchemeResponse get(std::optional<std::string> host, const std::string& path) {
    return SchemeHandler(Paths(root() / "data", web()), documents,
                         renditions)({"quillmar://...", std::move(host), path});
  }
  static std::string body(const SchemeResponse& response) {
    return {response.body.begin(), response.body.end()};
  }
  static std::string header(const SchemeResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
      if (key == name) return value;
    }
    return "(none)";
  }
};

TEST_F(SchemeHandlerTest, ServesTheWholeFileWithExactlyThreeHeaders) {
  const auto response = get("img", "/abc.png");
  ASSERT_TRUE(response.ok);
  EXPECT_EQ(body(response), "png bytes");
  // Compared as an ordered list, so an added header or a changed order fails too. The length 9 is
  // that of "png bytes".
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Content-Type", "image/png"}, {"Content-Length", "9"}, {"Cache-Control", "no-store"}};
  EXPECT_EQ(response.headers, expected);
}

TEST_F(SchemeHandlerTest, ChoosesTheFolderByTheExactHost) {
  EXPECT_EQ(body(get("app", "/index.html")), "<html>");
  EXPECT_EQ(body(get("other", "/index.html")), "<html>");
  EXPECT_EQ(body(get(std::nullopt, "/index.html")), "<html>");
  // "IMG" falls back to the page folder like an unknown host, and there is no abc.png there.
  EXPECT_FALSE(get("IMG", "/abc.png").ok) << "only the exact host selects the images folder";
  EXPECT_FALSE(get("img", "/index.html").ok);
}

TEST_F(SchemeHandlerTest, DefaultDocumentForEveryHost) {
  EXPECT_EQ(body(get("app", "")), "<html>");
  EXPECT_EQ(body(get("app", "/")), "<html>");
  // The default document is looked for in the host's own folder. The images folder has none until
  // the next line writes one, so the page's index is not used in its place.
  EXPECT_FALSE(get("img", "/").ok);
  writeFile(images() / "index.html", "images index");
  EXPECT_EQ(body(get("img", "/")), "images index");
}

TEST_F(SchemeHandlerTest, ContentTypeFollowsTheLowerCasedExtension) {
  // Only the type lookup ignores case; the file is still opened as App.CSS. Extensions without a
  // known type, .txt among them, are sent as plain bytes.
  struct Case {
    std::string path, type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},     {"/css/App.CSS", "text/css; charset=utf-8"},
      {"/empty.js", "text/javascript; charset=utf-8"}, {"/LICENSE", "application/octet-stream"},
      {"/100%.txt", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(header(get("app", c.path), "Content-Type"), c.type) << c.path;
  }
  EXPECT_EQ(header(get("app", "/empty.js"), "Content-Length"), "0");
}

TEST_F(SchemeHandlerTest, DecodesThePathOnceMoreAndKeepsItWhenAnEscapeIsInvalid) {
  EXPECT_EQ(body(get("app", "/a%20b.html")), "spaced");
  // "%.t" is not a valid escape, so the path is used as it came instead of being refused.
  EXPECT_EQ(body(get("app", "/100%.txt")), "percent");
}

TEST_F(SchemeHandlerTest, FoldersAndMissingFilesFail) {
  for (const auto* path : {"/fonts/", "/fonts", "/css", "/missing.js"}) {
    const auto response = get("app", path);
    EXPECT_FALSE(response.ok) << path;
    // A folder, with or without the final slash, gives the same error as a missing file.
    EXPECT_EQ(response.errorCode, -1100) << path;
  }
}

TEST_F(SchemeHandlerTest, NothingOutsideItsFolderIsServed) {
  // The relative link resolves from the images folder to data/state.json. Both links have innocent
  // names inside the folder, so checking the path's text is not enough: the target counts.
  fs::create_symlink("../state.json", images() / "state.png");
  fs::create_symlink(root() / "secret.txt", images() / "secret.png");
  // The paths climb out with plain dots, with escaped dots and slashes, and from behind a folder
  // name. "%00" would turn into the existing abc.png if the name were cut at the zero byte. The
  // /row/ and /preview/ entries show that sized pictures keep to the same bounds.
  struct Case {
    std::string host, path;
  } cases[] = {
      {"img", "/../state.json"},
      {"img", "/%2E%2E/state.json"},
      {"img", "/%2e%2e%2fstate.json"},
      {"img", "/x/../../state.json"},
      {"img", "/%2E%2E/%2E%2E/secret.txt"},
      {"img", "/state.png"},
      {"img", "/secret.png"},
      {"img", "/.."},
      {"img", "/abc.png%00.html"},
      {"img", "/row/../../state.json"},
      {"img", "/row/%2E%2E%2Fstate.json"},
      {"img", "/row/sub/abc.png"},
      {"img", "/preview/secret.png"},
      {"img", "/preview/missing.png"},
      {"app", "/../secret.txt"},
      {"app", "/..%2Fsecret.txt"},
      {"app", "/../data/state.json"},
      {"app", "/../web-other/index.html"},
      // Documents come only from what "init" left, never from a file.
      {"doc", "/state"},
      {"doc", "/../state.json"},
      {"doc", "/../data/state.json"},
  };
  // As text, the path of web-other begins with that of web, so comparing bare string prefixes
  // would let it through.
  writeFile(root() / "web-other/index.html", "a neighbour sharing the prefix");
  for (const auto& c : cases) {
    const auto response = get(c.host, c.path);
    EXPECT_FALSE(response.ok) << c.host << c.path;
    // A refusal is given at once, also for sized pictures, and starts no background work.
    EXPECT_FALSE(response.later) << c.host << c.path;
    EXPECT_TRUE(response.body.empty()) << c.host << c.path;
  }
}

TEST_F(SchemeHandlerTest, LinksThatStayInsideTheFolderAreServed) {
  fs::create_symlink("abc.png", images() / "same.png");
  EXPECT_EQ(body(get("img", "/same.png")), "png bytes");
  // There is no folder "sub", yet this works: the dots are resolved in the path itself and the
  // result is still inside.
  EXPECT_EQ(body(get("img", "/./sub/../abc.png")), "png bytes");

  // Build trees link the page folder in from elsewhere.
  fs::create_symlink(web(), root() / "linked-web");
  // Here the root itself is a link. Files resolve to the real web folder, so the root must be
  // resolved as well before the two are compared.
  const SchemeHandler linked(Paths(root() / "data", root() / "linked-web"), documents, renditions);
  EXPECT_TRUE(linked({"quillmar://app/index.html", "app", "/index.html"}).ok);
}

// A picture asked for at a row's or the preview's size: answered once the copy is made off the
// main loop, then from the copy kept beside the picture.
class SizedPictureTest : public SchemeHandlerTest {
 protected:
  // The answer to a request, given now or once the background work has run.
  SchemeResponse answer(const std::string& path) {
    auto response = get("img", path);
    if (!response.later) return response;
    std::optional<SchemeResponse> late;
    // The callback writes to a local by reference, which is sound because the drain below runs it
    // before this function returns.
    response.later([&late](SchemeResponse given) { late = std::move(given); });
    EXPECT_FALSE(late) << "answered off the main loop, not at once";
    platform.clock.drain();
    return late.value_or(SchemeResponse{});
  }
  static std::optional<PixelSize> sizeOf(const SchemeResponse& response) {
    if (!response.ok) return std::nullopt;
    // Measured with a codec of its own, so the platform's count of decodes is not disturbed.
    return fake::FakeCodec().dimensions(response.body, ImageFormat::PNG);
  }
};

TEST_F(SizedPictureTest, LargePicturesAreFittedOnceAndKeptBesideThem) {
  writeFile(images() / "big.png", fake::fakeImage("\x89PNG", 7700, 3850));
  const auto row = answer("/row/big.png");
  ASSERT_EQ(header(row, "Content-Type"), "image/png");
  // The longer side is brought to 128 and the other follows: 3850 * 128 / 7700 = 64.
  EXPECT_EQ(sizeOf(row)->width, 128);
  EXPECT_EQ(sizeOf(row)->height, 64);
  EXPECT_EQ(sizeOf(answer("/preview/big.png"))->width, 2048);
  EXPECT_TRUE(fs::exists(images() / "big@128.png"));
  EXPECT_TRUE(fs::exists(images() / "big@2048.png"));

  const int decodes = platform.images.decodes;
  // Uses get() rather than answer(), which would hide whether the response was deferred. The
  // unchanged decode count shows that the original was not read again.
  const auto again = get("img", "/row/big.png");
  EXPECT_FALSE(again.later) << "the kept copy answers at once";
  EXPECT_EQ(sizeOf(again)->width, 128);
  EXPECT_EQ(platform.images.decodes, decodes);

  // Forgetting a picture deletes its copies of both sizes but leaves the picture to its owner.
  renditions.forget("big.png");
  EXPECT_FALSE(fs::exists(images() / "big@128.png"));
  EXPECT_FALSE(fs::exists(images() / "big@2048.png"));
  EXPECT_TRUE(fs::exists(images() / "big.png"));
}

TEST_F(SizedPictureTest, SmallPicturesAreServedAsTheyAreAndUnreadableOnesFail) {
  const auto small = fake::fakeImage("\x89PNG", 100, 80);
  writeFile(images() / "small.png", small);
  // 100 by 80 already fits within 128, so the original bytes are sent and no copy is written.
  EXPECT_EQ(answer("/row/small.png").body, small);
  EXPECT_FALSE(fs::exists(images() / "small@128.png"));

  writeFile(images() / "huge.png", fake::fakeImage("\x89PNG", 60000, 60000));
  EXPECT_FALSE(answer("/row/huge.png").ok) << "over the pixel limit";
  EXPECT_FALSE(answer("/row/abc.png").ok) << "no picture";
  // Set after the other failures, as it stays on and would hide their causes. A 4000 by 4000
  // picture is within the pixel limit, so only the slow decoding can fail it.
  platform.images.tooSlow = true;
  writeFile(images() / "slow.png", fake::fakeImage("\x89PNG", 4000, 4000));
  EXPECT_FALSE(answer("/row/slow.png").ok) << "decoding past the budget";
}

TEST_F(SizedPictureTest, AKeptCopyThatIsALinkIsNotFollowed) {
  writeFile(images() / "big.png", fake::fakeImage("\x89PNG", 4000, 4000));
  // The link has the very name the row's copy would have, so a lookup by name alone would serve
  // the secret.
  fs::create_symlink(root() / "secret.txt", images() / "big@128.png");
  const auto row = answer("/row/big.png");
  EXPECT_NE(std::string(row.body.begin(), row.body.end()), "outside");
  EXPECT_EQ(sizeOf(row)->width, 128);
  // Writing through the link would have overwritten its target, so the copy has to take the link's
  // place instead.
  EXPECT_EQ(readWholeFile(root() / "secret.txt"), "outside") << "the copy replaced the link";
}

}  // namespace
}  // namespace quillmar
