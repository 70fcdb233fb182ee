// The screenshot folders watched for real: files appear in a private Pictures folder and GIO
// reports them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "contract/screenshot_source_contract.h"
#include "gtk/gio_screenshot_source.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;
using testing::runFor;
using testing::runUntil;

// The name joins the process id and a running count, so in process 812 the second call gives
// qm-pictures-812-2, and neither tests in one run nor programs running side by side share a
// folder. Clearing it first matters because process ids come round again.
fs::path freshPictures() {
  static int count = 0;
  const fs::path folder = fs::temp_directory_path() / ("qm-pictures-" + std::to_string(getpid()) +
                                                       "-" + std::to_string(++count));
  fs::remove_all(folder);
  fs::create_directories(folder / "Screenshots");
  return folder;
}

// The temporary stream closes at the end of the statement, so the file is finished when this
// returns. The bytes only begin like a PNG; no image can be decoded from them.
void writeFile(const fs::path& file) { std::ofstream(file, std::ios::binary) << "\x89PNG capture"; }

// GIO learns of a new file from inotify: the notice comes through the main loop.
struct GioScreenshotsDriver {
  GioScreenshotsDriver() : pictures(freshPictures()), shots(pictures.string()) {}
  ~GioScreenshotsDriver() { fs::remove_all(pictures); }
  ScreenshotSource& source() { return shots; }
  std::string addCapture(const std::string& name) {
    const fs::path file = pictures / "Screenshots" / name;
    writeFile(file);
    return file.string();
  }
  void settle() { runFor(1.0); }
  // Microseconds since the Unix epoch turned into seconds, so 1500000 becomes 1.5.
  double now() { return g_get_real_time() / 1e6; }

  // Must stay above `shots`: members are built in this order, and the source takes its folder from
  // this path.
  fs::path pictures;
  GioScreenshotSource shots;
};

class GioScreenshotSourceTest : public ::testing::Test {
 protected:
  GioScreenshotSourceTest() : pictures(freshPictures()), shots(pictures.string()) {}
  ~GioScreenshotSourceTest() override { fs::remove_all(pictures); }

  bool listed(const fs::path& file) { return find(file).has_value(); }
  // False for a file that is not listed as well as for a half-written one, so a test that means
  // the second checks listed() too.
  bool complete(const fs::path& file) {
    const auto shot = find(file);
    return shot && shot->complete;
  }
  std::optional<Screenshot> find(const fs::path& file) {
    for (const Screenshot& shot : shots.list()) {
      if (shot.path == file.string()) return shot;
    }
    return std::nullopt;
  }

  fs::path pictures;
  GioScreenshotSource shots;
  int notices = 0;
};

TEST_F(GioScreenshotSourceTest, TheFirstListingIsAnnouncedAndHoldsCapturesAlreadyThere) {
  writeFile(pictures / "Screenshots" / "Screenshot earlier.png");
  // Started after the file was written, so the capture has to come from the first listing and not
  // from a change notice.
  shots.start([&] { ++notices; });
  EXPECT_TRUE(runUntil([&] { return notices == 1; }));
  EXPECT_TRUE(listed(pictures / "Screenshots" / "Screenshot earlier.png"));
}

TEST_F(GioScreenshotSourceTest, PicturesHoldsCapturesOnlyByTheirNames) {
  shots.start([&] { ++notices; });
  // Three of these names count as captures; with "any name.jpg" below that makes the four
  // expected. "holiday.png" has the wrong name, "screenshot.txt" the wrong type, and ".hidden.png"
  // is a hidden file.
  for (const char* name : {"Screenshot_20260102_101112.png", "Screen Shot 2026-01-02.png",
                           "Bildschirmfoto vom 2026-01-02.png", "holiday.png", "screenshot.txt"}) {
    writeFile(pictures / name);
  }
  writeFile(pictures / "Screenshots" / "any name.jpg");
  writeFile(pictures / "Screenshots" / ".hidden.png");
  ASSERT_TRUE(runUntil([&] { return shots.list().size() >= 4; }));
  // Four captures may be listed before the last files are noticed. The extra half second gives a
  // wrong fifth the time to show up before the exact count is checked.
  runFor(0.5);
  EXPECT_EQ(shots.list().size(), 4u);
  EXPECT_TRUE(listed(pictures / "Bildschirmfoto vom 2026-01-02.png"));
  EXPECT_TRUE(listed(pictures / "Screenshots" / "any name.jpg"));
  EXPECT_FALSE(listed(pictures / "holiday.png"));
  EXPECT_FALSE(listed(pictures / "screenshot.txt"));
}

TEST_F(GioScreenshotSourceTest, AHalfWrittenCaptureIsListedIncompleteUntilItsWriterCloses) {
  shots.start([&] { ++notices; });
  ASSERT_TRUE(runUntil([&] { return notices == 1; }));
  const fs::path file = pictures / "Screenshots" / "Screenshot slow.png";
  // A raw descriptor, because it has to stay open across the next checks: the bytes are on disk at
  // once, yet the writer has not closed the file.
  const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "\x89PNG", 4), 4);
  writeFile(pictures / "Screenshots" / "Screenshot quick.png");  // a notice while it is written
  ASSERT_TRUE(runUntil([&] { return notices == 2; }));
  EXPECT_TRUE(complete(pictures / "Screenshots" / "Screenshot quick.png"));
  EXPECT_TRUE(listed(file));
  EXPECT_FALSE(complete(file));
  // No byte is added after the first four, so the third notice and the change to complete can only
  // come from this close.
  close(fd);
  ASSERT_TRUE(runUntil([&] { return notices == 3; }));
  EXPECT_TRUE(complete(file));
}

TEST_F(GioScreenshotSourceTest, AScreenshotsFolderMadeLaterIsWatched) {
  fs::remove_all(pictures / "Screenshots");
  shots.start([&] { ++notices; });
  ASSERT_TRUE(runUntil([&] { return notices == 1; }));
  fs::create_directories(pictures / "Screenshots");
  runFor(5);  // GIO looks for a missing folder every few seconds
  // The new folder may have caused notices of its own; from here on only the capture written next
  // can satisfy the wait.
  notices = 0;
  writeFile(pictures / "Screenshots" / "Screenshot new.png");
  EXPECT_TRUE(runUntil([&] { return notices > 0; }, 10));
}

}  // namespace
}  // namespace quillmar::gtk

namespace quillmar::contract {
// GoogleTest wants a typed suite instantiated in the namespace that defines it, hence the step out
// of gtk.
INSTANTIATE_TYPED_TEST_SUITE_P(Gio, ScreenshotSourceContract, gtk::GioScreenshotsDriver);
}  // namespace quillmar::contract
