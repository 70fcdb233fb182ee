#include "core/app/state_writer.h"

#include <utility>

namespace quillmar {

std::optional<std::error_code> StateWriter::Waiting::writeLatest() {
  std::lock_guard one(writing);
  std::optional<std::string> latest;
  {
    std::lock_guard lock(mutex);
    latest = std::exchange(text, std::nullopt);
  }
  // A later save may have replaced this one already, and an earlier job may have written it.
  if (!latest) return std::nullopt;
  return write(*latest);
}

StateWriter::StateWriter(RunLoop& loop, Write write, Written written)
    : waiting_(std::make_shared<Waiting>()), written_(std::move(written)), queue_(loop) {
  waiting_->write = std::move(write);
}

void StateWriter::save(std::string text) {
  {
    std::lock_guard lock(waiting_->mutex);
    waiting_->text = std::move(text);
  }
  // The queue is stopped before the writer goes away, so `this` outlives every job.
  queue_.add([this]() -> WorkQueue::Then {
    const auto outcome = waiting_->writeLatest();
    if (!outcome) return nullptr;
    return [this, error = *outcome] { written_(error); };
  });
}

void StateWriter::flush() {
  if (const auto outcome = waiting_->writeLatest()) written_(*outcome);
}

void StateWriter::finish() {
  queue_.stop();
  flush();
}

}  // namespace quillmar
