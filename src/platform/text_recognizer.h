// Optical text recognition. Thread-safe: called from background work and from the main thread.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quillmar {

struct RecognitionRequest {
  std::vector<std::string> languages;  // empty: the recognizer's default languages
  bool accurate = true;
  bool languageCorrection = true;
  bool automaticLanguageDetection = true;
  // Once a stop is requested the recognition ends soon, with whatever it read or nothing.
  std::stop_token stop{};
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Language codes such as "en-US" or "ar"; none when the query fails.
  virtual std::optional<std::vector<std::string>> supportedLanguages() = 0;
  // One entry per observation in reading order: its best candidate, or none.
  virtual std::vector<std::optional<std::string>> recognize(const Bitmap& image,
                                                            const RecognitionRequest& request) = 0;
};

}  // namespace quillmar
