// The web view in a real WebKit engine: the private scheme serving a page with a font and a
// picture, the message channel both ways, script results, navigation policy and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>

#include "gtk/imaging/gdk_pixbuf_image_codec.h"
#include "gtk/webkit/webkit_view.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;
using testing::runFor;
using testing::runUntil;

// Each test builds a WebKitView on the fixture's RecordingDelegate and a scheme handler that reads
// files from a folder shared by the suite. The page reports by message how many font faces loaded
// (-1 on failure) and how wide its picture is, and loadPage waits for both, so a test goes on with
// a finished page. Scripts go in through evaluate; their results return through its callback or as
// messages that the delegate keeps in order of arrival. The delegate also rules on navigations,
// and the handler's request list shows what the engine asked for.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
@font-face { font-family: Served; src: url("fonts/served.ttf"); }
body { font-family: Served; }
</style></head><body>
<img id="picture" src="quillmar://app/pictures/dot%20pic.png">
<input id="field" value="hello">
<script>
const post = m => window.webkit.messageHandlers.qm.postMessage(m);
window.QM = { receive: m => post({cmd: 'echo', m}) };
document.fonts.load('16px Served').then(faces => post({cmd: 'font', loaded: faces.length}),
                                        () => post({cmd: 'font', loaded: -1}));
const picture = document.getElementById('picture');
const reportPicture = () => post({cmd: 'picture', width: picture.naturalWidth});
picture.complete ? reportPicture() : (picture.onload = picture.onerror = reportPicture);
</script></body></html>)";

struct RecordingDelegate : WebViewDelegate {
  void scriptMessage(std::string json) override { messages.push_back(Json::parse(json)); }
  bool allowNavigation(const NavigationAction& action) override {
    navigations.push_back(action);
    // Other schemes are recorded but refused, so no test leaves the served folder.
    return action.scheme == "quillmar";
  }
  void navigationFailed(const std::string& description) override {
    failures.push_back(description);
  }
  void contentProcessTerminated() override { ++terminations; }

  // Gives the first message with this command; later ones with the same command are found only by
  // walking through messages.
  std::optional<Json> message(const std::string& command) const {
    for (const auto& m : messages) {
      if (m.value("cmd", "") == command) return m;
    }
    return std::nullopt;
  }

  std::vector<Json> messages;
  std::vector<NavigationAction> navigations;
  std::vector<std::string> failures;
  int terminations = 0;
};

class WebKitViewTest : public ::testing::Test {
 protected:
  // The folder is written once for the suite and only read by the tests.
  static void SetUpTestSuite() {
    root = fs::temp_directory_path() / ("qm-web-" + std::to_string(getpid()));
    fs::create_directories(root / "fonts");
    fs::create_directories(root / "pictures");
    std::ofstream(root / "index.html") << kPage;
    // Needs the DejaVu font installed at this path: copy_file throws when the source is missing.
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root / "fonts" / "served.ttf",
                  fs::copy_options::overwrite_existing);
    // Seven pixels wide and three high at four bytes each, 84 bytes in all. The width of 7 is what
    // the page reports back, and the space in the file name makes the address need a %20.
    const Bytes png = *GdkPixbufImageCodec().encodePNG(Bitmap{7, 3, Bytes(7 * 3 * 4, 200)});
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test reads it.
    std::ofstream(root / "pictures" / "dot pic.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  static void TearDownTestSuite() { fs::remove_all(root); }

  // Serves the test's folder the way the program's handler does: whole files, fixed types.
  static SchemeResponse serve(const SchemeRequest& request, std::vector<SchemeRequest>& seen) {
    // Noted before the lookup, so requests for missing files are listed too.
    seen.push_back(request);
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"}, {".ttf", "font/ttf"}, {".png", "image/png"}};
    // The leading slash has to go, because appending an absolute path would replace root instead
    // of extending it. An empty path leads to root itself, which the check below turns away.
    const fs::path file = root / request.path.substr(request.path.empty() ? 0 : 1);
    std::ifstream in(file, std::ios::binary);
    // A directory may open as a stream, hence the second check. The default response stands for
    // failure, which the missing-page test relies on.
    if (!in || !fs::is_regular_file(file)) return {};
    Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto type = types.find(file.extension().string());
    // Braced initialisers are evaluated from left to right, so the size is read before the body is
    // moved away.
    return SchemeResponse{
        true,
        0,
        {{"Content-Type", type == types.end() ? "application/octet-stream" : type->second},
         {"Content-Length", std::to_string(body.size())},
         {"Cache-Control", "no-store"}},
        std::move(body),
        {}};
  }

  // The handler uses this fixture and its request list; the views are locals of the test bodies
  // and so end before it.
  WebViewConfig config(std::string userScript = "") {
    return WebViewConfig{"quillmar", [this](const SchemeRequest& r) { return serve(r, requests); },
                         "qm",       std::move(userScript),
                         false,      false};
  }

  void loadPage(WebKitView& view) {
    view.load("quillmar://app/index.html", 60);
    ASSERT_TRUE(runUntil([&] { return delegate.message("picture") && delegate.message("font"); }));
  }

  // The outer optional says that the answer has come, the inner one whether the script gave a
  // value. A script that throws becomes "<script error>", while undefined arrives as a JSON null.
  Json evaluated(WebKitView& view, const std::string& script) {
    std::optional<std::optional<Json>> result;
    view.evaluate(script, [&](std::optional<Json> value) { result = std::move(value); });
    EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
    return result && *result ? **result : Json("<script error>");
  }

  static inline fs::path root;
  RecordingDelegate delegate;
  std::vector<SchemeRequest> requests;
};

TEST_F(WebKitViewTest, ServesThePageItsFontAndItsPictureOverTheScheme) {
  WebKitView view(config(), delegate);
  loadPage(view);
  EXPECT_EQ(delegate.message("font")->at("loaded"), 1);
  EXPECT_EQ(delegate.message("picture")->at("width"), 7);
  // The path reaches the handler decoded once, the host as written.
  const auto picture = std::ranges::find_if(
      requests, [](const SchemeRequest& r) { return r.path == "/pictures/dot pic.png"; });
  ASSERT_NE(picture, requests.end());
  EXPECT_EQ(picture->host, "app");
  EXPECT_EQ(picture->url, "quillmar://app/pictures/dot%20pic.png");
}

TEST_F(WebKitViewTest, AnAnswerPutOffIsGivenWhenTheHandlerHasIt) {
  // Declared before the view, so that the list is still there for as long as the view can call the
  // handler.
  std::vector<std::function<void()>> pending;
  WebViewConfig putOff = config();
  putOff.schemeHandler = [this, &pending](const SchemeRequest& request) {
    SchemeResponse answer = serve(request, requests);
    if (request.path != "/pictures/dot pic.png") return answer;
    SchemeResponse later;
    // The answer is copied into the closure, since this call is long over when the response is
    // finally given.
    later.later = [&pending, answer](SchemeResponder respond) {
      pending.push_back([respond, answer] { respond(answer); });
    };
    return later;
  };
  WebKitView view(putOff, delegate);
  view.load("quillmar://app/index.html", 60);
  // The font message proves that the page's script has run, so a missing picture message can only
  // come from the unanswered request.
  ASSERT_TRUE(runUntil([&] { return !pending.empty() && delegate.message("font"); }));
  runFor(0.3);
  EXPECT_FALSE(delegate.message("picture")) << "the picture waits for its answer";
  // Answers from the test body, outside any call of the handler, which is the case that putting
  // off is meant for.
  for (const auto& answer : pending) answer();
  ASSERT_TRUE(runUntil([&] { return delegate.message("picture").has_value(); }));
  EXPECT_EQ(delegate.message("picture")->at("width"), 7);
}

TEST_F(WebKitViewTest, MessagesGoBothWaysAndScriptsAnswer) {
  WebKitView view(config("window.webkit.messageHandlers.qm.postMessage({cmd: 'injected', "
                         "top: window === window.top, ready: document.readyState})"),
                  delegate);
  loadPage(view);
  ASSERT_TRUE(delegate.message("injected"));
  EXPECT_EQ(delegate.message("injected")->at("top"), true);
  // The injected script runs only once the document has been parsed, so it can rely on the page's
  // elements.
  EXPECT_NE(delegate.message("injected")->at("ready"), "loading");

  // The text goes beyond ASCII and the number beyond 32 bits; both have to survive the way into
  // the page and back.
  view.evaluate(R"(window.QM.receive({type: "clip", t: "ünïcode ✓", at: 1767000000000}))");
  ASSERT_TRUE(runUntil([&] { return delegate.message("echo").has_value(); }));
  EXPECT_EQ(delegate.message("echo")->at("m"),
            (Json{{"type", "clip"}, {"t", "ünïcode ✓"}, {"at", 1767000000000}}));

  // Each command is answered once taken: the page can wait for that before it posts the next.
  view.evaluate(
      "const qm = window.webkit.messageHandlers.qm; qm.postMessage({cmd: 'first'})"
      ".then((taken) => qm.postMessage({cmd: 'answered', taken}))");
  ASSERT_TRUE(runUntil([&] { return delegate.message("answered").has_value(); }));
  EXPECT_EQ(delegate.message("answered")->at("taken"), true);

  EXPECT_EQ(evaluated(view, "1 + 1"), 2);
  EXPECT_EQ(evaluated(view, "({a: [1, 'b', null]})"), (Json{{"a", {1, "b", nullptr}}}));
  // Not an error: a script without a result still answers, unlike the one that throws below.
  EXPECT_EQ(evaluated(view, "undefined"), nullptr);
  EXPECT_EQ(evaluated(view, "throw new Error('no')"), "<script error>");
}

TEST_F(WebKitViewTest, ScriptsRunInTheOrderTheyWereHandedOver) {
  WebKitView view(config(), delegate);
  loadPage(view);
  for (int i = 0; i < 20; ++i) view.evaluate("window.QM.receive(" + std::to_string(i) + ")");
  // Twenty echoes plus the font and picture messages from loading the page make 22.
  ASSERT_TRUE(runUntil([&] { return delegate.messages.size() >= 22; }));
  std::vector<int> order;
  for (const auto& m : delegate.messages) {
    if (m.value("cmd", "") == "echo") order.push_back(m.at("m"));
  }
  std::vector<int> expected(20);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
}

TEST_F(WebKitViewTest, NavigationAsksTheDelegateAndStaysOnTheSchemeWhenRefused) {
  WebKitView view(config(), delegate);
  loadPage(view);
  view.evaluate("location.href = 'https://example.invalid/page'");
  ASSERT_TRUE(runUntil([&] {
    return std::ranges::any_of(delegate.navigations,
                               [](const NavigationAction& a) { return a.scheme == "https"; });
  }));
  // Leaves time for a wrongly allowed navigation to take effect before the address is checked.
  runFor(0.5);
  EXPECT_EQ(evaluated(view, "location.href"), "quillmar://app/index.html");
  // A refusal by the delegate is a decision and must not be reported as a failed navigation.
  EXPECT_TRUE(delegate.failures.empty());
}

TEST_F(WebKitViewTest, AMissingPageIsReportedAsAFailedNavigation) {
  WebKitView view(config(), delegate);
  view.load("quillmar://app/missing.html", 60);
  ASSERT_TRUE(runUntil([&] { return !delegate.failures.empty(); }));
  EXPECT_FALSE(delegate.failures[0].empty());
}

TEST_F(WebKitViewTest, AnEndedContentProcessIsReported) {
  WebKitView view(config(), delegate);
  loadPage(view);
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view.widget()));
  ASSERT_TRUE(runUntil([&] { return delegate.terminations == 1; }));
  // The font and picture messages of the first load would otherwise satisfy loadPage at once,
  // without the page having been served again.
  delegate.messages.clear();
  loadPage(view);  // the same view serves the page again
}

}  // namespace
}  // namespace quillmar::gtk
