// StateWriter: the page's saves written off the main loop, one after the other. A save handed
// over while another is being written replaces any still waiting (the latest wins), and finish()
// writes the last one before the program ends. A document that came in parts is joined off the
// main loop too.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/app/work_queue.h"

namespace quillmar {

class StateWriter {
 public:
  using Write = std::function<std::error_code(const std::string& text)>;
  using Written = std::function<void(std::error_code outcome)>;

  // `write` runs off the main thread, and on the main thread in flush() and finish(); `written`
  // hears the outcome of each write on the main thread.
  StateWriter(RunLoop& loop, Write write, Written written);
  void save(std::vector<std::string> parts);  // the document's parts, in order
  // Main thread: waits for the write under way, then writes what is still waiting.
  void flush();
  // flush(), and no writing off the main thread after it.
  void finish();

 private:
  struct Waiting {
    std::mutex mutex;
    std::optional<std::vector<std::string>> parts;
    std::mutex writing;  // one write at a time, so a later text never lands before an earlier one
    Write write;
    // The outcome of writing the latest text; none when nothing was waiting.
    std::optional<std::error_code> writeLatest();
  };
  std::shared_ptr<Waiting> waiting_;
  Written written_;
  WorkQueue queue_;
};

}  // namespace quillmar
