// Shared set-up of the panel-host tests: an App on the fake backend whose data and page folders
// live in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "fake/fake_platform.h"

namespace quillmar::testing {

// A folder that exists for the lifetime of the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmar-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

class PanelHostTest : public ::testing::Test {
 protected:
  PanelHostTest() {
    app->paths = Paths(folder.path() / "data", folder.path() / "web");
    app->paths.make();
  }

  fake::FakePanel& panel() { return *platform.panel; }
  fake::FakeWebView& web() { return platform.panel->web; }
  // The page has announced itself; its "init" is left out of what the test reads back.
  void pageReady() {
    const auto before = web().scripts.size();
    app->channel.becomeReady({{"type", "init"}});
    web().scripts.erase(web().scripts.begin() + before);
  }

  // The messages of the log file, without their time stamp and version.
  std::vector<std::string> logMessages() const {
    std::vector<std::string> messages;
    std::ifstream in(app->paths.log());
    for (std::string line; std::getline(in, line);) {
      const auto version = line.find(' ');
      const auto message = line.find(' ', version + 1);
      messages.push_back(message == std::string::npos ? line : line.substr(message + 1));
    }
    return messages;
  }

  TempFolder folder;
  fake::FakePlatform platform;
  std::shared_ptr<App> app = std::make_shared<App>(platform);
};

}  // namespace quillmar::testing
