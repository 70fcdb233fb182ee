// X11Pasteboard against real X clients (xclip, x_peer), beyond the shared contract: raw X
// targets, pictures sent in pieces, what is served to others, owners that stall or die.
#include "gtk/x11_pasteboard.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/gtk_test_support.h"
#include "support/x_peers.h"

namespace quillmar::gtk {
namespace {

using testing::BackgroundPeer;
using testing::runPeer;
using testing::runUntil;
using testing::xPeer;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool has(const std::vector<std::string>& types, const std::string& type) {
  return std::ranges::find(types, type) != types.end();
}

class X11PasteboardTest : public ::testing::Test {
 protected:
  // The previous test's owner going away is still on its way: let it arrive first.
  void SetUp() override { testing::runFor(0.2); }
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

  X11Pasteboard board{0.5};
};

TEST_F(X11PasteboardTest, TextCopiedByAnotherProgramIsReadWithItsTypes) {
  long before = board.changeCount();
  copyWithXclip("UTF8_STRING", bytesOf("héllo from xclip"));
  ASSERT_TRUE(settled(before));
  EXPECT_EQ(board.text(), "héllo from xclip");
  EXPECT_TRUE(has(board.types(), "UTF8_STRING"));
  EXPECT_TRUE(has(board.types(), kPasteboardText));
}

TEST_F(X11PasteboardTest, PasswordManagerHintShowsAmongTheRawTypes) {
  long before = board.changeCount();
  BackgroundPeer owner({xPeer(), "own", "UTF8_STRING=hunter2", "x-kde-passwordManagerHint=secret"});
  ASSERT_TRUE(settled(before));
  EXPECT_TRUE(has(board.types(), kPasswordManagerHint));
  EXPECT_EQ(board.text(), "hunter2");
}

TEST_F(X11PasteboardTest, PicturesAreReadWholeAlsoWhenSentInPieces) {
  // The large one is over xclip's single-request size, so it arrives by INCR.
  for (int side : {16, 800}) {
    Bytes png = testing::noisePNG(side, side);
    long before = board.changeCount();
    copyWithXclip("image/png", png);
    ASSERT_TRUE(settled(before)) << side;
    EXPECT_EQ(board.data(kPasteboardPNG), png) << side;
    EXPECT_FALSE(board.text().has_value()) << side;
  }
}

TEST_F(X11PasteboardTest, OwnWritesCountAtOnceAndAreServedToOthers) {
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
  board.writeItem({{kPasteboardPNG, png}, {kPasteboardTIFF, bytesOf("tiff")}});
  std::string served = readWithXclip("image/png");
  EXPECT_EQ(Bytes(served.begin(), served.end()), png);
  std::string targets = readWithXclip("TARGETS");
  EXPECT_NE(targets.find("image/tiff"), std::string::npos);
}

TEST_F(X11PasteboardTest, PrivateOwnCopyCarriesThePasswordManagerHint) {
  board.clearContents();
  board.setText("secret");
  board.setData("org.nspasteboard.ConcealedType", {});
  std::string targets = readWithXclip("TARGETS");
  EXPECT_NE(targets.find(kPasswordManagerHint), std::string::npos);
  EXPECT_NE(targets.find("org.nspasteboard.ConcealedType"), std::string::npos);
}

TEST_F(X11PasteboardTest, StalledOrDyingOwnerCostsOnlyThatCopy) {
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

TEST_F(X11PasteboardTest, MalformedTextIsMadeValid) {
  long before = board.changeCount();
  copyWithXclip("UTF8_STRING", Bytes{'o', 'k', 0xff, 0xfe, '!'});
  ASSERT_TRUE(settled(before));
  auto text = board.text();
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr));
  EXPECT_EQ(text->substr(0, 2), "ok");
}

}  // namespace
}  // namespace quillmar::gtk
