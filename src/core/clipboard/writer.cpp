// Writing a chosen clip back to the clipboard, pasting it into the application in front, and the
// names of the running applications.
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>

#include "core/app/app.h"
#include "core/bridge/values.h"
#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr int kPasteTries = 25;
constexpr double kTryInterval = 0.02;
constexpr double kKeystrokeDelay = 0.05;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A stored picture as read off the main loop: its PNG bytes, and whether its header announces a
// picture within the limit (only such a picture is also promised as TIFF).
struct StoredPicture {
  Bytes png;
  bool decodable = false;
};

std::optional<StoredPicture> readStoredPicture(ImageCodec& codec,
                                               const std::filesystem::path& file) {
  auto bytes = readWholeFileBytes(file);
  if (!bytes) return std::nullopt;
  const auto size = codec.dimensions(*bytes, ImageFormat::PNG);
  const bool decodable = size && withinPixelLimit(size->width, size->height);
  return StoredPicture{std::move(*bytes), decodable};
}

}  // namespace

void App::writeClipboard(const Json& record, std::function<void(bool)> done) {
  // Our own write: the watcher must not record it again.
  auto written = [](App& app) { app.watcher.ownWrite(); };
  if (!record.is_object() || record.empty()) {
    clipboardWrites.then([done] { done(false); });
  } else if (auto text = stringAt(record, "t")) {
    clipboardWrites.then([this, text = *text, secret = isTrue(record, "priv"), done, written] {
      Clipboard& board = platform.clipboard();
      board.clearContents();
      board.setText(text);
      if (secret) {
        board.setData(kClipboardConcealed, {});
        // Linux clipboard tools look for this hint, not for the concealed type.
        board.setData(kClipboardPasswordHint, bytesOf("secret"));
      }
      written(*this);
      done(true);
    });
  } else if (auto name = stringAt(record, "img"); name && isPlainFileName(*name)) {
    // ~App stops the queue and waits for the job, so `this` outlives it.
    clipboardWrites.add([this, file = paths.images() / *name, done, written]() -> WorkQueue::Then {
      auto picture =
          std::make_shared<std::optional<StoredPicture>>(readStoredPicture(platform.codec(), file));
      return [this, picture, done, written] {
        if (!*picture) {
          done(false);
          return;
        }
        Clipboard& board = platform.clipboard();
        board.clearContents();
        board.writeItem({{kClipboardPNG, (*picture)->png}});
        // Encoding a large picture takes long and few readers want TIFF: it is made on request.
        if ((*picture)->decodable) {
          board.promiseData(kClipboardTIFF, [&codec = platform.codec(), png = (*picture)->png] {
            auto bitmap = decodeWithinLimit(codec, png, ImageFormat::PNG).value;
            return bitmap ? codec.encodeTIFF(*bitmap) : std::nullopt;
          });
        }
        written(*this);
        done(true);
      };
    });
  } else {
    clipboardWrites.then([done] { done(false); });
  }
}

void App::copyClip(const Json& record) {
  writeClipboard(record, [this](bool ok) {
    if (!ok) channel.emit({{"type", "copyFailed"}});
  });
}

void App::pasteClip(const Json& record) {
  const bool stay = isTrue(record, "stay");
  writeClipboard(record, [this, stay](bool ok) {
    if (!ok) {
      channel.emit({{"type", "copyFailed"}});
      return;
    }
    if (!stay) panel.hide();
    // Where nothing can type into other applications the user pastes; the page has said so.
    if (!platform.input().postsKeystrokes()) return;
    auto keystroke = weakly([stay](App& app) {
      app.lastPasteStays = stay;
      if (!app.pasteKeystroke()) app.pasteNotSent(stay);
    });
    whenOtherAppInFront(kPasteTries, std::move(keystroke));
  });
}

// Never blocks: each try is a separate task on the main queue, so everything else keeps running.
void App::whenOtherAppInFront(int tries, std::function<void()> body) {
  Workspace& workspace = platform.workspace();
  const auto front = workspace.activeApp();
  if (tries > 0 && front && front->pid == workspace.ownPid()) {
    auto retry = weakly(
        [tries, body = std::move(body)](App& app) { app.whenOtherAppInFront(tries - 1, body); });
    platform.loop().after(kTryInterval, std::move(retry));
    return;
  }
  platform.loop().after(kKeystrokeDelay, std::move(body));
}

void App::pasteNotSent(bool stay) {
  channel.emit({{"type", "pasteFailed"}});
  if (!stay) panel.show("menu");
}

bool App::pasteKeystroke() {
  InputSynth& input = platform.input();
  if (!input.isTrusted()) return false;
  input.postPasteKeystroke();
  return true;
}

// Sorted by code point: std::string compares its bytes unsigned, and UTF-8 keeps that order.
std::vector<std::string> App::runningApps() {
  std::set<std::string> names;
  for (const auto& running : platform.workspace().runningApps()) {
    if (running.regular && running.name) names.insert(*running.name);
  }
  return {names.begin(), names.end()};
}

}  // namespace quillmar
