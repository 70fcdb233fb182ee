// Helpers of the desktop backend tests: running the GLib main loop until something happens.
#include "support/gtk_test_support.h"

#include <glib.h>

#include <algorithm>
#include <fstream>

namespace quillmar::gtk::testing {

bool runUntil(const std::function<bool()>& done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  bool expired = false;
  // Wakes the loop at the deadline even when nothing else happens.
  const guint timer = g_timeout_add(
      static_cast<guint>(seconds * 1000),
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  if (!expired) g_source_remove(timer);
  return done();
}

void runFor(double seconds) {
  runUntil([] { return false; }, seconds);
}

namespace {

constexpr guint kProbeMs = 10;

// Microseconds this thread has spent runnable but waiting for a processor.
gint64 waitedForProcessor() {
  std::ifstream stats("/proc/thread-self/schedstat");
  long long running = 0, waiting = 0;
  stats >> running >> waiting;
  return waiting / 1000;
}

}  // namespace

StallProbe::StallProbe()
    : last_(g_get_monotonic_time()),
      lastWaited_(waitedForProcessor()),
      timer_(g_timeout_add(kProbeMs, tick, this)) {}

StallProbe::~StallProbe() { g_source_remove(timer_); }

gboolean StallProbe::tick(gpointer self) {
  auto* probe = static_cast<StallProbe*>(self);
  const gint64 now = g_get_monotonic_time();
  const gint64 waited = waitedForProcessor();
  const gint64 late = now - probe->last_ - gint64{kProbeMs} * 1000 - (waited - probe->lastWaited_);
  probe->worst_ = std::max(probe->worst_, late);
  probe->last_ = now;
  probe->lastWaited_ = waited;
  return G_SOURCE_CONTINUE;
}

}  // namespace quillmar::gtk::testing
