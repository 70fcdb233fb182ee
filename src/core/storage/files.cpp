// Owner-only file helpers: atomic replacement, whole-file reads and the plain-file-name test.
#include "core/storage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace quillmar {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::error_code tryWriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const auto lastError = [] { return std::error_code(errno, std::system_category()); };
  std::string temporary =
      (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temporary.data());  // mkstemp creates the file 0600
  if (fd < 0) return lastError();
  std::error_code error;
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) error = lastError();
  if (::close(fd) != 0 && !error) error = lastError();
  if (!error && ::rename(temporary.c_str(), path.c_str()) == 0) return {};
  if (!error) error = lastError();
  ::unlink(temporary.c_str());
  return error;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  return !tryWriteFileAtomically(path, bytes);
}

namespace {

// One sized read: files here reach hundreds of megabytes (boards), so no per-byte streaming.
template <typename Container>
std::optional<Container> readWhole(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size < 0) return std::nullopt;
  Container content(static_cast<std::size_t>(size), {});
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(content.data()), size)) return std::nullopt;
  return content;
}

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  return readWhole<std::string>(path);
}

std::optional<Bytes> readWholeFileBytes(const std::filesystem::path& path) {
  return readWhole<Bytes>(path);
}

bool isPlainFileName(std::string_view name) {
  // A NUL would silently cut the name short once it reaches the system.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace quillmar
