// The Tesseract 5 (LSTM) engine with its English and Arabic models, run in the calling process.
#include "gtk/imaging/tesseract_engine.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "core/clipboard/image_limits.h"

namespace quillmar::gtk::tesseract_engine {
namespace {

// Tesseract names its models by ISO 639-2; the program speaks the desktop's language codes.
struct Model {
  const char* model;
  const char* language;
};
constexpr Model kModels[] = {{"eng", "en-US"}, {"ara", "ar"}};

// Matches the full code, its base or another region of that base: "en-US", "en" and "en-GB" all
// give "eng". The hyphen in the prefix test keeps a longer code such as "eng" from matching "en".
std::optional<std::string> modelFor(const std::string& language) {
  for (const auto& entry : kModels) {
    const std::string code = entry.language;
    // Without a hyphen, find() gives npos and substr() keeps the whole code, as for "ar".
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

// Parallel lists: values[i] belongs to names[i], so both need the same length.
struct Variables {
  std::vector<std::string> names;
  std::vector<std::string> values;
};

bool start(tesseract::TessBaseAPI& engine, const std::string& models, const Variables& variables) {
  // The variables go in with Init because they steer what it loads; setting them afterwards would
  // be too late.
  if (engine.Init(nullptr, models.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &variables.names,
                  &variables.values, false) != 0) {
    return false;
  }
  engine.SetVariable("debug_file", "/dev/null");  // progress chatter would fill the terminal
  return true;
}

// Empty lists leave Tesseract's defaults in force; otherwise both word lists are kept from
// loading.
Variables recognition(bool languageCorrection) {
  if (languageCorrection) return {};
  return {{"load_system_dawg", "load_freq_dawg"}, {"0", "0"}};
}

std::optional<std::string> lineText(tesseract::ResultIterator& line) {
  // GetUTF8Text hands over an array made with new[], hence the array form of unique_ptr.
  std::unique_ptr<char[]> raw(line.GetUTF8Text(tesseract::RIL_TEXTLINE));
  if (!raw) return std::nullopt;
  std::string text = raw.get();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// Found by opening every known model: a missing file only drops that language. Only their
// configuration is read: loading the recognizers would cost the launch over a second of CPU and
// leave megabytes of freed heap behind, just to learn which files exist.
const std::vector<std::string>& installedModels() {
  // A function-local static is initialized once, even when several threads arrive together; later
  // calls return the same list.
  static const std::vector<std::string> installed = [] {
    std::vector<std::string> all;
    for (const auto& entry : kModels) all.emplace_back(entry.model);
    tesseract::TessBaseAPI engine;
    std::vector<std::string> loaded;
    if (start(engine, joined(all), {{"tessedit_init_config_only"}, {"1"}})) {
      engine.GetLoadedLanguagesAsVector(&loaded);
    }
    return loaded;
  }();
  return installed;
}

std::optional<std::string> languageOf(const std::string& model) {
  for (const auto& entry : kModels) {
    if (model == entry.model) return entry.language;
  }
  return std::nullopt;
}

// Duplicates collapse: "en-US" and "en-GB" together yield a single "eng", while "ar" then "en"
// yields "ara+eng".
std::string modelsFor(const std::vector<std::string>& languages) {
  const auto& installed = installedModels();
  std::vector<std::string> models;
  for (const auto& language : languages) {
    const auto model = modelFor(language);
    if (model && std::ranges::count(installed, *model) && !std::ranges::count(models, *model)) {
      models.push_back(*model);
    }
  }
  return joined(models.empty() ? installed : models);
}

std::vector<std::optional<std::string>> recognize(const Bitmap& image, const std::string& models,
                                                  bool languageCorrection) {
  // Declared before the iterator below, so destroyed after it: the iterator reads results the
  // engine owns.
  tesseract::TessBaseAPI engine;
  if (models.empty() || !start(engine, models, recognition(languageCorrection))) {
    return {};
  }
  // Four bytes per pixel and rows without padding, so `rgba` must hold width * height * 4 bytes.
  engine.SetImage(image.rgba.data(), image.width, image.height, 4, image.width * 4);
  if (engine.Recognize(nullptr) != 0) return {};
  std::vector<std::optional<std::string>> observations;
  std::unique_ptr<tesseract::ResultIterator> line(engine.GetIterator());
  if (!line) return observations;
  // The iterator already stands on the first line, so the body runs before Next(), which returns
  // false past the last one.
  do {
    // A line whose text is missing still takes its place in the list, as an empty optional.
    if (!line->Empty(tesseract::RIL_TEXTLINE)) observations.push_back(lineText(*line));
  } while (line->Next(tesseract::RIL_TEXTLINE));
  return observations;
}

std::string requestHeader(const Request& request) {
  return std::to_string(request.width) + ' ' + std::to_string(request.height) + ' ' +
         (request.languageCorrection ? '1' : '0') + ' ' + request.models + '\n';
}

// Accepts a line such as "640 480 1 eng+ara". With no models the last extraction fails, so a
// header made from an empty model list is refused.
std::optional<Request> parseRequestHeader(const std::string& line) {
  std::istringstream fields(line);
  Request request;
  int correction = -1;
  // Widening before the multiplication matters: 100000 by 50000 is 5,000,000,000, more than a
  // 32-bit int holds. Model names are limited to characters that cannot form a path.
  if (!(fields >> request.width >> request.height >> correction >> request.models) ||
      request.width <= 0 || request.height <= 0 || (correction != 0 && correction != 1) ||
      static_cast<std::int64_t>(request.width) * request.height >= kPixelLimit ||
      request.models.find_first_not_of("abcdefghijklmnopqrstuvwxyz_+") != std::string::npos) {
    return std::nullopt;
  }
  request.languageCorrection = correction == 1;
  return request;
}

std::string encodeReply(const std::vector<std::optional<std::string>>& observations) {
  std::string reply;
  for (const auto& line : observations) {
    // The leading sign keeps an empty text ("+") apart from no text ("-").
    reply += line ? "+" + *line : "-";
    // Appended as a char; the literal "\0" would count as an empty string and add nothing.
    reply += '\0';
  }
  return reply;
}

std::vector<std::optional<std::string>> decodeReply(const std::string& reply) {
  std::vector<std::optional<std::string>> observations;
  for (std::size_t at = 0; at < reply.size();) {
    const std::size_t end = reply.find('\0', at);
    if (end == std::string::npos) break;  // a record cut short: the helper did not finish
    if (reply[at] == '+') {
      // For "+Hi" and its NUL at offset 0, `end` is 3, so two characters are taken from offset 1
      // and the next record starts at 4.
      observations.emplace_back(reply.substr(at + 1, end - at - 1));
    } else {
      observations.emplace_back(std::nullopt);
    }
    at = end + 1;
  }
  return observations;
}

}  // namespace quillmar::gtk::tesseract_engine
