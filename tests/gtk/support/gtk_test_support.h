// Helpers of the desktop backend tests: running the GLib main loop until something happens.
#pragma once

#include <glib.h>

#include <functional>

namespace quillmar::gtk::testing {

// Runs the default main context until `done` holds or `seconds` have passed; true when it held.
bool runUntil(const std::function<bool()>& done, double seconds = 10);

// Runs the default main context for `seconds`, handling whatever arrives meanwhile.
void runFor(double seconds);

// Tells how long the main loop stood still: a short timer records how late it fires, less the
// time the thread waited for a processor (on a busy machine that wait is the machine's, not the
// loop's).
class StallProbe {
 public:
  StallProbe();
  ~StallProbe();
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;
  // The longest the loop was late for the timer so far, in milliseconds.
  double worstMs() const { return worst_ / 1000.0; }

 private:
  static gboolean tick(gpointer self);
  gint64 last_;
  gint64 lastWaited_;
  gint64 worst_ = 0;
  guint timer_;
};

}  // namespace quillmar::gtk::testing
