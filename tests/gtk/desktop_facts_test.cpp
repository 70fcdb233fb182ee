// Where the program finds its page, and the language codes it reads from the locale.
#include <gtest/gtest.h>

#include <filesystem>

#include "gtk/gtk_application_service.h"
#include "gtk/x11_workspace.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;

TEST(ResourceFolder, BuildTreeBesideTheBinaryElseTheInstalledShare) {
  const fs::path root = fs::temp_directory_path() / ("qm-resources-" + std::to_string(getpid()));
  fs::create_directories(root / "build" / "web");
  fs::create_directories(root / "usr" / "bin");
  EXPECT_EQ(resourceFolderFor((root / "build").string()), (root / "build").string());
  EXPECT_EQ(resourceFolderFor((root / "usr" / "bin").string()),
            (root / "usr" / "share" / "quillmar").string());
  fs::remove_all(root);
}

TEST(LanguageCodes, LocaleNamesBecomeCodesMostPreferredFirst) {
  struct Case {
    std::vector<const char*> names;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases{
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C", nullptr}, {"en-US", "en"}},
      {{"ar_EG.UTF-8", "ar_EG", "ar", "en_GB", "en", "C", nullptr}, {"ar-EG", "ar", "en-GB", "en"}},
      {{"sr_RS@latin", "sr_RS", "sr", nullptr}, {"sr-RS", "sr"}},
      {{"C", nullptr}, {"en-US"}},
  };
  for (const auto& [names, codes] : cases) EXPECT_EQ(languageCodes(names.data()), codes) << names[0];
}

}  // namespace
}  // namespace quillmar::gtk
