#include "core/app/state_writer.h"

#include <utility>

#include "core/bridge/document_parts.h"

namespace quillmar {

std::optional<std::error_code> StateWriter::Waiting::writeLatest() {
  std::lock_guard one(writing);
  std::optional<std::vector<std::string>> latest;
  {
    std::lock_guard lock(mutex);
    latest = std::exchange(parts, std::nullopt);
  }
  // A later save may have replaced this one already, and an earlier job may have written it.
  if (!latest) return std::nullopt;
  if (latest->size() == 1) return write(latest->front());
  return write(joinedParts(*latest));
}

StateWriter::StateWriter(RunLoop& loop, Write write, Written written)
    : waiting_(std::make_shared<Waiting>()), written_(std::move(written)), queue_(loop) {
  waiting_->write = std::move(write);
}

void StateWriter::save(std::vector<std::string> parts) {
  {
    std::lock_guard lock(waiting_->mutex);
    waiting_->parts = std::move(parts);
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
