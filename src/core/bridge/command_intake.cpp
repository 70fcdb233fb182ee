#include "core/bridge/command_intake.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "core/bridge/json_text.h"

namespace quillmar {

struct CommandIntake::Entry {
  std::string text;
  std::optional<Json> command;  // once parsed; none when the text is no command
  bool claimed = false;         // a parse has begun; under Shared::mutex
  bool parsed = false;          // under Shared::mutex
};

struct CommandIntake::Shared {
  std::deque<std::shared_ptr<Entry>> waiting;  // main thread only

  std::mutex mutex;
  std::condition_variable parsedOne;
  bool finished = false;

  // Any thread; whoever claims the entry first parses it.
  void parse(Entry& entry) {
    {
      std::lock_guard lock(mutex);
      if (std::exchange(entry.claimed, true)) return;
    }
    auto command = parseWithinDepth(entry.text);
    std::string().swap(entry.text);  // megabytes freed here rather than on the main loop
    {
      std::lock_guard lock(mutex);
      entry.command = std::move(command);
      entry.parsed = true;
    }
    parsedOne.notify_all();
  }

  bool isParsed(const Entry& entry) {
    std::lock_guard lock(mutex);
    return entry.parsed;
  }
};

CommandIntake::CommandIntake(RunLoop& loop, Dispatch dispatch)
    : loop_(loop), dispatch_(std::move(dispatch)), shared_(std::make_shared<Shared>()) {}

CommandIntake::~CommandIntake() { finish(); }

void CommandIntake::take(std::string text) {
  const bool large = text.size() >= kParsedAside;
  if (!large && shared_->waiting.empty()) {
    if (auto command = parseWithinDepth(text)) dispatch_(std::move(*command));
    return;
  }
  auto entry = std::make_shared<Entry>();
  entry->text = std::move(text);
  shared_->waiting.push_back(entry);
  if (large) {
    parseAside(entry);
  } else {
    shared_->parse(*entry);
    dispatchParsed();  // also takes up what an earlier dispatch left when it failed
  }
}

void CommandIntake::parseAside(const std::shared_ptr<Entry>& entry) {
  loop_.background([this, &loop = loop_, shared = shared_, entry] {
    shared->parse(*entry);
    loop.post([this, shared] {
      {
        std::lock_guard lock(shared->mutex);
        if (shared->finished) return;  // `this` is gone or going
      }
      dispatchParsed();
    });
  });
}

void CommandIntake::dispatchParsed() {
  auto& waiting = shared_->waiting;
  while (!waiting.empty() && shared_->isParsed(*waiting.front())) {
    const auto entry = std::move(waiting.front());
    waiting.pop_front();
    if (entry->command) dispatch_(std::move(*entry->command));
  }
}

std::vector<Json> CommandIntake::finish() {
  Shared& shared = *shared_;
  {
    std::lock_guard lock(shared.mutex);
    shared.finished = true;
  }
  std::vector<Json> rest;
  for (const auto& entry : shared.waiting) {
    shared.parse(*entry);  // unless a worker has begun: then wait for it
    std::unique_lock lock(shared.mutex);
    shared.parsedOne.wait(lock, [&] { return entry->parsed; });
    if (entry->command) rest.push_back(std::move(*entry->command));
  }
  shared.waiting.clear();
  return rest;
}

}  // namespace quillmar
