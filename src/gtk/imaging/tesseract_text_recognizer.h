// TextRecognizer on Tesseract 5 (LSTM) with its English and Arabic models, each recognition run in
// a helper process of its own.
#pragma once

#include <filesystem>

#include "platform/text_recognizer.h"

namespace quillmar::gtk {

// The engine asks its cancel hook only between words: the layout analysis before them takes
// minutes on a large noisy picture and cannot be interrupted. Run in a helper process, a
// recognition ends within a fraction of a second of its stop, wherever the engine is, and gives
// its core back.
//
// Thread-safe: every recognition has its own helper; the list of installed models is read once.
class TesseractTextRecognizer : public TextRecognizer {
 public:
  // `helper`: the quillmar-recognizer program.
  explicit TesseractTextRecognizer(std::filesystem::path helper);
  std::optional<std::vector<std::string>> supportedLanguages() override;
  std::vector<std::optional<std::string>> recognize(const Bitmap& image,
                                                    const RecognitionRequest& request) override;

 private:
  std::filesystem::path helper_;
};

// The helper beside the running program (the build tree), else where it is installed relative to
// the program.
std::filesystem::path installedRecognizerHelper();

}  // namespace quillmar::gtk
