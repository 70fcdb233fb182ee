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
  std::filesystem::rename(app->paths.state(), app->paths.data() / "kept.json");
  writeFile(app->paths.state() / "inside", "a folder where the document belongs");
  save("{\"n\": 2}");
  save("{\"n\": 3}");
  std::filesystem::remove_all(app->paths.state());
  save("{\"n\": 4}");
  EXPECT_EQ(saved(), "{\"n\": 4}");
  {
    FileSizeLimit fullDisk(400);
    save(large);  // the same cause as before, but after a good save: news again
  }
  EXPECT_EQ(saved(), "{\"n\": 4}");

  const std::string fileTooLarge = std::make_error_code(std::errc::file_too_large).message();
  const std::string isADirectory = std::make_error_code(std::errc::is_a_directory).message();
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

TEST_F(Saving, EveryNewPageIsToldWhileSavesAreFailing) {
  {
    FileSizeLimit fullDisk(200);
    save(large);
  }
  app->ready = false;
  web().post({{"cmd", "ready"}});
  const auto types = messageTypes();
  ASSERT_GE(types.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(types.end() - 2, types.end()),
            (std::vector<std::string>{"init", "saveFailed"}));

  save("{}");
  app->ready = false;
  web().post({{"cmd", "ready"}});
  EXPECT_EQ(messageTypes().back(), "init") << "saves work again";
}

}  // namespace
}  // namespace quillmar
