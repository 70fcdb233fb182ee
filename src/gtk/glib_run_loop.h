// GlibRunLoop: the core's run loop on GLib's default main context, with a small thread pool for
// background work.
#pragma once

#include <glib.h>

#include <map>

#include "platform/run_loop.h"

namespace quillmar::gtk {

class GlibRunLoop : public RunLoop {
 public:
  GlibRunLoop();
  ~GlibRunLoop() override;
  GlibRunLoop(const GlibRunLoop&) = delete;
  GlibRunLoop& operator=(const GlibRunLoop&) = delete;

  void after(double seconds, Task task) override;
  TimerId every(double seconds, Task task) override;
  void cancel(TimerId timer) override;
  void post(Task task) override;
  void background(Task work) override;
  double now() const override;

 private:
  GThreadPool* pool_ = nullptr;
  TimerId nextTimer_ = 1;
  std::map<TimerId, guint> timers_;  // repeating timers by id, with their GLib source
};

// Runs `task`, keeping any exception from crossing into GLib.
void runGuarded(const RunLoop::Task& task, const char* where);

}  // namespace quillmar::gtk
