// Helpers of the desktop backend tests: running the GLib main loop until something happens.
#include "support/gtk_test_support.h"

#include <glib.h>

#include <algorithm>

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
}

StallProbe::StallProbe()
    : last_(g_get_monotonic_time()), timer_(g_timeout_add(kProbeMs, tick, this)) {}

StallProbe::~StallProbe() { g_source_remove(timer_); }

gboolean StallProbe::tick(gpointer self) {
  auto* probe = static_cast<StallProbe*>(self);
  const gint64 now = g_get_monotonic_time();
  probe->worst_ = std::max(probe->worst_, now - probe->last_ - gint64{kProbeMs} * 1000);
  probe->last_ = now;
  return G_SOURCE_CONTINUE;
}

}  // namespace quillmar::gtk::testing
