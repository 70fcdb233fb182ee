// TextRecognizer on Tesseract 5 (LSTM), each recognition run in a helper process of its own.
#include "gtk/imaging/tesseract_text_recognizer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "gtk/imaging/tesseract_engine.h"

// Recognizes text by handing a picture to a separate program over a socket and reading its answer
// back. recognize() checks the request, starts a Helper, sends a header followed by the raw pixels
// through exchange(), and decodes the reply with tesseract_engine. A Helper serves one exchange,
// and started() has to be asked first. Failures and a requested stop look the same to the caller:
// an empty result.
extern char** environ;

namespace quillmar::gtk {
namespace {

// How often a recognition under way looks at its stop.
constexpr int kStopPollMilliseconds = 50;

// One run of the helper, its standard input and output one socket; killed and reaped when it goes
// out of scope unfinished.
class Helper {
 public:
  // Both ends are close-on-exec, so other programs started meanwhile do not inherit them; dup2
  // clears that flag on the two copies the helper keeps as its standard input and output. Standard
  // error stays shared with this program, and every higher descriptor is closed. If no socket pair
  // can be made, pid_ stays -1 and started() says so.
  explicit Helper(const std::filesystem::path& program) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    socket_ = ends[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Only the helper may hold this end from here on: with a copy left open here, recv() would
    // never return 0 and exchange() could not see the end of the output.
    close(ends[1]);
    // Non-blocking applies to this end alone, so the helper still reads and writes with ordinary
    // blocking calls.
    fcntl(socket_, F_SETFL, O_NONBLOCK);
  }
  // A pid still set means exchange() gave up early or never ran. SIGKILL comes before the wait, so
  // that reap() does not sit out a long recognition.
  ~Helper() {
    if (socket_ >= 0) close(socket_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      reap();
    }
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool started() const { return pid_ > 0; }

  // Sends the request, then reads until the helper ends its output: the reply when the helper
  // finished well, nothing when it failed or `stop` was requested first.
  std::optional<std::string> exchange(std::string_view header, const Bytes& pixels,
                                      const std::stop_token& stop) {
    const std::size_t total = header.size() + pixels.size();
    std::size_t sent = 0;
    std::string reply;
    for (;;) {
      if (stop.stop_requested()) return std::nullopt;
      // Room to write is only asked for while something is left to send; a socket with free space
      // would otherwise wake poll() at once on each round. Reading goes on during sending, so
      // neither side can block the other with full buffers.
      pollfd watch{socket_, static_cast<short>(POLLIN | (sent < total ? POLLOUT : 0)), 0};
      if (poll(&watch, 1, kStopPollMilliseconds) < 0 && errno != EINTR) return std::nullopt;
      if (sent < total && (watch.revents & POLLOUT)) {
        const bool inHeader = sent < header.size();
        // `sent` counts across header and pixels as if they were one block. With a header of 40
        // bytes and 100 of pixels, sent = 50 continues at pixel byte 10 with 90 bytes to go.
        const auto* from = inHeader ? reinterpret_cast<const unsigned char*>(header.data()) + sent
                                    : pixels.data() + (sent - header.size());
        const std::size_t length = inHeader ? header.size() - sent : total - sent;
        // MSG_NOSIGNAL turns writing to a helper that has died into an error here, instead of a
        // SIGPIPE that would end the whole program.
        const ssize_t written = send(socket_, from, length, MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
        if (written > 0) sent += static_cast<std::size_t>(written);
      }
      if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[1 << 16];
        const ssize_t received = recv(socket_, buffer, sizeof buffer, 0);
        if (received == 0) break;
        if (received > 0) reply.append(buffer, static_cast<std::size_t>(received));
        if (received < 0 && errno != EAGAIN && errno != EINTR) return std::nullopt;
      }
    }
    const int status = reap();
    // A reply counts only if the helper took the whole request and exited with 0; output followed
    // by a crash is dropped.
    if (sent < total || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return reply;
  }

 private:
  int reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, so it is cleared before the
    // destructor could kill it.
    pid_ = -1;
    return status;
  }

  int socket_ = -1;
  pid_t pid_ = -1;
};

}  // namespace

TesseractTextRecognizer::TesseractTextRecognizer(std::filesystem::path helper)
    : helper_(std::move(helper)) {}

std::optional<std::vector<std::string>> TesseractTextRecognizer::supportedLanguages() {
  std::vector<std::string> languages;
  // Models for which languageOf() names no language are left out.
  for (const auto& model : tesseract_engine::installedModels()) {
    if (auto language = tesseract_engine::languageOf(model)) languages.push_back(*language);
  }
  return languages;
}

std::vector<std::optional<std::string>> TesseractTextRecognizer::recognize(
    const Bitmap& image, const RecognitionRequest& request) {
  // Four bytes per pixel: a 10 by 5 picture must have exactly 200. The sizes are widened before
  // multiplying, so a large picture does not overflow int.
  const bool wellFormed = image.width > 0 && image.height > 0 &&
                          image.rgba.size() == static_cast<std::size_t>(image.width) *
                                                   static_cast<std::size_t>(image.height) * 4;
  const std::string models = tesseract_engine::modelsFor(request.languages);
  if (!wellFormed || models.empty() || request.stop.stop_requested()) return {};
  Helper helper(helper_);
  if (!helper.started()) return {};
  const std::string header = tesseract_engine::requestHeader(
      {image.width, image.height, request.languageCorrection, models});
  const auto reply = helper.exchange(header, image.rgba, request.stop);
  if (!reply) return {};
  return tesseract_engine::decodeReply(*reply);
}

std::filesystem::path installedRecognizerHelper() {
  std::error_code error;
  const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  auto beside = folder / "quillmar-recognizer";
  if (std::filesystem::exists(beside, error)) return beside;
  // The path is tidied as text only and not checked for existence; if nothing is there, the helper
  // fails to start and recognize() returns an empty result.
  return (folder / QUILLMAR_RECOGNIZER_FROM_PROGRAM).lexically_normal();
}

}  // namespace quillmar::gtk
