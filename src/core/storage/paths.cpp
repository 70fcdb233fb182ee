#include "core/storage/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/app/app.h"
#include "core/storage/files.h"
#include "core/text/graphemes.h"

namespace quillmar {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kLogLimit = 256000;

std::optional<std::string> nonEmpty(Application& application, const std::string& name) {
  auto value = application.environment(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// Relative values resolve against the current directory; "~" is taken literally.
fs::path fromEnvironment(const std::string& value) {
  std::error_code error;
  fs::path absolute = fs::absolute(value, error);
  return error ? fs::path(value) : absolute;
}

fs::path homeFolder(Application& application) {
  if (auto home = nonEmpty(application, "HOME")) return *home;
  // Without HOME, the account database still knows the home folder.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return found->pw_dir;
  }
  return fromEnvironment(".");
}

fs::path dataFolder(Application& application) {
  if (auto data = nonEmpty(application, "QUILLMAR_DATA")) return fromEnvironment(*data);
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
  auto xdg = nonEmpty(application, "XDG_DATA_HOME");
  if (xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg) / "Quillmar";
  return homeFolder(application) / ".local" / "share" / "Quillmar";
}

fs::path webFolder(Application& application) {
  if (auto web = nonEmpty(application, "QUILLMAR_WEB")) return fromEnvironment(*web);
  return fs::path(application.resourceFolder()) / "web";
}

// Creates `folder` and any missing parents, each owner-only; errors are left to later writes.
void makeOwnerOnlyFolder(const fs::path& folder) {
  std::error_code error;
  if (folder.empty() || fs::exists(folder, error)) return;
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    makeOwnerOnlyFolder(folder.parent_path());
  }
  ::mkdir(folder.c_str(), 0700);
}

// The page's documents are JSON whose top level is an object or an array, in UTF-8.
bool isValidStateDocument(std::string_view text) {
  if (text.empty() || !isValidUTF8(text)) return false;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || (text[first] != '{' && text[first] != '[')) return false;
  return nlohmann::json::accept(text);
}

// Sets a damaged document aside without ever replacing an earlier damaged copy.
void moveAside(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // File systems without no-replace renames: a hard link refuses an existing name too.
  if (errno == EINVAL && ::link(from.c_str(), to.c_str()) == 0) ::unlink(from.c_str());
}

std::string utcStamp(double now) {
  const std::time_t seconds = static_cast<std::time_t>(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
}

void appendToFile(const fs::path& file, std::string_view bytes) {
  // A link planted in the log's place must not make the program append to a file elsewhere.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

}  // namespace

Paths::Paths(fs::path data, fs::path web) : data_(std::move(data)), web_(std::move(web)) {}

Paths Paths::resolve(Application& application) {
  return Paths(dataFolder(application), webFolder(application));
}

Paths Paths::forProcess(Application& application) {
  static const Paths resolved = resolve(application);
  return resolved;
}

void Paths::make() const { makeOwnerOnlyFolder(images()); }

std::optional<std::string> Paths::secureFolders(std::vector<std::string>& changes) const {
  struct stat link {}, target {};
  if (::lstat(data_.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
      (::stat(data_.c_str(), &target) != 0 || target.st_uid != ::getuid())) {
    return "the data folder " + data_.string() +
           " is a symbolic link to a place that belongs to another user; refusing to use it";
  }
  for (const fs::path& folder : {data_, images()}) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & 077) == 0) continue;
    if (::chmod(folder.c_str(), 0700) == 0) {
      changes.push_back("tightened " + folder.string() + " to owner-only access");
    }
  }
  return std::nullopt;
}

StateTexts Paths::loadState(double now) const {
  StateTexts texts;
  const std::string current = readOwnFile(state()).value_or("");
  std::error_code error;
  if (isValidStateDocument(current)) {
    writeFileAtomically(backup(), current);
    texts.state = current;
  } else if (fs::exists(fs::symlink_status(state(), error))) {
    const auto stamp = static_cast<long long>(now);  // whole seconds, truncated toward zero
    moveAside(state(), data_ / ("state.damaged-" + std::to_string(stamp) + ".json"));
  }
  auto kept = readOwnFile(backup());
  if (kept && isValidUTF8(*kept)) texts.backup = std::move(*kept);
  return texts;
}

void Paths::appendLog(const std::string& message, double now) const {
  const std::string line = utcStamp(now) + " " + kAppVersion + " " + message + "\n";
  std::error_code error;
  const auto size = fs::file_size(log(), error);
  if (!error && size > kLogLimit) fs::remove(log(), error);
  appendToFile(log(), line);
}

void Paths::writeState(const std::string& text) const {
  writeFileAtomically(state(), text);  // a failed save keeps the previous document
}

}  // namespace quillmar
