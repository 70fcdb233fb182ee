// Text recognition of stored images: each recognition runs off the main thread, one at a time and
// within a time limit, and its reply comes back on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "core/app/lifeline.h"
#include "core/app/work_queue.h"
#include "core/bridge/channel.h"
#include "core/storage/paths.h"
#include "platform/platform.h"

namespace quillmar {

class TextRecognition {
 public:
  using Log = std::function<void(const std::string&)>;

  // Reads the images folder of `paths`; `log` learns of recognitions abandoned for their time.
  TextRecognition(Platform& platform, PageChannel& channel, const Paths& paths, Log log);
  ~TextRecognition();
  TextRecognition(const TextRecognition&) = delete;
  TextRecognition& operator=(const TextRecognition&) = delete;

  // Reads the text of the stored image `file` (a bare name in the images folder) and answers the
  // page with an "ocr" message for `id`.
  void recognize(const std::string& file, std::int64_t id, bool ask);
  // Stops a recognition under way at once and waits for it; the ones queued are dropped.
  // Called before the platform's services go away.
  void finish();
  bool arabicAvailable() const;

  // Thread-safe: the text of `image` in the preferred languages the recognizer offers.
  static std::string read(TextRecognizer& recognizer, const Bitmap& image,
                          std::stop_token stop = {});

 private:
  Platform& platform_;
  PageChannel& channel_;
  const Paths& paths_;
  Log log_;
  std::stop_source quit_;  // requested by finish(): a long recognition ends early
  Lifeline<TextRecognition> lifeline_{*this};  // for the delayed work
  WorkQueue queue_;
};

}  // namespace quillmar
