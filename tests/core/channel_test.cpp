#include "core/bridge/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

using Types = std::vector<std::string>;

class Channel : public testing::PanelHostTest {
 protected:
  Channel() { app->panel.build(); }

  static Json message(const std::string& type) { return {{"type", type}}; }
  static Json init() { return {{"type", "init"}, {"state", ""}}; }
  static Json clip(int n, std::size_t length = 1) {
    return {{"type", "clip"}, {"t", std::to_string(n) + std::string(length, 'x')}, {"src", ""}};
  }
  // The page saves a state that holds the first `seen` messages since its "init".
  void save(std::optional<std::int64_t> seen) {
    Json command{{"cmd", "save"}, {"data", "{}"}};
    if (seen) command["seen"] = *seen;
    web().post(command);
  }
  std::vector<std::string> textsDelivered(std::size_t from) {
    std::vector<std::string> texts;
    const auto delivered = web().delivered();
    for (std::size_t i = from; i < delivered.size(); ++i)
      texts.push_back(delivered[i].value("t", delivered[i].value("type", "")));
    return texts;
  }
};

TEST_F(Channel, WhileNotReadyEverythingButTicksWaitsForInit) {
  app->channel.emit(message("tick"));
  app->channel.emit(message("next"));
  app->channel.emit(message("show"));
  app->channel.emit(message("tick"));
  app->channel.emit({{"type", "clip"}, {"t", "a"}});
  app->channel.emit({{"t", "no type"}});
  app->channel.emit({{"type", 7}});
  EXPECT_TRUE(web().delivered().empty());
  ASSERT_EQ(app->channel.pending().size(), 5u);

  app->channel.becomeReady(init());
  app->channel.emit(message("tick"));
  EXPECT_EQ(web().deliveredTypes(), (Types{"init", "next", "show", "clip", "", "", "tick"}));
  EXPECT_EQ(web().delivered()[4], (Json{{"t", "no type"}}));
  EXPECT_EQ(web().delivered()[5], (Json{{"type", 7}}));
  EXPECT_TRUE(app->channel.pending().empty());
}

TEST_F(Channel, DeliversOneCompactScriptPerMessage) {
  app->channel.becomeReady(init());
  web().scripts.clear();
  app->channel.emit({{"type", "ocr"}, {"id", 3}, {"text", "a b"}, {"ask", false}});
  ASSERT_EQ(web().scripts.size(), 1u);
  EXPECT_EQ(web().scripts[0],
            R"(window.QM && window.QM.receive({"ask":false,"id":3,"text":"a b","type":"ocr"}))");
}

TEST_F(Channel, StringsReachTheReceiverUnchanged) {
  app->channel.becomeReady(init());
  const std::vector<std::string> texts = {
      "say \"hi\"",
      "C:\\path\\n",
      "line\nbreak\r\ttab",
      "a\u2028b\u2029c",
      "</script><script>alert(1)</script>",
      "');window.QM.receive({});('",
      std::string("nul\0and\x01\x1f", 12),
      "مرحبا 🇯🇵 e\u0301 👨‍👩‍👧",
  };
  for (const auto& text : texts) app->channel.emit({{"type", "clip"}, {"t", text}});

  const auto delivered = web().delivered();
  ASSERT_EQ(delivered.size(), texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(delivered[i + 1]["t"], texts[i]);
    const std::string& script = web().scripts[web().scripts.size() - texts.size() + i];
    // A script that holds no raw line terminator parses the same in every engine.
    EXPECT_EQ(script.find_first_of("\n\r"), std::string::npos) << script;
    EXPECT_EQ(script.find("\u2028"), std::string::npos) << script;
    EXPECT_EQ(script.find("\u2029"), std::string::npos) << script;
  }
}

// One string that is not UTF-8 (a Latin-1 window class, a clip source) costs neither its
// message nor the page's start: the bad bytes become U+FFFD, and the log says so once.
TEST_F(Channel, AStringThatIsNotUtf8IsRepairedAndTheMessageDelivered) {
  app->channel.emit({{"type", "clip"}, {"t", "bad \xff"}});
  app->channel.emit(message("next"));
  app->channel.becomeReady({{"type", "init"}, {"apps", {"Caf\xe9", "xterm"}}});
  app->channel.emit({{"type", "clip"}, {"src", "\xc3"}});
  app->channel.emit(message("show"));
  EXPECT_EQ(web().deliveredTypes(), (Types{"init", "clip", "next", "clip", "show"}));
  const auto delivered = web().delivered();
  EXPECT_EQ(delivered[0]["apps"], (Json{"Caf\uFFFD", "xterm"}));
  EXPECT_EQ(delivered[1]["t"], "bad \uFFFD");
  EXPECT_EQ(delivered[3]["src"], "\uFFFD");
  EXPECT_EQ(logMessages().size(), 1u);
}

TEST_F(Channel, AReloadKeepsTheQueueAndNeverRepeatsWhatThePageSaved) {
  app->channel.becomeReady(init());
  app->channel.emit({{"type", "clip"}, {"t", "first"}});
  save(1);
  app->panel.loadPage();
  app->channel.emit({{"type", "clip"}, {"t", "second"}});
  app->channel.emit(message("tick"));
  EXPECT_EQ(web().deliveredTypes(), (Types{"init", "clip"}));

  app->channel.becomeReady(init());
  const auto delivered = web().delivered();
  EXPECT_EQ(web().deliveredTypes(), (Types{"init", "clip", "init", "clip"}));
  EXPECT_EQ(delivered[1]["t"], "first");
  EXPECT_EQ(delivered[3]["t"], "second");
}

// A page can go (its web process ends) after it was handed a clip and before it saved it: the
// clip goes to the next page, in its place, and nothing is ever sent twice to the same page.
TEST_F(Channel, WhatAGonePageHadNotSavedGoesToTheNextPageInOrder) {
  app->channel.becomeReady(init());
  app->channel.emit({{"type", "clip"}, {"t", "a"}});
  app->channel.emit(message("show"));
  app->channel.emit({{"type", "clip"}, {"t", "b"}});
  save(2);  // holds "a" (and the "show"), not "b"
  app->channel.emit({{"type", "board"}, {"data", {{"name", "imported"}}}});
  app->channel.emit(message("next"));
  app->channel.emit({{"type", "clip"}, {"t", "c"}});
  const std::size_t firstPage = web().delivered().size();
  EXPECT_EQ(textsDelivered(1), (std::vector<std::string>{"a", "show", "b", "board", "next", "c"}));

  app->panel.contentProcessTerminated();
  app->channel.emit({{"type", "clip"}, {"t", "d"}});
  EXPECT_EQ(web().delivered().size(), firstPage) << "nothing goes to a page that is gone";
  platform.clock.advance(1);  // the reload
  app->channel.becomeReady(init());
  EXPECT_EQ(textsDelivered(firstPage), (std::vector<std::string>{"init", "b", "board", "c", "d"}));
  const auto log = logMessages();
  EXPECT_NE(
      std::ranges::find(log, "page gone before saving 3 messages: they wait for the next page"),
      log.end());

  // The new page counts from its own "init": its save of three holds "b", the board and "c".
  app->channel.emit({{"type", "clip"}, {"t", "e"}});
  save(3);
  app->panel.loadPage();
  app->channel.becomeReady(init());
  EXPECT_EQ(textsDelivered(firstPage + 6), (std::vector<std::string>{"init", "d", "e"}));
}

// A save without a count holds everything delivered so far; a save without a document holds
// nothing; a second "ready" comes from a new page, which starts from the saved state.
TEST_F(Channel, WhichSavesHoldWhatAndASecondReady) {
  app->channel.becomeReady(init());
  app->channel.emit({{"type", "clip"}, {"t", "a"}});
  app->channel.emit({{"type", "clip"}, {"t", "b"}});
  save(std::nullopt);
  app->channel.emit({{"type", "clip"}, {"t", "c"}});
  web().post({{"cmd", "save"}, {"seen", 3}});
  web().post({{"cmd", "save"}, {"data", "{}"}, {"seen", "3"}});  // not a count: holds all
  app->channel.emit({{"type", "clip"}, {"t", "d"}});
  web().post({{"cmd", "save"}, {"data", 7}, {"seen", 4}});
  const std::size_t firstPage = web().delivered().size();
  app->channel.becomeReady(init());
  EXPECT_EQ(textsDelivered(firstPage), (std::vector<std::string>{"init", "d"}));
}

// Sent again or not, what waits for a page stays within the queue's bound, oldest clips first.
TEST_F(Channel, WhatWaitsAgainStaysWithinTheQueuesBound) {
  app->channel.becomeReady(init());
  for (int n = 0; n < 700; ++n) app->channel.emit(clip(n));
  EXPECT_EQ(app->channel.unsavedCount(), 500u) << "a page that never saves keeps the newest";
  app->panel.contentProcessTerminated();
  for (int n = 700; n < 800; ++n) app->channel.emit(clip(n));
  ASSERT_EQ(app->channel.pending().size(), 500u);
  EXPECT_EQ(app->channel.pending().front()["t"], "300x");
  EXPECT_EQ(app->channel.pending().back()["t"], "799x");
}

TEST_F(Channel, ASecondReadyDeliversAFreshInit) {
  app->channel.emit(message("next"));
  app->channel.becomeReady(init());
  app->channel.becomeReady({{"type", "init"}, {"state", "again"}});
  EXPECT_EQ(web().deliveredTypes(), (Types{"init", "next", "init"}));
  EXPECT_EQ(web().delivered()[2]["state"], "again");
}

TEST_F(Channel, TheQueueKeepsTheNewestFiveHundredMessagesDroppingOnlyClips) {
  app->channel.emit({{"type", "show"}, {"reason", "hotkey"}});
  for (int n = 0; n < 300; ++n) app->channel.emit(clip(n));
  app->channel.emit({{"type", "board"}, {"data", nullptr}});
  for (int n = 300; n < 600; ++n) app->channel.emit(clip(n));

  ASSERT_EQ(app->channel.pending().size(), 500u);
  EXPECT_EQ(app->channel.pending()[0]["type"], "show");
  EXPECT_EQ(app->channel.pending()[1]["t"], "102x") << "the 102 oldest clips are gone";
  EXPECT_EQ(app->channel.pending()[199]["type"], "board");
  EXPECT_EQ(app->channel.pending().back()["t"], "599x");
  EXPECT_EQ(app->channel.droppedClips(), 102u);
  EXPECT_EQ(logMessages(),
            std::vector<std::string>{"page not ready: dropping the oldest clips waiting for it"});

  app->channel.becomeReady({{"type", "init"}});
  EXPECT_EQ(web().delivered().size(), 501u);
  EXPECT_EQ(logMessages().back(), "page ready: 102 clips were dropped meanwhile");

  // Everything but clips is kept whatever the bound: the user's own actions and awaited answers.
  save(std::nullopt);
  app->panel.loadPage();
  for (int n = 0; n < 600; ++n) app->channel.emit({{"type", "next"}});
  app->channel.emit(clip(1));
  EXPECT_EQ(app->channel.pending().size(), 600u);
  EXPECT_EQ(app->channel.pending().back()["type"], "next");
}

TEST_F(Channel, TheQueueKeepsNoMoreThanSixtyFourMegabytesOfClips) {
  const std::size_t length = 200000;
  for (int n = 0; n < 400; ++n) app->channel.emit(clip(n, length));
  const std::size_t each = clip(100, length).dump().size();
  const std::size_t fitting = 64u * 1024 * 1024 / each;
  ASSERT_EQ(app->channel.pending().size(), fitting);
  EXPECT_EQ(app->channel.pending().front()["t"], clip(int(400 - fitting), length)["t"]);
  EXPECT_EQ(app->channel.pending().back()["t"], clip(399, length)["t"]);
}

TEST(ChannelScripts, DoNothingWithoutTheReceiver) {
  // Both scripts guard on window.QM before touching it.
  EXPECT_EQ(std::string(kFlushScript), "window.QM && window.QM.flush && window.QM.flush(); 1");
  EXPECT_EQ(deliveryScript(Json{{"type", "x"}}).script,
            R"(window.QM && window.QM.receive({"type":"x"}))");
}

}  // namespace
}  // namespace quillmar
