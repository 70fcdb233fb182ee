// X11Clipboard against real X clients (xclip, x_peer), beyond the shared contract: raw X
// targets, pictures sent in pieces, what is served to others at any size, owners that stall or
// die, and the hand-over to a clipboard manager.
#include "gtk/x11/x11_clipboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "gtk/gobject_ptr.h"
#include "gtk/x11/x11_util.h"
#include "support/gtk_test_support.h"
#include "support/x_peers.h"

namespace quillmar::gtk {
namespace {

using testing::BackgroundPeer;
using testing::runPeer;
using testing::runUntil;
using testing::StallProbe;
using testing::xPeer;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool has(const std::vector<std::string>& types, const std::string& type) {
  return std::ranges::find(types, type) != types.end();
}

class X11ClipboardTest : public ::testing::Test {
 protected:
  // The previous test's owner going away may still be on its way (late under load): wait until
  // the clipboard has been quiet for a moment, so a case never takes that change for its own.
  void SetUp() override {
    long seen;
    do {
      seen = board.changeCount();
      testing::runFor(0.3);
    } while (seen != board.changeCount() || board.fetching());
  }
  // Waits until the count moves past `before`: the copy has been read.
  bool settled(long before) {
    return runUntil([&] { return board.changeCount() != before; });
  }
  void copyWithXclip(const std::string& target, const Bytes& data) {
    testing::feedPeer({"xclip", "-selection", "clipboard", "-t", target, "-i"}, data);
  }
  std::string readWithXclip(const std::string& target) {
    return runPeer({"xclip", "-selection", "clipboard", "-t", target, "-o"});
  }

  // The stall limit leaves room for a peer starved of CPU by a loaded machine; owners meant to
  // stall here stall for far longer.
  X11Clipboard board{2.0};
};

TEST_F(X11ClipboardTest, TextCopiedByAnotherProgramIsReadWithItsTypes) {
  long before = board.changeCount();
  copyWithXclip("UTF8_STRING", bytesOf("héllo from xclip"));
  ASSERT_TRUE(settled(before));
  EXPECT_EQ(board.text(), "héllo from xclip");
  EXPECT_TRUE(has(board.types(), "UTF8_STRING"));
  EXPECT_TRUE(has(board.types(), kClipboardText));
}

TEST_F(X11ClipboardTest, PasswordManagerHintShowsAmongTheRawTypes) {
  long before = board.changeCount();
  BackgroundPeer owner({xPeer(), "own", "UTF8_STRING=hunter2", "x-kde-passwordManagerHint=secret"});
  ASSERT_TRUE(settled(before));
  EXPECT_TRUE(has(board.types(), kClipboardPasswordHint));
  EXPECT_EQ(board.text(), "hunter2");
}

TEST_F(X11ClipboardTest, PicturesAreReadWholeAlsoWhenSentInPieces) {
  // The large one is over xclip's single-request size, so it arrives by INCR.
  for (int side : {16, 800}) {
    Bytes png = testing::noisePNG(side, side);
    long before = board.changeCount();
    copyWithXclip("image/png", png);
    ASSERT_TRUE(settled(before)) << side;
    EXPECT_THAT(board.data(kClipboardPNG), ::testing::Pointee(png)) << side;
    EXPECT_FALSE(board.text().has_value()) << side;
  }
}

TEST_F(X11ClipboardTest, OwnWritesCountAtOnceAndAreServedToOthers) {
  long before = board.changeCount();
  board.clearContents();
  board.setText("written by us ✓");
  EXPECT_NE(board.changeCount(), before);
  long own = board.changeCount();
  EXPECT_EQ(board.text(), "written by us ✓");
  EXPECT_EQ(readWithXclip("UTF8_STRING"), "written by us ✓");
  // Our own ownership notice arrives later and must not count as another change.
  testing::runFor(0.2);
  EXPECT_EQ(board.changeCount(), own);

  Bytes png = testing::noisePNG(300, 300);
  board.clearContents();
  board.writeItem({{kClipboardPNG, png}, {kClipboardTIFF, bytesOf("tiff")}});
  std::string served = readWithXclip("image/png");
  EXPECT_EQ(Bytes(served.begin(), served.end()), png);
  std::string targets = readWithXclip("TARGETS");
  EXPECT_NE(targets.find("image/tiff"), std::string::npos);
}

TEST_F(X11ClipboardTest, OwnCopiesOfAnySizeReachOtherPrograms) {
  struct Case {
    const char* name;
    std::string target;
    Bytes bytes;
  };
  const Case cases[] = {
      {"small text", "UTF8_STRING", bytesOf("small")},
      {"20 MB text", "UTF8_STRING", Bytes(20'000'000, 'q')},
      {"18 MB picture", "image/png", testing::noisePNG(2200, 2200)},
  };
  for (const auto& [name, target, bytes] : cases) {
    board.clearContents();
    if (target == "UTF8_STRING")
      board.setText(std::string(bytes.begin(), bytes.end()));
    else
      board.writeItem({{kClipboardPNG, bytes}});
    StallProbe probe;
    const auto start = std::chrono::steady_clock::now();
    std::string served = readWithXclip(target);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf(
        "[figure] xclip -o received the own %s (%zu bytes) in %.0f ms; longest main-loop "
        "stall %.0f ms\n",
        name, bytes.size(), took.count() * 1000, probe.worstMs());
    EXPECT_EQ(served.size(), bytes.size()) << name;
    EXPECT_TRUE(Bytes(served.begin(), served.end()) == bytes) << name;  // not printed: too long
  }
}

TEST_F(X11ClipboardTest, ALargeOwnCopyPastesIntoTheProgramsOwnWindowsToo) {
  const std::string text(3'000'000, 'w');
  board.clearContents();
  board.setText(text);
  GCharPtr pasted(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(text == pasted.get());
}

TEST_F(X11ClipboardTest, APromisedFormIsMadeOnlyForTheReaderThatAsks) {
  int made = 0;
  board.clearContents();
  board.writeItem({{kClipboardPNG, testing::noisePNG(8, 8)}});
  board.promiseData(kClipboardTIFF, [&] {
    ++made;
    return std::optional(bytesOf("tiff bytes"));
  });
  EXPECT_NE(readWithXclip("TARGETS").find("image/tiff"), std::string::npos);
  readWithXclip("image/png");
  EXPECT_EQ(made, 0);
  EXPECT_EQ(readWithXclip("image/tiff"), "tiff bytes");
  EXPECT_EQ(readWithXclip("image/tiff"), "tiff bytes");
  EXPECT_EQ(made, 1);
}

TEST_F(X11ClipboardTest, ASlowPictureBesideTheTextNeverCostsTheText) {
  long before = board.changeCount();
  BackgroundPeer owner(
      {xPeer(), "own", "--delay=image/png:60", "UTF8_STRING=the text", "image/png=#1000"});
  // A change announced late by the test before this one may come first: wait for this owner's.
  ASSERT_TRUE(runUntil([&] {
    return board.changeCount() != before && !board.fetching() && board.text() == "the text";
  }));
  // The picture is offered but never asked for, so its owner's slowness cost nothing.
  EXPECT_TRUE(has(board.types(), kClipboardPNG));
  EXPECT_FALSE(board.data(kClipboardPNG));
}

TEST_F(X11ClipboardTest, TheOwnCopyOutlivesTheProgramThroughTheClipboardManager) {
  struct Case {
    const char* name;
    std::vector<std::string> manager;  // none: no manager runs
    bool kept;
  };
  const Case cases[] = {
      {"no manager", {}, false},
      {"manager that never answers", {xPeer(), "manager", "--stall"}, false},
      {"manager", {xPeer(), "manager"}, true},
  };
  for (const auto& [name, manager, kept] : cases) {
    std::optional<BackgroundPeer> running;
    if (!manager.empty()) running.emplace(manager);
    const std::string text = std::string("kept by the ") + name;
    std::chrono::duration<double> took{};
    {
      X11Clipboard exiting;
      exiting.clearContents();
      exiting.setText(text);
      const auto start = std::chrono::steady_clock::now();
      exiting.handOver();
      took = std::chrono::steady_clock::now() - start;
    }
    EXPECT_LT(took.count(), 1.2) << name;
    EXPECT_EQ(readWithXclip("UTF8_STRING") == text, kept) << name;
  }
}

TEST_F(X11ClipboardTest, StalledOrDyingOwnerCostsOnlyThatCopy) {
  for (const char* mode : {"--stall", "--die-on-data"}) {
    long before = board.changeCount();
    int ticks = 0;
    auto tick = [](gpointer n) -> gboolean {
      ++*static_cast<int*>(n);
      return G_SOURCE_CONTINUE;
    };
    guint ticker = g_timeout_add(20, tick, &ticks);
    {
      BackgroundPeer owner({xPeer(), "own", mode, "UTF8_STRING=never delivered"});
      ASSERT_TRUE(settled(before)) << mode;
      g_source_remove(ticker);
      // A silent owner is waited for while the loop goes on; a dying one ends the read at once.
      if (std::string(mode) == "--stall") {
        EXPECT_GT(ticks, 5) << "the loop stood still";
      }
      EXPECT_FALSE(board.text().has_value()) << mode;
    }
    testing::runFor(0.3);  // the owner's end is one more change
  }
  // The next ordinary copy is read again.
  long before = board.changeCount();
  copyWithXclip("UTF8_STRING", bytesOf("after the stall"));
  ASSERT_TRUE(settled(before));
  EXPECT_EQ(board.text(), "after the stall");
}

// A notice not handled yet stands in for a lost one: the recheck, as done at every show, finds
// the new owner by itself and reads its copy, and reads nothing again while the owner stays.
TEST_F(X11ClipboardTest, ARecheckReadsACopyWhoseNoticeItHasNotHad) {
  EXPECT_TRUE(board.announcesChanges());
  const Window previous = XGetSelectionOwner(xdisplay(), atom("CLIPBOARD"));
  const long before = board.changeCount();
  // Copied while the main loop stands still, so the notice of the new owner stays unread.
  ASSERT_EQ(std::system("printf 'not announced yet' | xclip -selection clipboard -i"), 0);
  for (int wait = 0; wait < 1000 && XGetSelectionOwner(xdisplay(), atom("CLIPBOARD")) == previous;
       ++wait) {
    g_usleep(10000);
  }
  ASSERT_FALSE(board.fetching());
  board.recheck();
  EXPECT_TRUE(board.fetching());
  ASSERT_TRUE(settled(before));
  EXPECT_EQ(board.text(), "not announced yet");
  testing::runFor(0.3);
  const long read = board.changeCount();
  board.recheck();
  EXPECT_FALSE(board.fetching());
  testing::runFor(0.3);
  EXPECT_EQ(board.changeCount(), read);
}

Bytes madeValid(const Bytes& text) {
  GCharPtr valid(g_utf8_make_valid(reinterpret_cast<const gchar*>(text.data()),
                                   static_cast<gssize>(text.size())));
  return bytesOf(valid.get());
}

// Text arrives in pieces cut anywhere, inside characters too; it is made valid as it arrives.
TEST_F(X11ClipboardTest, TextIsMadeValidUTF8AlsoWhenSentInPieces) {
  Bytes large;  // over xclip's single-request size: sent by INCR
  for (int i = 0; i < 1'000'000; ++i) large.insert(large.end(), {0xf0, 0x9f, 0x98, 0x80, 'a'});
  Bytes largeMalformed = large;
  for (std::size_t i = 1000; i < largeMalformed.size(); i += 1001) largeMalformed[i] = 0xff;
  const std::tuple<const char*, const char*, Bytes, Bytes> cases[] = {
      {"malformed", "UTF8_STRING", {'o', 'k', 0xff, 0xfe, '!'}, bytesOf("ok\uFFFD\uFFFD!")},
      {"large, cut inside characters", "UTF8_STRING", large, large},
      {"large and malformed", "UTF8_STRING", largeMalformed, madeValid(largeMalformed)},
      {"Latin-1", "STRING", {'c', 'a', 'f', 0xe9}, bytesOf("café")},
  };
  for (const auto& [name, target, sent, read] : cases) {
    long before = board.changeCount();
    copyWithXclip(target, sent);
    ASSERT_TRUE(settled(before)) << name;
    EXPECT_THAT(board.data(kClipboardText), ::testing::Pointee(read)) << name;
  }
}

}  // namespace
}  // namespace quillmar::gtk
