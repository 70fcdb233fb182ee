// What every Clipboard promises, as one typed suite run against the fake and the desktop
// backend alike. A driver adapts each: it owns the clipboard and plays the other programs.
//
//   struct Driver {
//     Clipboard& board();
//     // Another program copies `text` with these marker types beside it; returns once the
//     // clipboard has taken the copy in.
//     void copyFromOther(const std::string& text, const std::vector<std::string>& markers);
//     std::optional<std::string> readByOther();  // the text another program pastes now
//     void settle();                              // deliver what is pending
//   };
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace quillmar::contract {

// Exercises a Clipboard from both sides: the test writes and reads through the board, while the
// driver copies and pastes as another program. Most checks sample the change count or contents
// around one action and compare. Own writes begin with clearContents() and then add text, data or
// a promise. settle() comes before checks that nothing further happened, so that a late notice or
// count change can still show. googletest builds a new fixture, and with it a new Driver, for each
// test; the tests run once the suite is instantiated with a driver type.
template <typename Driver>
class ClipboardContract : public ::testing::Test {
 protected:
  bool offers(const std::string& type) {
    // Held in one local so that the search result and the end it is compared with belong to the
    // same container.
    auto types = driver.board().types();
    return std::ranges::find(types, type) != types.end();
  }
  Driver driver;
};

TYPED_TEST_SUITE_P(ClipboardContract);

TYPED_TEST_P(ClipboardContract, AnotherProgramsCopyMovesTheCountAndReadsBack) {
  Clipboard& board = this->driver.board();
  const long before = board.changeCount();
  this->driver.copyFromOther("copied elsewhere", {});
  // Asks for a different number, not a larger one or a step of one, so callers may compare counts
  // only for equality.
  EXPECT_NE(board.changeCount(), before);
  EXPECT_EQ(board.text(), "copied elsewhere");
  EXPECT_TRUE(this->offers(kClipboardText));
}

TYPED_TEST_P(ClipboardContract, MarkerTypesShowAmongTheTypes) {
  this->driver.copyFromOther("a secret", {"org.nspasteboard.ConcealedType"});
  EXPECT_TRUE(this->offers("org.nspasteboard.ConcealedType"));
}

TYPED_TEST_P(ClipboardContract, OwnWriteCountsOnceAtOnceAndIsWhatOthersPaste) {
  Clipboard& board = this->driver.board();
  const long before = board.changeCount();
  board.clearContents();
  board.setText("written here");
  // Taken after both calls, so the clear and the text may move the count by one step or two; after
  // that, settle() must not move it again.
  const long own = board.changeCount();
  EXPECT_NE(own, before);
  EXPECT_EQ(board.text(), "written here");
  EXPECT_EQ(this->driver.readByOther(), "written here");
  this->driver.settle();
  EXPECT_EQ(board.changeCount(), own);
}

TYPED_TEST_P(ClipboardContract, OneItemKeepsEveryRepresentationAndMarker) {
  Clipboard& board = this->driver.board();
  // The zero at index 3 of `tiff` catches a backend that treats data as a C string: it would
  // return 3 bytes instead of 6.
  const Bytes png{0x89, 'P', 'N', 'G', 1, 2, 3};
  const Bytes tiff{'I', 'I', '*', 0, 4, 5};
  board.clearContents();
  board.writeItem({{kClipboardPNG, png}, {kClipboardTIFF, tiff}});
  // Comes after writeItem() with no clear between, so it must add to the item and not replace it.
  // The value is empty: a marker counts by being listed.
  board.setData("org.nspasteboard.ConcealedType", {});
  EXPECT_THAT(board.data(kClipboardPNG), ::testing::Pointee(png));
  EXPECT_THAT(board.data(kClipboardTIFF), ::testing::Pointee(tiff));
  EXPECT_TRUE(this->offers("org.nspasteboard.ConcealedType"));
  EXPECT_FALSE(board.text().has_value());
}

TYPED_TEST_P(ClipboardContract, ClearingLeavesNothingOfTheEarlierContents) {
  Clipboard& board = this->driver.board();
  this->driver.copyFromOther("earlier", {});
  board.clearContents();
  EXPECT_FALSE(board.text().has_value());
  EXPECT_FALSE(this->offers(kClipboardText));
}

TYPED_TEST_P(ClipboardContract, AnotherProgramsCopyReplacesAnOwnWrite) {
  Clipboard& board = this->driver.board();
  board.clearContents();
  board.setText("ours");
  const long own = board.changeCount();
  this->driver.copyFromOther("theirs", {});
  EXPECT_NE(board.changeCount(), own);
  EXPECT_EQ(board.text(), "theirs");
}

TYPED_TEST_P(ClipboardContract, EachCopyReadWholeIsAnnouncedOnceOwnWritesNever) {
  Clipboard& board = this->driver.board();
  std::vector<std::optional<std::string>> announced;
  // Reads the board inside the notice, so the contents must already be readable then. A notice for
  // "first" delivered only after the second copy would record "second" twice and fail.
  board.onContentsReady([&] { announced.push_back(board.text()); });
  this->driver.copyFromOther("first", {});
  this->driver.copyFromOther("second", {});
  board.clearContents();
  board.setText("ours");
  this->driver.settle();
  // The handler refers to locals of this test, while the board lives on in the fixture until
  // teardown, so it is detached before they go.
  board.onContentsReady(nullptr);
  EXPECT_EQ(announced, (std::vector<std::optional<std::string>>{"first", "second"}));
}

TYPED_TEST_P(ClipboardContract, APromisedFormIsOfferedAndMadeOnceWhenFirstRead) {
  Clipboard& board = this->driver.board();
  const Bytes tiff{'I', 'I', '*', 0};
  int made = 0;
  board.clearContents();
  board.promiseData(kClipboardTIFF, [&] {
    ++made;
    return std::optional(tiff);
  });
  EXPECT_TRUE(this->offers(kClipboardTIFF));
  // Listing the types must not run the producer; the first data() call does, and the second must
  // be served from the kept result.
  EXPECT_EQ(made, 0);
  EXPECT_THAT(board.data(kClipboardTIFF), ::testing::Pointee(tiff));
  EXPECT_THAT(board.data(kClipboardTIFF), ::testing::Pointee(tiff));
  EXPECT_EQ(made, 1);
}

REGISTER_TYPED_TEST_SUITE_P(
    ClipboardContract, AnotherProgramsCopyMovesTheCountAndReadsBack, MarkerTypesShowAmongTheTypes,
    OwnWriteCountsOnceAtOnceAndIsWhatOthersPaste, OneItemKeepsEveryRepresentationAndMarker,
    ClearingLeavesNothingOfTheEarlierContents, AnotherProgramsCopyReplacesAnOwnWrite,
    EachCopyReadWholeIsAnnouncedOnceOwnWritesNever, APromisedFormIsOfferedAndMadeOnceWhenFirstRead);

}  // namespace quillmar::contract
