#include "core/app/state_writer.h"

#include <utility>

namespace quillmar {

void StateWriter::Waiting::writeLatest() {
  std::lock_guard one(writing);
  std::optional<std::string> latest;
  {
    std::lock_guard lock(mutex);
    latest = std::exchange(text, std::nullopt);
  }
  // A later save may have replaced this one already, and an earlier job may have written it.
  if (latest) write(*latest);
}

StateWriter::StateWriter(RunLoop& loop, Write write)
    : waiting_(std::make_shared<Waiting>()), queue_(loop) {
  waiting_->write = std::move(write);
}

void StateWriter::save(std::string text) {
  {
    std::lock_guard lock(waiting_->mutex);
    waiting_->text = std::move(text);
  }
  queue_.add([waiting = waiting_]() -> WorkQueue::Then {
    waiting->writeLatest();
    return nullptr;
  });
}

void StateWriter::flush() { waiting_->writeLatest(); }

void StateWriter::finish() {
  queue_.stop();
  flush();
}

}  // namespace quillmar
