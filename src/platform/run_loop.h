// The main run loop: timers, main-queue posts, background work and the wall clock.
// Every callback runs on the main thread except the work handed to background().
#pragma once

#include <cstdint>
#include <functional>

namespace quillmar {

class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~RunLoop() = default;

  // Runs `task` once on the main thread `seconds` from now.
  virtual void after(double seconds, Task task) = 0;
  // Runs `task` on the main thread every `seconds` until cancel(); the first run is one interval
  // from now.
  virtual TimerId every(double seconds, Task task) = 0;
  virtual void cancel(TimerId timer) = 0;
  // Runs `task` on the main thread soon, after the current work returns. Thread-safe: this is how
  // background work hands its result back.
  virtual void post(Task task) = 0;
  // Runs `work` off the main thread; `work` reports back through post().
  virtual void background(Task work) = 0;
  // Wall clock, fractional seconds since 1970-01-01 UTC.
  virtual double now() const = 0;
};

}  // namespace quillmar
