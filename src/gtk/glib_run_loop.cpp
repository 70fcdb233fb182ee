// GlibRunLoop: timers and posts as GLib sources on the default main context; background work on
// a GThreadPool whose results come back through post().
#include "gtk/glib_run_loop.h"

#include <cmath>
#include <exception>

namespace quillmar::gtk {
namespace {

// Background threads: two at most, the machine's cores are better left to the page.
constexpr int kBackgroundThreads = 2;

guint milliseconds(double seconds) {
  return seconds <= 0 ? 0 : static_cast<guint>(std::llround(seconds * 1000));
}

void deleteTask(gpointer task) { delete static_cast<RunLoop::Task*>(task); }

gboolean runOnce(gpointer task) {
  runGuarded(*static_cast<RunLoop::Task*>(task), "main-loop task");
  return G_SOURCE_REMOVE;
}

gboolean runRepeating(gpointer task) {
  // A copy: the task may cancel its own timer, which frees the stored one.
  RunLoop::Task copy = *static_cast<RunLoop::Task*>(task);
  runGuarded(copy, "timer");
  return G_SOURCE_CONTINUE;
}

void runBackground(gpointer work, gpointer) {
  runGuarded(*static_cast<RunLoop::Task*>(work), "background work");
  deleteTask(work);
}

}  // namespace

void runGuarded(const RunLoop::Task& task, const char* where) {
  try {
    task();
  } catch (const std::exception& e) {
    g_warning("%s failed: %s", where, e.what());
  } catch (...) {
    g_warning("%s failed", where);
  }
}

GlibRunLoop::GlibRunLoop()
    : pool_(g_thread_pool_new_full(runBackground, nullptr, deleteTask, kBackgroundThreads, FALSE,
                                   nullptr)) {}

GlibRunLoop::~GlibRunLoop() {
  for (const auto& [id, source] : timers_) g_source_remove(source);
  // Waits for running work; queued work is dropped.
  g_thread_pool_free(pool_, TRUE, TRUE);
}

void GlibRunLoop::after(double seconds, Task task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(seconds), runOnce, new Task(std::move(task)),
                     deleteTask);
}

RunLoop::TimerId GlibRunLoop::every(double seconds, Task task) {
  TimerId id = nextTimer_++;
  timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(seconds), runRepeating,
                                   new Task(std::move(task)), deleteTask);
  return id;
}

void GlibRunLoop::cancel(TimerId timer) {
  auto found = timers_.find(timer);
  if (found == timers_.end()) return;
  g_source_remove(found->second);
  timers_.erase(found);
}

void GlibRunLoop::post(Task task) {
  // g_idle_add_full is safe from any thread; default priority keeps posts in order with timers.
  g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new Task(std::move(task)), deleteTask);
}

void GlibRunLoop::background(Task work) {
  g_thread_pool_push(pool_, new Task(std::move(work)), nullptr);
}

double GlibRunLoop::now() const { return static_cast<double>(g_get_real_time()) / 1e6; }

}  // namespace quillmar::gtk
