// Other X clients run as peers of the backend tests while the main loop keeps serving the
// display.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/types.h"

namespace quillmar::gtk::testing {

// Runs a program to its end while the main loop keeps running; returns its standard output
// (empty when it failed).
std::string runPeer(const std::vector<std::string>& argv);
// Runs a program that reads `input` and may leave a child behind (as xclip does), while the main
// loop keeps running; returns once the program itself has ended.
void feedPeer(const std::vector<std::string>& argv, const Bytes& input);

// A program that keeps running in the background until the test ends or stop() is called.
class BackgroundPeer {
 public:
  // Starts `argv`; with `waitReady`, waits until it prints "ready".
  explicit BackgroundPeer(const std::vector<std::string>& argv, bool waitReady = true);
  ~BackgroundPeer();
  BackgroundPeer(const BackgroundPeer&) = delete;
  BackgroundPeer& operator=(const BackgroundPeer&) = delete;
  void stop();
  void signal(int signum) { g_subprocess_send_signal(process_, signum); }

 private:
  GSubprocess* process_ = nullptr;
};

// The x_peer helper next to the test binary.
std::string xPeer();

// A PNG of `width` x `height` noisy pixels (noise does not compress, so the size is predictable).
Bytes noisePNG(int width, int height);

}  // namespace quillmar::gtk::testing
