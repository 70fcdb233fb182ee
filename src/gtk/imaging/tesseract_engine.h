// The Tesseract 5 (LSTM) engine with its English and Arabic models, run in the calling process.
// The program itself runs recognitions in a helper process (TesseractTextRecognizer), since the
// engine cannot be interrupted everywhere; the helper calls recognize() below.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quillmar::gtk::tesseract_engine {

// The models that open, by Tesseract's names ("eng", "ara"); read once per process.
const std::vector<std::string>& installedModels();
// The language code ("en-US", "ar") of a model name, and the model of a language code.
std::optional<std::string> languageOf(const std::string& model);
// The requested languages as installed models, in the request's order and joined by "+"; all
// installed models when the request names none of them. Empty when no model is installed.
std::string modelsFor(const std::vector<std::string>& languages);

// One entry per text line of `image` (width × height RGBA pixels) in reading order; nothing when
// the models cannot be loaded.
std::vector<std::optional<std::string>> recognize(const Bitmap& image, const std::string& models,
                                                  bool languageCorrection);

// What passes between the program and its helper process. The request is one header line (size,
// language correction, models) followed by the picture's RGBA bytes; the reply is one record per
// observation, each ended by a NUL: "+" and the line's text, or "-" for a line without one.
struct Request {
  int width = 0;
  int height = 0;
  bool languageCorrection = true;
  std::string models;
};
std::string requestHeader(const Request& request);
// Nothing for a header that is malformed or names a picture beyond the pixel limit.
std::optional<Request> parseRequestHeader(const std::string& line);
std::string encodeReply(const std::vector<std::optional<std::string>>& observations);
std::vector<std::optional<std::string>> decodeReply(const std::string& reply);

}  // namespace quillmar::gtk::tesseract_engine
