// StateWriter: the page's saves written off the main loop, one after the other. A save handed
// over while another is being written replaces any still waiting (the latest wins), and finish()
// writes the last one before the program ends.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/work_queue.h"

namespace quillmar {

class StateWriter {
 public:
  using Write = std::function<void(const std::string& text)>;

  // `write` runs off the main thread, and on the main thread in finish().
  StateWriter(RunLoop& loop, Write write);
  void save(std::string text);
  // Main thread: waits for the write under way, then writes what is still waiting.
  void flush();
  // flush(), and no writing off the main thread after it.
  void finish();

 private:
  struct Waiting {
    std::mutex mutex;
    std::optional<std::string> text;
    std::mutex writing;  // one write at a time, so a later text never lands before an earlier one
    Write write;
    void writeLatest();
  };
  std::shared_ptr<Waiting> waiting_;
  WorkQueue queue_;
};

}  // namespace quillmar
