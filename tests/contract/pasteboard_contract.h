// What every Pasteboard promises, as one typed suite run against the fake and the desktop
// backend alike. A driver adapts each: it owns the pasteboard and plays the other programs.
//
//   struct Driver {
//     Pasteboard& board();
//     // Another program copies `text` with these marker types beside it; returns once the
//     // pasteboard has taken the copy in.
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

#include "platform/pasteboard.h"

namespace quillmar::contract {

// Drives a Pasteboard through its own calls and, by way of the driver, through copies and pastes
// made by another program, then compares change count, offered types and contents. The count tells
// one state of the board from another, so tests keep an earlier value and check whether it moved.
// Writing starts with clearContents(), after which text, representations, markers or a promise are
// added. Each test gets its own fixture and Driver from googletest, so contents and handlers do
// not carry over through them. The suite is a template and needs instantiating with a driver type
// to run.
template <typename Driver>
class PasteboardContract : public ::testing::Test {
 protected:
  bool offers(const std::string& type) {
    auto types = driver.board().types();
    // An exact match on the type name; both iterators come from the same local list, which the
    // comparison needs.
    return std::ranges::find(types, type) != types.end();
  }
  Driver driver;
};

// Has to stand before the first TYPED_TEST_P, which records its name in the state declared here.
TYPED_TEST_SUITE_P(PasteboardContract);

TYPED_TEST_P(PasteboardContract, AnotherProgramsCopyMovesTheCountAndReadsBack) {
  Pasteboard& board = this->driver.board();
  const long before = board.changeCount();
  this->driver.copyFromOther("copied elsewhere", {});
  EXPECT_NE(board.changeCount(), before);
  EXPECT_EQ(board.text(), "copied elsewhere");
  EXPECT_TRUE(this->offers(kPasteboardText));
}

TYPED_TEST_P(PasteboardContract, MarkerTypesShowAmongTheTypes) {
  this->driver.copyFromOther("a secret", {"org.nspasteboard.ConcealedType"});
  EXPECT_TRUE(this->offers("org.nspasteboard.ConcealedType"));
}

TYPED_TEST_P(PasteboardContract, OwnWriteCountsOnceAtOnceAndIsWhatOthersPaste) {
  Pasteboard& board = this->driver.board();
  const long before = board.changeCount();
  board.clearContents();
  board.setText("written here");
  const long own = board.changeCount();
  EXPECT_NE(own, before);
  EXPECT_EQ(board.text(), "written here");
  EXPECT_EQ(this->driver.readByOther(), "written here");
  // Without this, a backend that sees its own write come back as a change would pass: the count
  // must still equal `own` after pending events are delivered.
  this->driver.settle();
  EXPECT_EQ(board.changeCount(), own);
}

TYPED_TEST_P(PasteboardContract, OneItemKeepsEveryRepresentationAndMarker) {
  Pasteboard& board = this->driver.board();
  const Bytes png{0x89, 'P', 'N', 'G', 1, 2, 3};
  const Bytes tiff{'I', 'I', '*', 0, 4, 5};
  board.clearContents();
  board.writeItem({{kPasteboardPNG, png}, {kPasteboardTIFF, tiff}});
  board.setData("org.nspasteboard.ConcealedType", {});
  EXPECT_THAT(board.data(kPasteboardPNG), ::testing::Pointee(png));
  EXPECT_THAT(board.data(kPasteboardTIFF), ::testing::Pointee(tiff));
  EXPECT_TRUE(this->offers("org.nspasteboard.ConcealedType"));
  // Pictures and a marker alone must give no text at all, rather than an empty string.
  EXPECT_FALSE(board.text().has_value());
}

TYPED_TEST_P(PasteboardContract, ClearingLeavesNothingOfTheEarlierContents) {
  Pasteboard& board = this->driver.board();
  // Puts something on the board first, so that the checks below fail if clearing leaves the text
  // or its type behind.
  this->driver.copyFromOther("earlier", {});
  board.clearContents();
  EXPECT_FALSE(board.text().has_value());
  EXPECT_FALSE(this->offers(kPasteboardText));
}

TYPED_TEST_P(PasteboardContract, AnotherProgramsCopyReplacesAnOwnWrite) {
  Pasteboard& board = this->driver.board();
  board.clearContents();
  board.setText("ours");
  const long own = board.changeCount();
  this->driver.copyFromOther("theirs", {});
  EXPECT_NE(board.changeCount(), own);
  EXPECT_EQ(board.text(), "theirs");
}

TYPED_TEST_P(PasteboardContract, EachCopyReadWholeIsAnnouncedOnceOwnWritesNever) {
  Pasteboard& board = this->driver.board();
  std::vector<std::optional<std::string>> announced;
  board.onContentsReady([&] { announced.push_back(board.text()); });
  this->driver.copyFromOther("first", {});
  this->driver.copyFromOther("second", {});
  board.clearContents();
  board.setText("ours");
  // Gives a notice for the own write time to arrive; it would add "ours" as a third entry and
  // break the comparison.
  this->driver.settle();
  board.onContentsReady(nullptr);
  EXPECT_EQ(announced, (std::vector<std::optional<std::string>>{"first", "second"}));
}

TYPED_TEST_P(PasteboardContract, APromisedFormIsOfferedAndMadeOnceWhenFirstRead) {
  Pasteboard& board = this->driver.board();
  const Bytes tiff{'I', 'I', '*', 0};
  int made = 0;
  board.clearContents();
  // The producer captures `made` and `tiff` by reference, so it is valid only while this test body
  // runs. It returns a copy, leaving `tiff` intact for the comparisons.
  board.promiseData(kPasteboardTIFF, [&] {
    ++made;
    return std::optional(tiff);
  });
  EXPECT_TRUE(this->offers(kPasteboardTIFF));
  EXPECT_EQ(made, 0);
  EXPECT_THAT(board.data(kPasteboardTIFF), ::testing::Pointee(tiff));
  // The repeated read must give the same bytes while `made` stays at 1, so the result of the first
  // read has to be kept.
  EXPECT_THAT(board.data(kPasteboardTIFF), ::testing::Pointee(tiff));
  EXPECT_EQ(made, 1);
}

// A new TYPED_TEST_P must be added here by name as well; googletest reports a defined test that is
// missing from the list as an error when the suite is instantiated.
REGISTER_TYPED_TEST_SUITE_P(
    PasteboardContract, AnotherProgramsCopyMovesTheCountAndReadsBack, MarkerTypesShowAmongTheTypes,
    OwnWriteCountsOnceAtOnceAndIsWhatOthersPaste, OneItemKeepsEveryRepresentationAndMarker,
    ClearingLeavesNothingOfTheEarlierContents, AnotherProgramsCopyReplacesAnOwnWrite,
    EachCopyReadWholeIsAnnouncedOnceOwnWritesNever, APromisedFormIsOfferedAndMadeOnceWhenFirstRead);

}  // namespace quillmar::contract
