// ScreenshotSource on GIO file monitors: captures are the files of Pictures/Screenshots and the
// capture-named files of Pictures itself, which is where Linux screenshot tools save them.
#include "gtk/gio_screenshot_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;

// Names the common capture tools give their files in the Pictures folder (GNOME, KDE, Xfce,
// their translations, and the older "Screen Shot" form).
constexpr std::array<std::string_view, 5> kCapturePrefixes = {
    "screenshot", "screen shot", "bildschirmfoto", "capture d", "captura de pantalla"};
constexpr std::array<std::string_view, 6> kPictureExtensions = {".png",  ".jpg", ".jpeg",
                                                                ".webp", ".tif", ".tiff"};

std::string lowered(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  return text;
}

bool isPicture(const fs::path& file) {
  const std::string name = file.filename().string();
  return !name.starts_with(".") &&
         std::ranges::count(kPictureExtensions, lowered(file.extension().string())) > 0;
}

bool isCaptureName(const fs::path& file) {
  const std::string name = lowered(file.filename().string());
  return std::ranges::any_of(kCapturePrefixes,
                             [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// The file's birth time where the file system records one, else its last modification.
std::optional<double> creationTime(const fs::path& file) {
  struct statx info {};
  if (statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
  const auto& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  return static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9;
}

std::optional<std::string> pathOf(GFile* file) {
  if (!file) return std::nullopt;
  GCharPtr path(g_file_get_path(file));
  return path ? std::optional<std::string>(path.get()) : std::nullopt;
}

}  // namespace

GioScreenshotSource::GioScreenshotSource(std::string picturesFolder)
    : pictures_(std::move(picturesFolder)), screenshots_(pictures_ + "/Screenshots") {}

GioScreenshotSource::~GioScreenshotSource() { stop(); }

std::string GioScreenshotSource::standardPicturesFolder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return folder;
  return std::string(g_get_home_dir()) + "/Pictures";
}

void GioScreenshotSource::start(std::function<void()> changed) {
  stop();
  changed_ = std::move(changed);
  watch(screenshots_);
  watch(pictures_);
  notifySoon();  // the first listing is ready at once
}

void GioScreenshotSource::stop() {
  for (auto& monitor : monitors_) {
    g_signal_handlers_disconnect_by_data(monitor.get(), this);
    g_file_monitor_cancel(monitor.get());
  }
  monitors_.clear();
  beingWritten_.clear();
  pendingNotice_.clear();
  changed_ = nullptr;
}

std::vector<Screenshot> GioScreenshotSource::list() {
  std::vector<Screenshot> shots;
  const auto collect = [&](const std::string& folder, bool capturesOnly) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const fs::path& file = entry.path();
      if (!entry.is_regular_file(error) || !isPicture(file) ||
          (capturesOnly && !isCaptureName(file))) {
        continue;
      }
      shots.push_back({file.string(), creationTime(file), !beingWritten_.contains(file.string())});
    }
  };
  collect(screenshots_, false);
  collect(pictures_, true);
  std::ranges::sort(shots, {},
                    [](const Screenshot& shot) { return std::tie(shot.created, shot.path); });
  return shots;
}

// A missing folder is watched too: GIO reports it once it is created.
void GioScreenshotSource::watch(const std::string& folder) {
  GObjectPtr<GFile> file(g_file_new_for_path(folder.c_str()));
  GFileMonitor* monitor =
      g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  if (!monitor) return;
  g_signal_connect(monitor, "changed", G_CALLBACK(onFolderEvent), this);
  monitors_.emplace_back(monitor);
}

void GioScreenshotSource::onFolderEvent(GFileMonitor*, GFile* file, GFile* other,
                                        GFileMonitorEvent event, gpointer self) {
  static_cast<GioScreenshotSource*>(self)->folderEvent(file, other, event);
}

// A capture is announced once it is complete: when its writer closes it, or when it is moved or
// renamed into place. Announcing it at creation would let a reader see a half-written file.
void GioScreenshotSource::folderEvent(GFile* file, GFile* other, GFileMonitorEvent event) {
  const auto path = pathOf(file);
  switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
      if (path) beingWritten_.insert(*path);
      return;
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
      if (path) beingWritten_.erase(*path);
      break;
    case G_FILE_MONITOR_EVENT_RENAMED:
      if (path) beingWritten_.erase(*path);
      if (const auto target = pathOf(other)) beingWritten_.erase(*target);
      break;
    case G_FILE_MONITOR_EVENT_MOVED_IN:
      break;
    default:
      return;
  }
  notifySoon();
}

// Several events of one capture arrive together: they make one notice.
void GioScreenshotSource::notifySoon() {
  if (pendingNotice_) return;
  pendingNotice_ = GSourceId(g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* source = static_cast<GioScreenshotSource*>(self);
        source->pendingNotice_.released();
        if (source->changed_) runGuarded(source->changed_, "screenshot notice");
        return G_SOURCE_REMOVE;
      },
      this));
}

}  // namespace quillmar::gtk
