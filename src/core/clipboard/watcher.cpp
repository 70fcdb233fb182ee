// The clipboard watcher: every poll looks at the clipboard's change count and reports a new copy
// to the page unless one of the tests below keeps it out of the history.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/app.h"
#include "core/bridge/values.h"
#include "core/text/graphemes.h"

namespace quillmar {

namespace {

constexpr std::size_t kClipCharacters = 200000;

bool sharesAny(const std::vector<std::string>& types, const std::set<std::string>& markers) {
  return std::any_of(types.begin(), types.end(),
                     [&](const std::string& type) { return markers.contains(type); });
}

}  // namespace

std::string App::frontApp() {
  auto front = platform.workspace().activeApp();
  return front && front->name ? *front->name : std::string();
}

void App::lookAgain() {
  platform.clipboard().recheck();
  poll();
}

void App::poll() {
  Clipboard& board = platform.clipboard();
  const long change = board.changeCount();
  if (change == lastChange) return;
  lastChange = change;  // seen, whatever comes of it
  if (change == ownChange) return;
  if (isFalse(settings, "record")) return;  // recording paused

  const std::vector<std::string> types = board.types();
  if (sharesAny(types, transient)) return;
  // With "skipPasswords" false the user keeps password-manager copies like any other clip.
  if (sharesAny(types, concealed) && !isFalse(settings, "skipPasswords")) return;

  const std::string src = frontApp();
  if (ignored.contains(src)) return;
  const auto at = static_cast<std::int64_t>(platform.loop().now() * 1000);

  // Clips reach the page in the order copied, also when a picture before them is still being
  // stored.
  auto clip = [src, at](Json content) {
    Json message = {{"type", "clip"}, {"src", src}, {"at", at}};
    message.update(content);
    return message;
  };
  // Only the characters kept are looked at: the text may be a hundred megabytes.
  if (const SharedBytes text = board.data(kClipboardText)) {
    std::string kept =
        firstCharacters(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()),
                        kClipCharacters);
    if (!isBlank(kept)) {
      work.then(weakly(
          [message = clip({{"t", std::move(kept)}})](App& app) { app.channel.emit(message); }));
      return;
    }
  }
  if (isFalse(settings, "recordImages")) return;
  auto picture = pictureOnClipboard();
  if (!picture) return;
  // ~App stops the queue and waits for the job, so `this` outlives it.
  work.add([this, picture = std::move(*picture), clip]() -> WorkQueue::Then {
    auto image = saveImage(*picture.bytes, picture.format);
    if (!image) return nullptr;
    return weakly([message = clip({{"img", *image}})](App& app) { app.channel.emit(message); });
  });
}

}  // namespace quillmar
