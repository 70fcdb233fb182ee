// Where the program finds its page, the language codes it reads from the locale, and the text
// other programs leave in their window properties.
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "gtk/gtk_application_service.h"
#include "gtk/x11/x11_util.h"
#include "gtk/x11/x11_workspace.h"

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
  for (const auto& [names, codes] : cases)
    EXPECT_EQ(languageCodes(names.data()), codes) << names[0];
}

// Window classes come in any encoding a program chose: each one is read as UTF-8.
TEST(TextProperty, EveryEncodingBecomesUtf8) {
  struct Case {
    const char* type;
    std::string bytes;
    std::optional<std::vector<std::string>> strings;
  };
  const Case cases[] = {
      {"STRING", std::string("caf\xe9\0Caf\xe9\0", 10), {{"caf\u00e9", "Caf\u00e9"}}},
      {"UTF8_STRING",
       std::string("xterm\0\u0645\u062d\u0631\u0631\0", 15),
       {{"xterm", "\u0645\u062d\u0631\u0631"}}},
      {"UTF8_STRING", std::string("bad\xff\0", 5), {{"bad\uFFFD"}}},
      {"COMPOUND_TEXT", std::string("Caf\xe9", 4), {{"Caf\u00e9"}}},  // Latin-1 is its start state
      {"INTEGER", std::string("1234", 4), std::nullopt},
  };
  const Window window = XCreateSimpleWindow(xdisplay(), xroot(), 0, 0, 1, 1, 0, 0, 0);
  for (const auto& c : cases) {
    XChangeProperty(xdisplay(), window, XA_WM_CLASS, atom(c.type), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(c.bytes.data()),
                    static_cast<int>(c.bytes.size()));
    EXPECT_EQ(textProperty(window, XA_WM_CLASS), c.strings) << c.type << " " << c.bytes;
  }
  XDeleteProperty(xdisplay(), window, XA_WM_CLASS);
  EXPECT_EQ(textProperty(window, XA_WM_CLASS), std::nullopt);
  XDestroyWindow(xdisplay(), window);
  EXPECT_EQ(textProperty(window, XA_WM_CLASS), std::nullopt);  // a window that is gone
}

}  // namespace
}  // namespace quillmar::gtk
