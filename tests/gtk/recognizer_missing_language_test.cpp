// Text recognition where only the English model is installed: Arabic drops out of the supported
// languages and requests for it fall back to what is there. A program of its own, because the
// installed models are read once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gtk/imaging/cairo_drawing.h"
#include "gtk/imaging/tesseract_text_recognizer.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;

fs::path installedModel(const char* name) {
  for (const auto& version : fs::directory_iterator("/usr/share/tesseract-ocr")) {
    const fs::path model = version.path() / "tessdata" / name;
    if (fs::exists(model)) return model;
  }
  return {};
}

TEST(TesseractTextRecognizerWithoutArabic, OffersAndUsesOnlyEnglish) {
  const fs::path models = fs::temp_directory_path() / ("qm-tessdata-" + std::to_string(getpid()));
  fs::create_directories(models);
  const fs::path english = installedModel("eng.traineddata");
  ASSERT_FALSE(english.empty());
  fs::create_symlink(english, models / "eng.traineddata");
  setenv("TESSDATA_PREFIX", models.c_str(), 1);

  TesseractTextRecognizer recognizer{QUILLMAR_RECOGNIZER};
  EXPECT_EQ(recognizer.supportedLanguages(), (std::vector<std::string>{"en-US"}));
  const Bitmap image = *CairoDrawing().drawText({640, 200, "Hello Quillmar 2026", 48, {30, 80}});
  const auto lines = recognizer.recognize(image, {.languages = {"ar"}});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Hello Quillmar 2026");
  fs::remove_all(models);
}

}  // namespace
}  // namespace quillmar::gtk
