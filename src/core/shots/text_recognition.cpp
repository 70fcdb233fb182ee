// Text recognition of stored images: the work runs off the main thread, the reply comes back on it.
#include "core/shots/text_recognition.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

// A recognition still running after this long is abandoned: a large noisy picture keeps the
// engine busy for minutes and would hold the recognitions asked after it.
constexpr double kRecognitionLimitSeconds = 60;

// Arabic first, so that a recognizer offering both reads Arabic as Arabic.
constexpr std::array<const char*, 3> kPreferredLanguages{"ar-SA", "ar", "en-US"};

// The text of the image file at `path`; "" when it is missing or not an image.
std::string recognizeFile(TextRecognizer& recognizer, ImageCodec& codec,
                          const std::filesystem::path& path, std::stop_token stop) {
  const auto content = readWholeFileBytes(path);
  if (!content || stop.stop_requested()) return "";
  // PNG: the store's format.
  const auto bitmap = decodeWithinLimit(codec, *content, ImageFormat::PNG).value;
  if (!bitmap || stop.stop_requested()) return "";
  return TextRecognition::read(recognizer, *bitmap, std::move(stop));
}

}  // namespace

TextRecognition::TextRecognition(Platform& platform, PageChannel& channel, const Paths& paths,
                                 Log log)
    : platform_(platform),
      channel_(channel),
      paths_(paths),
      log_(std::move(log)),
      queue_(platform.loop()) {}

TextRecognition::~TextRecognition() { finish(); }

void TextRecognition::finish() {
  quit_.request_stop();
  queue_.stop();
}

void TextRecognition::recognize(const std::string& file, std::int64_t id, bool ask) {
  auto reply = [id, ask](std::string text) {
    return Json{{"type", "ocr"}, {"id", id}, {"text", std::move(text)}, {"ask", ask}};
  };
  // Stopped when the recognition runs out of time, or at quit.
  auto stop = std::make_shared<std::stop_source>();
  // The time limit counts from the start of this recognition: armed on the main thread just
  // before the job, behind the recognitions queued earlier.
  queue_.then([this, stop] {
    platform_.loop().after(kRecognitionLimitSeconds, [stop] { stop->request_stop(); });
  });
  // finish() stops the queue and waits for the job, so the recognizer and codec outlive it; it
  // asks the recognition to stop first, so that quitting is not held for the length of a large
  // one.
  queue_.add([this, file, reply, stop, quit = quit_.get_token()]() -> WorkQueue::Then {
    const std::stop_callback quitting(quit, [stop] { stop->request_stop(); });
    // Only a bare name may select a file, so the page cannot reach outside the images folder.
    std::string text = isPlainFileName(file)
                           ? recognizeFile(platform_.recognizer(), platform_.codec(),
                                           paths_.images() / file, stop->get_token())
                           : "";
    const bool outOfTime = stop->stop_requested();
    if (outOfTime) text.clear();  // whatever was read before the stop is a part at best
    return lifeline_.whileAlive(
        [message = reply(std::move(text)), outOfTime](TextRecognition& self) {
          if (outOfTime) {
            self.log_("text recognition abandoned after " +
                      std::to_string(static_cast<int>(kRecognitionLimitSeconds)) + " s");
          }
          self.channel_.emit(message);
        });
  });
}

std::string TextRecognition::read(TextRecognizer& recognizer, const Bitmap& image,
                                  std::stop_token stop) {
  RecognitionRequest request;
  request.stop = std::move(stop);
  request.accurate = true;
  request.languageCorrection = true;
  request.automaticLanguageDetection = true;
  const auto supported = recognizer.supportedLanguages().value_or(std::vector<std::string>{});
  for (const char* language : kPreferredLanguages) {
    if (std::ranges::find(supported, language) != supported.end()) {
      request.languages.push_back(language);
    }
  }

  std::string text;
  bool first = true;
  for (const auto& line : recognizer.recognize(image, request)) {
    if (!line) continue;
    if (!first) text += '\n';
    text += *line;
    first = false;
  }
  return text;
}

bool TextRecognition::arabicAvailable() const {
  const auto supported = platform_.recognizer().supportedLanguages();
  return supported && std::ranges::any_of(*supported, [](const std::string& language) {
           return language.starts_with("ar");
         });
}

}  // namespace quillmar
