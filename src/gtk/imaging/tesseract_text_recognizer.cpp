// TextRecognizer on Tesseract 5 (LSTM) with its English and Arabic models.
#include "gtk/imaging/tesseract_text_recognizer.h"

#include <algorithm>
#include <memory>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

namespace quillmar::gtk {
namespace {

// Tesseract names its models by ISO 639-2; the program speaks the desktop's language codes.
struct Model {
  const char* model;
  const char* language;
};
constexpr Model kModels[] = {{"eng", "en-US"}, {"ara", "ar"}};

std::optional<std::string> modelFor(const std::string& language) {
  for (const auto& entry : kModels) {
    const std::string code = entry.language;
    const std::string base = code.substr(0, code.find('-'));
    if (language == code || language == base || language.rfind(base + "-", 0) == 0) {
      return entry.model;
    }
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::string>& models) {
  std::string text;
  for (const auto& model : models) text += (text.empty() ? "" : "+") + model;
  return text;
}

struct Variables {
  std::vector<std::string> names;
  std::vector<std::string> values;
};

bool start(tesseract::TessBaseAPI& engine, const std::vector<std::string>& models,
           const Variables& variables) {
  if (engine.Init(nullptr, joined(models).c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                  &variables.names, &variables.values, false) != 0) {
    return false;
  }
  engine.SetVariable("debug_file", "/dev/null");  // progress chatter would fill the terminal
  return true;
}

Variables recognition(bool languageCorrection) {
  if (languageCorrection) return {};
  return {{"load_system_dawg", "load_freq_dawg"}, {"0", "0"}};
}

// The models that open, found once by opening every known one: a missing file only drops that
// language. Only their configuration is read: loading the recognizers would cost the launch over
// a second of CPU and leave megabytes of freed heap behind, just to learn which files exist.
const std::vector<std::string>& installedModels() {
  static const std::vector<std::string> installed = [] {
    std::vector<std::string> all;
    for (const auto& entry : kModels) all.emplace_back(entry.model);
    tesseract::TessBaseAPI engine;
    std::vector<std::string> loaded;
    if (start(engine, all, {{"tessedit_init_config_only"}, {"1"}})) {
      engine.GetLoadedLanguagesAsVector(&loaded);
    }
    return loaded;
  }();
  return installed;
}

// The requested languages as installed models, in the request's order; all of them when the
// request names none that is installed.
std::vector<std::string> modelsFor(const std::vector<std::string>& languages) {
  const auto& installed = installedModels();
  std::vector<std::string> models;
  for (const auto& language : languages) {
    const auto model = modelFor(language);
    if (model && std::ranges::count(installed, *model) && !std::ranges::count(models, *model)) {
      models.push_back(*model);
    }
  }
  return models.empty() ? installed : models;
}

std::optional<std::string> lineText(tesseract::ResultIterator& line) {
  std::unique_ptr<char[]> raw(line.GetUTF8Text(tesseract::RIL_TEXTLINE));
  if (!raw) return std::nullopt;
  std::string text = raw.get();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::vector<std::string>> TesseractTextRecognizer::supportedLanguages() {
  std::vector<std::string> languages;
  for (const auto& entry : kModels) {
    if (std::ranges::count(installedModels(), entry.model)) languages.emplace_back(entry.language);
  }
  return languages;
}

std::vector<std::optional<std::string>> TesseractTextRecognizer::recognize(
    const Bitmap& image, const RecognitionRequest& request) {
  const bool wellFormed = image.width > 0 && image.height > 0 &&
                          image.rgba.size() == static_cast<std::size_t>(image.width) *
                                                   static_cast<std::size_t>(image.height) * 4;
  const auto models = modelsFor(request.languages);
  tesseract::TessBaseAPI engine;
  if (!wellFormed || models.empty() ||
      !start(engine, models, recognition(request.languageCorrection))) {
    return {};
  }
  engine.SetImage(image.rgba.data(), image.width, image.height, 4, image.width * 4);
  // The engine asks between words whether to go on; a stopped recognition reads as failed.
  tesseract::ETEXT_DESC monitor;
  std::stop_token stop = request.stop;
  monitor.cancel_this = &stop;
  monitor.cancel = [](void* token, int) { return static_cast<std::stop_token*>(token)->stop_requested(); };
  if (stop.stop_requested() || engine.Recognize(&monitor) != 0 || stop.stop_requested()) return {};
  std::vector<std::optional<std::string>> observations;
  std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
  if (!line) return observations;
  do {
    if (!line->Empty(tesseract::RIL_TEXTLINE)) observations.push_back(lineText(*line));
  } while (line->Next(tesseract::RIL_TEXTLINE));
  return observations;
}

}  // namespace quillmar::gtk
