/*
 * Checks that text recognition takes a picture by its plain file name, reads it in the background
 * and answers the page with an "ocr" message carrying the request's id and ask flag. A test sets
 * what the fake recognizer returns, queues work with recognize() and drains the fake clock, which
 * runs both the work and the reply. The platform outlives the app, so its recorded requests can
 * still be examined after a quit. The RecognitionLanguages tests leave the queue out: they call
 * TextRecognition::read directly or ask a new app about Arabic.
 */
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "fake/fake_platform.h"
#include "ready_page_fixture.h"

namespace quillmar {
namespace {

using fake::fakeImage;
using testing::writeFile;

class Recognition : public testing::ReadyPageTest {
 protected:
  Recognition() { writeFile(app->paths.images() / "shot.png", fakeImage("\x89PNG", 8, 8)); }

  std::vector<Json> replies() const { return messagesOfType("ocr"); }
  // Builds the whole message, so comparing with == also catches a missing or an extra field.
  static Json reply(std::int64_t id, const std::string& text, bool ask) {
    return {{"type", "ocr"}, {"id", id}, {"text", text}, {"ask", ask}};
  }
};

TEST_F(Recognition, RecognisesOffTheMainThreadAndRepliesOnIt) {
  // An observation without text is dropped, but an empty one keeps its line. The four entries
  // therefore join to "first line", an empty line and "third".
  platform.ocr.observations = {"first line", std::nullopt, "", "third"};
  app->recognition.recognize("shot.png", 42, true);
  EXPECT_TRUE(platform.ocr.requests.empty()) << "nothing runs before the background work";
  EXPECT_TRUE(replies().empty());

  platform.clock.drain();
  EXPECT_EQ(replies(), std::vector<Json>{reply(42, "first line\n\nthird", true)});
}

TEST_F(Recognition, AFileThatIsMissingOrNoPictureGetsAnEmptyText) {
  writeFile(app->paths.images() / "junk.png", std::string("no picture here"));
  // Text the engine would return if it were run, so a wrong call would show in the replies as well
  // as in the requests.
  platform.ocr.observations = {"never read"};
  app->recognition.recognize("missing.png", 1, false);
  app->recognition.recognize("junk.png", 2, true);
  platform.clock.drain();
  EXPECT_EQ(replies(), (std::vector<Json>{reply(1, "", false), reply(2, "", true)}));
  EXPECT_TRUE(platform.ocr.requests.empty());
}

TEST_F(Recognition, NamesThatAreNotPlainNeverReachAFile) {
  // A real picture one level above the images folder: "../secret.png" would find it if the name
  // were simply joined to the folder.
  writeFile(app->paths.data() / "secret.png", fakeImage("\x89PNG", 8, 8));
  platform.ocr.observations = {"secret"};
  // Two of these could lead to the existing shot.png: the absolute path, and the name with a zero
  // byte, which a C string would cut after "shot.png". The length 10 is given because the literal
  // would otherwise end at that byte: 8 characters, the zero and "x".
  const std::vector<std::string> names{"../secret.png",
                                       "",
                                       ".",
                                       "..",
                                       "a/shot.png",
                                       (app->paths.images() / "shot.png").string(),
                                       std::string("shot.png\0x", 10)};
  for (const auto& name : names) app->recognition.recognize(name, 7, true);
  EXPECT_TRUE(replies().empty()) << "the reply comes later, as for any request";
  platform.clock.drain();
  EXPECT_EQ(replies(), std::vector<Json>(names.size(), reply(7, "", true)));
  EXPECT_TRUE(platform.ocr.requests.empty());
}

TEST_F(Recognition, WorkNotStartedWhenTheAppGoesIsDropped) {
  writeFile(app->paths.images() / "shot.png", fakeImage("\x89PNG", 8, 8));
  platform.ocr.observations = {"text"};
  // This only queues the work. The drain comes after the app is gone, so the queued task must cope
  // with its absence.
  app->recognition.recognize("shot.png", 1, false);
  app.reset();  // quit: the recognizer is about to go too
  platform.clock.drain();
  EXPECT_TRUE(platform.ocr.requests.empty());
}

// Quitting while a long recognition runs: the recognition is asked to stop, so the quit is not
// held for its length, and its reply never reaches the page that is going away.
TEST_F(Recognition, QuitStopsARecognitionUnderWay) {
  // Set from inside the engine. Without waiting for it, finishWork() could run before the
  // recognition began, and the test would cover dropped work instead of stopped work.
  std::promise<void> started;
  bool stopped = false;
  platform.ocr.working = [&](const RecognitionRequest& request) {
    started.set_value();
    std::mutex mutex;
    // The _any variant is needed because its wait takes a stop token. The predicate stays false,
    // so only a stop request or the timeout ends the wait.
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Bounded, so that a quit that never asks fails the test instead of hanging it.
    (void)woken.wait_for(lock, request.stop, std::chrono::seconds(20), [] { return false; });
    stopped = request.stop.stop_requested();
  };
  platform.ocr.observations = {"never sent"};
  app->recognition.recognize("shot.png", 3, false);
  std::thread worker([&] { platform.clock.drain(); });  // the background work, as on a worker
  started.get_future().wait();
  app->finishWork();
  // Joining comes before the next drain and before stopped is read, as the worker thread uses the
  // clock and writes that flag.
  worker.join();
  platform.clock.drain();
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(replies().empty());
}

// A recognition has a time limit of its own, counted from its start: past it the recognition is
// asked to stop, the page gets an empty text and the log says why. Taking the engine's time as
// virtual seconds inside recognize().
TEST_F(Recognition, ARecognitionPastItsTimeLimitIsAbandonedAndLogged) {
  // With a limit of 60 s the first two finish and the third runs over. The second ends 100 s after
  // it was queued, so a limit counted from queueing would wrongly stop it.
  std::vector<double> durations{50, 50, 61};
  std::vector<bool> stopped;
  platform.ocr.working = [&](const RecognitionRequest& request) {
    // One entry is added to stopped per run, so its size is the index of the current run.
    const double duration = durations[stopped.size()];
    platform.clock.advance(duration - 1);
    const bool early = request.stop.stop_requested();
    platform.clock.advance(1);
    stopped.push_back(early || request.stop.stop_requested());
  };
  platform.ocr.observations = {"read"};
  for (std::int64_t id : {1, 2, 3}) app->recognition.recognize("shot.png", id, false);
  platform.clock.drain();
  EXPECT_EQ(stopped, (std::vector<bool>{false, false, true}))
      << "queued behind another, a recognition's limit counts from its own start";
  // The third text is empty although the fake had "read" to give: a result that comes after the
  // limit is discarded.
  EXPECT_EQ(replies(), (std::vector<Json>{reply(1, "read", false), reply(2, "read", false),
                                          reply(3, "", false)}));
  EXPECT_EQ(logMessages(), std::vector<std::string>{"text recognition abandoned after 60 s"});
}

TEST(RecognitionLanguages, PreferredLanguagesTheRecognizerSupportsInOrder) {
  struct Case {
    std::optional<std::vector<std::string>> supported;
    std::vector<std::string> expected;
  };
  // The order is the program's preference, not the recognizer's: "en-US", "ar" becomes "ar",
  // "en-US". Codes must match exactly, so "en-GB", "ara" and "AR" select nothing, and an unknown
  // list counts like an empty one.
  const std::vector<Case> cases{
      {std::vector<std::string>{"en-US", "ar"}, {"ar", "en-US"}},
      {std::vector<std::string>{"en-US", "ar", "ar-SA", "fr-FR"}, {"ar-SA", "ar", "en-US"}},
      {std::vector<std::string>{"en-GB", "ara", "AR"}, {}},
      {std::vector<std::string>{}, {}},
      {std::nullopt, {}},
  };
  for (const auto& c : cases) {
    fake::FakeRecognizer recognizer;
    recognizer.supported = c.supported;
    recognizer.observations = {"only"};
    // Reading goes ahead even when no preferred language is supported; the request then carries an
    // empty list.
    EXPECT_EQ(TextRecognition::read(recognizer, Bitmap{1, 1, {}}), "only");
    ASSERT_EQ(recognizer.requests.size(), 1u);
    const RecognitionRequest& request = recognizer.requests[0];
    EXPECT_EQ(request.languages, c.expected);
    EXPECT_TRUE(request.accurate);
    EXPECT_TRUE(request.languageCorrection);
    EXPECT_TRUE(request.automaticLanguageDetection);
  }
}

TEST(RecognitionLanguages, NoObservationsGiveAnEmptyText) {
  fake::FakeRecognizer recognizer;
  EXPECT_EQ(TextRecognition::read(recognizer, Bitmap{1, 1, {}}), "");
  recognizer.observations = {std::nullopt, std::nullopt};
  EXPECT_EQ(TextRecognition::read(recognizer, Bitmap{1, 1, {}}), "");
}

TEST(RecognitionLanguages, ArabicIsAvailableWhenAnySupportedCodeBeginsWithAr) {
  // A prefix is enough here, so "ar-SA" alone counts, but case matters and "AR" does not.
  const std::vector<std::pair<std::optional<std::vector<std::string>>, bool>> cases{
      {std::vector<std::string>{"en-US", "ar"}, true},
      {std::vector<std::string>{"ar-SA"}, true},
      {std::vector<std::string>{"en-US", "fr-FR", "AR"}, false},
      {std::vector<std::string>{}, false},
      {std::nullopt, false},
  };
  for (const auto& [supported, available] : cases) {
    fake::FakePlatform platform;
    platform.ocr.supported = supported;
    auto app = std::make_shared<App>(platform);
    EXPECT_EQ(app->recognition.arabicAvailable(), available);
  }
}

}  // namespace
}  // namespace quillmar
