// WorkQueue: long work kept off the main loop. Jobs run one at a time on a background thread, in
// the order they were handed over, and each job's result is applied on the main thread in that
// same order; main-thread steps queued behind them wait their turn.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/run_loop.h"

namespace quillmar {

class WorkQueue {
 public:
  using Then = std::function<void()>;
  // Runs off the main thread and returns what is to be done on it afterwards.
  using Job = std::function<Then()>;

  explicit WorkQueue(RunLoop& loop);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void add(Job job);
  // Runs `step` on the main thread now when nothing is queued, else after everything queued.
  void then(Then step);
  // Drops the jobs not yet started and waits for the running one; its result is dropped too.
  // Called before the services the jobs use go away.
  void stop();
  bool idle() const;

 private:
  struct Shared;
  void startNext();

  RunLoop& loop_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillmar
