#include "core/app/work_queue.h"

#include <exception>
#include <utility>

namespace quillmar {

struct WorkQueue::Shared {
  // Main-thread state. A main-thread step is queued as a job that does nothing off the thread.
  std::deque<std::pair<Job, bool /* on the main thread */>> queued;
  bool busy = false;  // a job has started and its result is not applied yet

  // Shared with the workers.
  std::mutex mutex;
  std::condition_variable finished;
  bool stopped = false;
  bool running = false;  // a worker is inside a job
};

WorkQueue::WorkQueue(RunLoop& loop) : loop_(loop), shared_(std::make_shared<Shared>()) {}

WorkQueue::~WorkQueue() { stop(); }

void WorkQueue::add(Job job) {
  shared_->queued.emplace_back(std::move(job), false);
  startNext();
}

void WorkQueue::then(Then step) {
  if (idle()) {
    step();
    return;
  }
  shared_->queued.emplace_back([step = std::move(step)] { return step; }, true);
}

bool WorkQueue::idle() const { return !shared_->busy && shared_->queued.empty(); }

void WorkQueue::stop() {
  Shared& shared = *shared_;
  shared.queued.clear();
  std::unique_lock lock(shared.mutex);
  shared.stopped = true;
  shared.finished.wait(lock, [&] { return !shared.running; });
}

void WorkQueue::startNext() {
  Shared& shared = *shared_;
  while (!shared.busy && !shared.queued.empty()) {
    auto [job, onMainThread] = std::move(shared.queued.front());
    shared.queued.pop_front();
    if (onMainThread) {
      job()();
      continue;
    }
    shared.busy = true;
    loop_.background([this, &loop = loop_, state = shared_, job = std::move(job)] {
      {
        std::lock_guard lock(state->mutex);
        if (state->stopped) return;  // the services the job uses may be gone
        state->running = true;
      }
      Then result;
      std::exception_ptr failure;
      try {
        result = job();
      } catch (...) {
        failure = std::current_exception();
      }
      loop.post([this, state, result = std::move(result)] {
        {
          std::lock_guard lock(state->mutex);
          if (state->stopped) return;  // `this` is gone or going
        }
        state->busy = false;
        if (result) result();
        startNext();
      });
      {
        std::lock_guard lock(state->mutex);
        state->running = false;
      }
      state->finished.notify_all();
      if (failure) std::rethrow_exception(failure);  // the run loop logs it
    });
  }
}

}  // namespace quillmar
