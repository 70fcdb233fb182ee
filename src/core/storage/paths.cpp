// The data folder and its files: where they are, the state document's check, backup and repair,
// and the log.
#include "core/storage/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/app/app.h"
#include "core/storage/files.h"
#include "core/text/graphemes.h"

namespace quillmar {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kLogLimit = 256000;
// Damaged copies kept: the newest this many, as far as they fit in this many bytes together (the
// newest one always). A page that keeps saving what it cannot read again leaves one each start.
constexpr std::size_t kKeptDamagedCopies = 5;
constexpr std::uintmax_t kKeptDamagedBytes = 128u << 20;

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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Editors may put a byte-order mark before UTF-8 text; the page's parser refuses one.
std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// After a backslash: "u" and four hex digits naming a code unit in D800-DFFF.
bool isSurrogateEscape(std::string_view escape) {
  const auto isHexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  return escape.size() >= 5 && escape[0] == 'u' &&
         std::all_of(escape.begin() + 1, escape.begin() + 5, isHexDigit) &&
         (escape[1] == 'd' || escape[1] == 'D') &&
         std::string_view("89abcdefABCDEF").find(escape[2]) != std::string_view::npos;
}

// The page's writer escapes a lone surrogate as "\ud800", which its parser accepts; the library
// here refuses any surrogate escape that is not half of a pair. For the check only, each one
// becomes "\ufffd", escape by escape, so an escaped backslash is never taken for the start of one.
std::string withSurrogateEscapesReplaced(std::string_view text) {
  std::string checked(text);
  for (std::size_t at = 0; at + 1 < checked.size(); ++at) {
    if (checked[at] != '\\') continue;
    if (isSurrogateEscape(std::string_view(checked).substr(at + 1))) {
      checked.replace(at + 2, 4, "fffd");
    }
    ++at;  // past the escaped character
  }
  return checked;
}

// A document the page can read back: UTF-8 (so it can travel to the page at all) and JSON, as
// the page's parser takes it, whose top level is an object or an array.
bool isValidStateDocument(std::string_view text) {
  if (text.empty() || !isValidUTF8(text)) return false;
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || (text[first] != '{' && text[first] != '[')) return false;
  return nlohmann::json::accept(withSurrogateEscapesReplaced(text));
}

fs::path damagedCopyName(const fs::path& folder, double now, int attempt) {
  const auto stamp = static_cast<long long>(now);  // whole seconds, truncated toward zero
  const std::string suffix = attempt == 0 ? "" : "-" + std::to_string(attempt);
  return folder / ("state.damaged-" + std::to_string(stamp) + suffix + ".json");
}

// Moves `from` to `to` unless `to` exists; false with errno EEXIST when the name is taken.
bool moveWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // File systems without no-replace renames: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// Sets a damaged document aside under a name no earlier damaged copy holds: the stamp's name,
// else the same with "-1", "-2", ... appended.
void moveAside(const fs::path& document, const fs::path& folder, double now) {
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (moveWithoutReplacing(document, damagedCopyName(folder, now, attempt))) return;
    if (errno != EEXIST) return;  // the folder refuses the move: the page's next save replaces it
  }
}

struct DamagedCopy {
  long long stamp = 0;
  long long attempt = 0;
  fs::path path;
  std::uintmax_t bytes = 0;
};

// The damaged copies in `folder`, newest first: by the stamp of their name, then its attempt.
std::vector<DamagedCopy> damagedCopies(const fs::path& folder) {
  static const std::regex kName(R"(state\.damaged-([0-9]{1,18})(?:-([0-9]{1,9}))?\.json)");
  std::vector<DamagedCopy> copies;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    std::smatch parts;
    if (!std::regex_match(name, parts, kName) || !entry.is_regular_file(error)) continue;
    const auto bytes = entry.file_size(error);
    copies.push_back({std::stoll(parts[1].str()), parts[2].matched ? std::stoll(parts[2].str()) : 0,
                      entry.path(), error ? 0 : bytes});
  }
  std::ranges::sort(copies, [](const DamagedCopy& a, const DamagedCopy& b) {
    return std::tie(a.stamp, a.attempt) > std::tie(b.stamp, b.attempt);
  });
  return copies;
}

// Removes the damaged copies beyond the newest few; one log line for each removed.
std::vector<std::string> removeOldDamagedCopies(const fs::path& folder) {
  std::vector<std::string> removed;
  std::size_t kept = 0;
  std::uintmax_t keptBytes = 0;
  for (const auto& copy : damagedCopies(folder)) {
    if (kept == 0 || (kept < kKeptDamagedCopies && keptBytes + copy.bytes <= kKeptDamagedBytes)) {
      ++kept;
      keptBytes += copy.bytes;
      continue;
    }
    std::error_code error;
    if (fs::remove(copy.path, error)) {
      removed.push_back("removed the old damaged copy " + copy.path.filename().string() + " (" +
                        std::to_string(copy.bytes) + " bytes)");
    }
  }
  return removed;
}

std::string utcStamp(double now) {
  const std::time_t seconds = static_cast<std::time_t>(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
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
  struct stat link {
  }, target{};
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
  const std::string read = readOwnFile(state()).value_or("");
  const std::string_view current = withoutByteOrderMark(read);
  std::error_code error;
  if (isValidStateDocument(current)) {
    texts.state = current;
    // The backup is now the state itself: the page has nothing else to fall back on. A backup
    // that holds it already is left alone: a large history would cost a large write each start.
    if (ownFileHolds(backup(), current) || writeFileAtomically(backup(), current)) return texts;
  } else if (fs::exists(fs::symlink_status(state(), error))) {
    moveAside(state(), data_, now);
    texts.removed = removeOldDamagedCopies(data_);
  }
  auto kept = readOwnFile(backup());
  if (kept && isValidUTF8(*kept)) texts.backup = withoutByteOrderMark(*kept);
  return texts;
}

std::error_code Paths::appendLog(const std::string& message, double now) const {
  const std::string line = utcStamp(now) + " " + kAppVersion + " " + message + "\n";
  std::error_code error;
  const auto size = fs::file_size(log(), error);
  if (!error && size > kLogLimit) fs::remove(log(), error);
  return appendWhole(log(), line);
}

std::error_code Paths::writeState(const std::string& text) const {
  return tryWriteFileAtomically(state(), text);  // a failed save keeps the previous document
}

}  // namespace quillmar
