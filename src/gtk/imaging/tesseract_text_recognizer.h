// TextRecognizer on Tesseract 5 (LSTM) with its English and Arabic models.
#pragma once

#include "platform/text_recognizer.h"

namespace quillmar::gtk {

// Thread-safe: every recognition builds its own engine; the list of installed models is read once.
class TesseractTextRecognizer : public TextRecognizer {
 public:
  std::optional<std::vector<std::string>> supportedLanguages() override;
  std::vector<std::optional<std::string>> recognize(const Bitmap& image,
                                                    const RecognitionRequest& request) override;
};

}  // namespace quillmar::gtk
