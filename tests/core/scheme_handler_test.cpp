#include "core/panel/scheme_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "panel_fixture.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// data/ with images and a state document, web/ with the page, and a secret beside both.
class SchemeHandlerTest : public ::testing::Test {
 protected:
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

  PageDocuments documents;

  fs::path root() const { return folder.path(); }
  fs::path images() const { return root() / "data/images"; }
  fs::path web() const { return root() / "web"; }

  SchemeResponse get(std::optional<std::string> host, const std::string& path) {
    return SchemeHandler(Paths(root() / "data", web()), documents)({"quillmar://...", std::move(host), path});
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

  TempFolder folder;
};

TEST_F(SchemeHandlerTest, ServesTheWholeFileWithExactlyThreeHeaders) {
  const auto response = get("img", "/abc.png");
  ASSERT_TRUE(response.ok);
  EXPECT_EQ(body(response), "png bytes");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Content-Type", "image/png"}, {"Content-Length", "9"}, {"Cache-Control", "no-store"}};
  EXPECT_EQ(response.headers, expected);
}

TEST_F(SchemeHandlerTest, ChoosesTheFolderByTheExactHost) {
  EXPECT_EQ(body(get("app", "/index.html")), "<html>");
  EXPECT_EQ(body(get("other", "/index.html")), "<html>");
  EXPECT_EQ(body(get(std::nullopt, "/index.html")), "<html>");
  EXPECT_FALSE(get("IMG", "/abc.png").ok) << "only the exact host selects the images folder";
  EXPECT_FALSE(get("img", "/index.html").ok);
}

TEST_F(SchemeHandlerTest, DefaultDocumentForEveryHost) {
  EXPECT_EQ(body(get("app", "")), "<html>");
  EXPECT_EQ(body(get("app", "/")), "<html>");
  EXPECT_FALSE(get("img", "/").ok);
  writeFile(images() / "index.html", "images index");
  EXPECT_EQ(body(get("img", "/")), "images index");
}

TEST_F(SchemeHandlerTest, ContentTypeFollowsTheLowerCasedExtension) {
  struct Case {
    std::string path, type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/css/App.CSS", "text/css; charset=utf-8"},
      {"/empty.js", "text/javascript; charset=utf-8"},
      {"/LICENSE", "application/octet-stream"},
      {"/100%.txt", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(header(get("app", c.path), "Content-Type"), c.type) << c.path;
  }
  EXPECT_EQ(header(get("app", "/empty.js"), "Content-Length"), "0");
}

TEST_F(SchemeHandlerTest, DecodesThePathOnceMoreAndKeepsItWhenAnEscapeIsInvalid) {
  EXPECT_EQ(body(get("app", "/a%20b.html")), "spaced");
  EXPECT_EQ(body(get("app", "/100%.txt")), "percent");
}

TEST_F(SchemeHandlerTest, FoldersAndMissingFilesFail) {
  for (const auto* path : {"/fonts/", "/fonts", "/css", "/missing.js"}) {
    const auto response = get("app", path);
    EXPECT_FALSE(response.ok) << path;
    EXPECT_EQ(response.errorCode, -1100) << path;
  }
}

TEST_F(SchemeHandlerTest, NothingOutsideItsFolderIsServed) {
  fs::create_symlink("../state.json", images() / "state.png");
  fs::create_symlink(root() / "secret.txt", images() / "secret.png");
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
      {"app", "/../secret.txt"},
      {"app", "/..%2Fsecret.txt"},
      {"app", "/../data/state.json"},
      {"app", "/../web-other/index.html"},
      // Documents come only from what "init" left, never from a file.
      {"doc", "/state"},
      {"doc", "/../state.json"},
      {"doc", "/../data/state.json"},
  };
  writeFile(root() / "web-other/index.html", "a neighbour sharing the prefix");
  for (const auto& c : cases) {
    const auto response = get(c.host, c.path);
    EXPECT_FALSE(response.ok) << c.host << c.path;
    EXPECT_TRUE(response.body.empty()) << c.host << c.path;
  }
}

TEST_F(SchemeHandlerTest, LinksThatStayInsideTheFolderAreServed) {
  fs::create_symlink("abc.png", images() / "same.png");
  EXPECT_EQ(body(get("img", "/same.png")), "png bytes");
  EXPECT_EQ(body(get("img", "/./sub/../abc.png")), "png bytes");

  // Build trees link the page folder in from elsewhere.
  fs::create_symlink(web(), root() / "linked-web");
  const SchemeHandler linked(Paths(root() / "data", root() / "linked-web"), documents);
  EXPECT_TRUE(linked({"quillmar://app/index.html", "app", "/index.html"}).ok);
}

}  // namespace
}  // namespace quillmar
