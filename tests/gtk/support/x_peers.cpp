// Other X clients as peers of the backend tests.
#include "support/x_peers.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <random>

#include "support/gtk_test_support.h"

namespace quillmar::gtk::testing {

namespace {

// Runs `argv` with the given pipes until it ends, the main loop turning meanwhile.
std::string communicate(const std::vector<std::string>& argv, GSubprocessFlags flags,
                        const Bytes& input) {
  std::vector<const char*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  GSubprocess* process = g_subprocess_newv(args.data(), flags, nullptr);
  // A program that cannot be started gives the same empty result as one that prints nothing.
  if (!process) return {};
  // GIO accepts input only when the process was created with a stdin pipe, so without that flag
  // this has to stay null.
  GBytes* stdinBytes =
      (flags & G_SUBPROCESS_FLAGS_STDIN_PIPE) ? g_bytes_new(input.data(), input.size()) : nullptr;
  struct Result {
    bool done = false;
    std::string out;
  } result;
  // Asynchronous so that this process can go on answering X requests: a peer that asks it for the
  // selection would otherwise wait for a loop that stands still.
  g_subprocess_communicate_async(
      process, stdinBytes, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        auto* result = static_cast<Result*>(data);
        GBytes* out = nullptr;
        if (g_subprocess_communicate_finish(G_SUBPROCESS(source), async, &out, nullptr, nullptr) &&
            out) {
          gsize size = 0;
          auto* bytes = static_cast<const char*>(g_bytes_get_data(out, &size));
          // Assigned with its length, so zero bytes in binary output survive.
          result->out.assign(bytes, size);
        }
        if (out) g_bytes_unref(out);
        // Set on failure too, so that an error ends the wait at once and not after the full 20
        // seconds.
        result->done = true;
      },
      &result);
  runUntil([&] { return result.done; }, 20);
  if (stdinBytes) g_bytes_unref(stdinBytes);
  g_object_unref(process);
  return result.out;
}

}  // namespace

std::string runPeer(const std::vector<std::string>& argv) {
  // The exit status is not looked at; a peer that fails yields whatever it printed.
  return communicate(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, {});
}

void feedPeer(const std::vector<std::string>& argv, const Bytes& input) {
  communicate(argv,
              static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                            G_SUBPROCESS_FLAGS_STDOUT_SILENCE),
              input);
}

BackgroundPeer::BackgroundPeer(const std::vector<std::string>& argv, bool waitReady) {
  std::vector<const char*> args;
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  process_ = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (!process_ || !waitReady) return;
  GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
  // Blocks until the peer prints its first line or closes its output. The main loop does not turn
  // here, so a peer must be able to get ready without an answer from this process.
  gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
  g_free(line);
  g_object_unref(lines);
}

BackgroundPeer::~BackgroundPeer() { stop(); }

// May be called early to make the peer vanish in mid-test: the pointer is cleared, so the
// destructor's second call does nothing. Waiting after the kill ensures the process is gone on
// return.
void BackgroundPeer::stop() {
  if (!process_) return;
  g_subprocess_force_exit(process_);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_clear_object(&process_);
}

// Found beside the running test program, so the working directory does not matter.
std::string xPeer() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "x_peer").string();
}

// Noise hardly compresses, so the size of the PNG follows the dimensions: 100 by 100 pixels are
// 40000 bytes raw and about as many encoded. The fixed seed gives the same pixels on every run.
Bytes noisePNG(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  std::mt19937 random(42);
  guint length = 0;
  guchar* pixels = gdk_pixbuf_get_pixels_with_length(pixbuf, &length);
  for (guint i = 0; i < length; ++i) pixels[i] = static_cast<guchar>(random());
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  Bytes png(reinterpret_cast<guint8*>(buffer), reinterpret_cast<guint8*>(buffer) + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return png;
}

}  // namespace quillmar::gtk::testing
