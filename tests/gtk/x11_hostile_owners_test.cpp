// Clipboard owners that never answer, stall half way, trickle, offer a million targets or a huge
// picture: reading their copy must neither hold up the main loop nor keep later copies out.
// Prints the loop's longest stall per owner.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gtk/x11/x11_clipboard.h"
#include "support/gtk_test_support.h"
#include "support/x_peers.h"

namespace quillmar::gtk {
namespace {

using testing::BackgroundPeer;
using testing::runFor;
using testing::runUntil;
using testing::StallProbe;

struct HostileOwner {
  const char* name;
  std::vector<std::string> options;  // x_peer's own options and targets
  std::optional<std::string> text;   // what is read of its copy
};

class HostileOwners : public ::testing::TestWithParam<HostileOwner> {
 protected:
  void SetUp() override { runFor(0.2); }
  // A stalled target is given up after 0.5 s without progress, any copy after 2 s in all.
  X11Clipboard board{0.5, 2.0};
};

TEST_P(HostileOwners, NeitherStallTheLoopNorKeepLaterCopiesOut) {
  const HostileOwner& owner = GetParam();
  std::vector<std::string> argv{testing::xPeer(), "own"};
  argv.insert(argv.end(), owner.options.begin(), owner.options.end());
  long before = board.changeCount();
  // The owner stays until the end: one cut off in the middle of a transfer goes on answering.
  BackgroundPeer hostile(argv);
  {
    StallProbe probe;  // from here on: starting the peer blocks the test, not the loop
    // Read or given up, the copy counts once the read has ended, well within its deadline.
    EXPECT_TRUE(runUntil([&] { return board.changeCount() != before && !board.fetching(); }, 4))
        << owner.name;
    EXPECT_EQ(board.text(), owner.text) << owner.name;
    runFor(0.3);
    std::printf("[figure] %s: longest main-loop stall %.0f ms\n", owner.name, probe.worstMs());
    EXPECT_LT(probe.worstMs(), 50) << owner.name;
  }
  before = board.changeCount();
  const std::string text = std::string("after ") + owner.name;
  testing::feedPeer({"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-i"},
                    Bytes(text.begin(), text.end()));
  ASSERT_TRUE(runUntil([&] { return board.changeCount() != before && !board.fetching(); }))
      << owner.name;
  EXPECT_EQ(board.text(), text) << owner.name;
}

INSTANTIATE_TEST_SUITE_P(
    X11, HostileOwners,
    ::testing::Values(
        HostileOwner{"never answers", {"--stall", "UTF8_STRING=x"}, std::nullopt},
        HostileOwner{"answers TARGETS only", {"--targets-only", "UTF8_STRING=x"}, std::nullopt},
        HostileOwner{"starts INCR and stalls", {"--incr-stall", "UTF8_STRING=#5000"}, std::nullopt},
        HostileOwner{
            "trickles a byte every 0.3 s", {"--trickle=0.3", "UTF8_STRING=#100"}, std::nullopt},
        // Cut off, it sends its next chunk almost at once whenever the read's property is deleted.
        HostileOwner{"trickles a byte every millisecond",
                     {"--trickle=0.001", "UTF8_STRING=#100000"},
                     std::nullopt},
        // Its own targets come first: those are still looked at.
        HostileOwner{"offers a million targets", {"--junk-targets=1000000", "UTF8_STRING=x"}, "x"},
        // Its text comes last: a list of a sane size is searched whole for it.
        HostileOwner{"offers its text after 60000 targets",
                     {"--junk-targets=60000", "--junk-first", "UTF8_STRING=x"},
                     "x"},
        HostileOwner{"offers a 100 MB picture", {"image/png=#100000000"}, std::nullopt}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace quillmar::gtk
