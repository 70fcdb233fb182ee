/*
 * Checks what happens when the state document, a picture or a log line cannot be written: the old
 * contents stay, and a failure is reported once until its cause changes or a write succeeds.
 * FileSizeLimit objects play the full disk for the length of their scope, so the blocks in these
 * tests decide which writes fail. Document failures reach the page and the log, picture failures
 * the log, and failures of the log itself the system log.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/files.h"
#include "file_size_limit.h"
#include "ready_page_fixture.h"

namespace quillmar {
namespace {

using testing::FileSizeLimit;
using testing::writeFile;

class Saving : public testing::ReadyPageTest {
 protected:
  // Saves are written off the main loop; the test waits for each write and its report.
  void save(const std::string& data) {
    web().post({{"cmd", "save"}, {"data", data}});
    platform.clock.drain();
  }
  std::string saved() const { return readWholeFile(app->paths.state()).value_or("<missing>"); }
  std::vector<std::string> errorsTold() const {
    std::vector<std::string> errors;
    for (const Json& message : messagesOfType("saveFailed")) errors.push_back(message["error"]);
    return errors;
  }

  // 1009 bytes in all, above both limits that the document tests set.
  const std::string large = "{\"t\": \"" + std::string(1000, 'x') + "\"}";
};

TEST_F(Saving, AFailedSaveKeepsThePreviousDocumentAndIsReportedOncePerCause) {
  save("{\"n\": 1}");
  {
    FileSizeLimit fullDisk(200);  // room for the log lines, none for the document
    save(large);
    save(large);
    EXPECT_EQ(saved(), "{\"n\": 1}");
  }
  // Moving the good document away and putting a folder with a file in its place gives a second
  // cause of failure, one that has nothing to do with size.
  std::filesystem::rename(app->paths.state(), app->paths.data() / "kept.json");
  writeFile(app->paths.state() / "inside", "a folder where the document belongs");
  save("{\"n\": 2}");
  save("{\"n\": 3}");
  std::filesystem::remove_all(app->paths.state());
  save("{\"n\": 4}");
  EXPECT_EQ(saved(), "{\"n\": 4}");
  {
    // The log has gained lines since the first limit, so this one is higher to let the next line
    // in, yet still far below the large document.
    FileSizeLimit fullDisk(400);
    save(large);  // the same cause as before, but after a good save: news again
  }
  EXPECT_EQ(saved(), "{\"n\": 4}");

  const std::string fileTooLarge = std::make_error_code(std::errc::file_too_large).message();
  const std::string isADirectory = std::make_error_code(std::errc::is_a_directory).message();
  // Five saves failed but three reports were sent: the repeats of the first two causes stayed
  // silent, and the good save made the third report due.
  EXPECT_EQ(errorsTold(), (std::vector<std::string>{fileTooLarge, isADirectory, fileTooLarge}));
  // A save that works again after failures lets the page take its notice down.
  EXPECT_EQ(messageTypes(),
            (std::vector<std::string>{"saveFailed", "saveFailed", "saved", "saveFailed"}));
  EXPECT_EQ(logMessages(), (std::vector<std::string>{"state not saved: " + fileTooLarge,
                                                     "state not saved: " + isADirectory,
                                                     "state not saved: " + fileTooLarge}));
  for (const auto& entry : std::filesystem::directory_iterator(app->paths.data())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left behind: " << entry;
  }
}

TEST_F(Saving, PicturesAndLogLinesThatCannotBeWrittenAreReportedOncePerCause) {
  const Bytes picture = fake::fakeImage("\x89PNG", 10, 10, std::string(4000, 'p'));
  // Draining inside the helper lets the report be written while the caller's size limit still
  // holds.
  const auto store = [&] {
    const bool stored = app->saveImage(picture, ImageFormat::PNG).has_value();
    platform.clock.drain();
    return stored;
  };
  const auto logSize = [&] { return std::filesystem::file_size(app->paths.log()); };
  const std::string fileTooLarge = std::make_error_code(std::errc::file_too_large).message();
  {
    FileSizeLimit fullDisk(1000);  // room for log lines, none for the picture
    EXPECT_FALSE(store());
    EXPECT_FALSE(store());
  }
  EXPECT_TRUE(store());  // a stored picture: the next failure is news again
  {
    FileSizeLimit fullDisk(1000);
    EXPECT_FALSE(store());
  }
  // Three of the four attempts failed. The second repeated the first, and the one after the stored
  // picture counted anew, which leaves two lines.
  EXPECT_EQ(logMessages(), std::vector<std::string>(2, "picture not stored: " + fileTooLarge));

  const auto before = logSize();
  {
    // A write can stop partway here, so the ten bytes that fit must be taken back for the size to
    // equal before.
    FileSizeLimit fullDisk(before + 10);  // the start of a line fits, not the rest
    app->log("a line that does not fit");
    app->log("nor does this one");
    EXPECT_EQ(logSize(), before) << "no part of a line is left";
  }
  app->log("written again");
  {
    FileSizeLimit fullDisk(logSize());
    app->log("lost");
  }
  EXPECT_EQ(logMessages().back(), "written again");
  const std::string told =
      "Quillmar: " + app->paths.log().string() + " not written: " + fileTooLarge;
  // Three lines were lost but two notices sent, since "written again" succeeded between the second
  // loss and the third.
  EXPECT_EQ(platform.syslog.lines, std::vector<std::string>(2, told));
  std::vector<std::string> images;
  for (const auto& entry : std::filesystem::directory_iterator(app->paths.images())) {
    images.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(images.size(), 1u) << "only the stored picture, no temporary files";
}

TEST_F(Saving, EveryNewPageIsToldWhileSavesAreFailing) {
  {
    FileSizeLimit fullDisk(200);
    save(large);
  }
  // Stands for the old page going away; the "ready" that follows is then answered as a new page's,
  // with "init" first.
  app->channel.stopDelivering();
  web().post({{"cmd", "ready"}});
  platform.clock.drain();
  const auto types = messageTypes();
  // One failure told to the old page, then "init" and the failure again for the new one. It is an
  // ASSERT because the iterators below step back two places from the end.
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(types.end() - 2, types.end()),
            (std::vector<std::string>{"init", "saveFailed"}));

  // A good save clears the remembered failure, so nothing follows the next "init".
  save("{}");
  app->channel.stopDelivering();
  web().post({{"cmd", "ready"}});
  platform.clock.drain();
  EXPECT_EQ(messageTypes().back(), "init") << "saves work again";
}

}  // namespace
}  // namespace quillmar
