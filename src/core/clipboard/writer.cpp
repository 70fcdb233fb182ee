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

}  // namespace

namespace {

using Item = std::vector<std::pair<std::string, Bytes>>;

// A stored picture as PNG, and as TIFF when it decodes; nothing when the file cannot be read.
// Runs off the main loop: decoding and encoding a large picture take a good part of a second.
std::optional<Item> pictureItem(ImageCodec& codec, const std::filesystem::path& file) {
  auto bytes = readWholeFileBytes(file);
  if (!bytes) return std::nullopt;
  Item item{{kPasteboardPNG, std::move(*bytes)}};
  // A file that does not decode is still offered, as PNG only.
  if (auto bitmap = decodeWithinLimit(codec, item.front().second, ImageFormat::PNG)) {
    if (auto tiff = codec.encodeTIFF(*bitmap)) item.emplace_back(kPasteboardTIFF, std::move(*tiff));
  }
  return item;
}

}  // namespace

void App::writeClipboard(const Json& record, std::function<void(bool)> done) {
  // Our own write: the watcher must not record it again.
  auto written = [](App& app) { app.ownChange = app.lastChange = app.platform.pasteboard().changeCount(); };
  if (!record.is_object() || record.empty()) {
    clipboardWrites.then([done] { done(false); });
  } else if (auto text = stringAt(record, "t")) {
    clipboardWrites.then([this, text = *text, secret = isTrue(record, "priv"), done, written] {
      Pasteboard& board = platform.pasteboard();
      board.clearContents();
      board.setText(text);
      if (secret) {
        board.setData(kPasteboardConcealed, {});
        // Linux clipboard tools look for this hint, not for the concealed type.
        board.setData(kPasteboardPasswordHint, bytesOf("secret"));
      }
      written(*this);
      done(true);
    });
  } else if (auto name = stringAt(record, "img"); name && isPlainFileName(*name)) {
    // ~App stops the queue and waits for the job, so `this` outlives it.
    clipboardWrites.add([this, file = paths.images() / *name, done, written]() -> WorkQueue::Then {
      auto item = std::make_shared<std::optional<Item>>(pictureItem(platform.codec(), file));
      return [this, item, done, written] {
        if (!*item) {
          done(false);
          return;
        }
        Pasteboard& board = platform.pasteboard();
        board.clearContents();
        board.writeItem(**item);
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
    if (!ok) emit({{"type", "copyFailed"}});
  });
}

void App::pasteClip(const Json& record) {
  const bool stay = isTrue(record, "stay");
  writeClipboard(record, [this, stay](bool ok) {
    if (!ok) {
      emit({{"type", "copyFailed"}});
      return;
    }
    if (!stay) hide();
    auto keystroke = weakly([stay](App& app) {
      if (app.pasteKeystroke()) return;
      app.emit({{"type", "pasteFailed"}});
      if (!stay) app.show("menu");
    });
    whenOtherAppInFront(kPasteTries, std::move(keystroke));
  });
}

// Never blocks: each try is a separate task on the main queue, so everything else keeps running.
void App::whenOtherAppInFront(int tries, std::function<void()> body) {
  Workspace& workspace = platform.workspace();
  const auto front = workspace.frontmostApp();
  if (tries > 0 && front && front->pid == workspace.ownPid()) {
    auto retry = weakly([tries, body = std::move(body)](App& app) {
      app.whenOtherAppInFront(tries - 1, body);
    });
    platform.loop().after(kTryInterval, std::move(retry));
    return;
  }
  platform.loop().after(kKeystrokeDelay, std::move(body));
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
