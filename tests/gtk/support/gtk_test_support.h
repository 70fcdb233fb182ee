// Helpers of the desktop backend tests: running the GLib main loop until something happens.
#pragma once

#include <functional>

namespace quillmar::gtk::testing {

// Runs the default main context until `done` holds or `seconds` have passed; true when it held.
bool runUntil(const std::function<bool()>& done, double seconds = 10);

// Runs the default main context for `seconds`, handling whatever arrives meanwhile.
void runFor(double seconds);

}  // namespace quillmar::gtk::testing
