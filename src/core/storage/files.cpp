// Owner-only file helpers: atomic replacement, whole-file reads and the plain-file-name test.
#include "core/storage/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <regex>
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

std::error_code appendWhole(const std::filesystem::path& path, std::string_view bytes) {
  const auto lastError = [] { return std::error_code(errno, std::system_category()); };
  // A link planted in the file's place must not make the program append to a file elsewhere.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return lastError();
  std::error_code error;
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    error = lastError();
  } else if (!writeAll(fd, bytes)) {
    error = lastError();
    // The part a full disk let through is taken back, so the next line starts a line of its own
    // (should that fail too, the cut part stays: nothing more can be done).
    [[maybe_unused]] const int cutBack = ::ftruncate(fd, before.st_size);
  }
  ::close(fd);
  return error;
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

std::optional<std::string> readOwnFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> content;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    content = std::move(bytes);
  }
  ::close(fd);
  return content;
}

bool ownFileHolds(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::uintmax_t>(info.st_size) == bytes.size();
  std::string piece(std::min<std::size_t>(bytes.size(), 1 << 20), '\0');
  for (std::size_t done = 0; same && done < bytes.size();) {
    const ssize_t got = ::read(fd, piece.data(), std::min(piece.size(), bytes.size() - done));
    if (got < 0 && errno == EINTR) continue;
    same = got > 0 && bytes.substr(done, static_cast<std::size_t>(got)) ==
                          std::string_view(piece.data(), static_cast<std::size_t>(got));
    if (got > 0) done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return same;
}

bool isPlainFileName(std::string_view name) {
  // A NUL would silently cut the name short once it reaches the system.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

void removeStaleTemporaries(const std::filesystem::path& folder) {
  static const std::regex kOurTemporary(
      R"(\.(state\.json|state\.backup\.json|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.png)\.[A-Za-z0-9]{6})");
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    std::error_code ignored;  // a file that cannot go stays, as before
    if (entry->is_regular_file(ignored) && std::regex_match(name, kOurTemporary)) {
      std::filesystem::remove(entry->path(), ignored);
    }
  }
}

}  // namespace quillmar
