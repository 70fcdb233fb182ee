// Writing a chosen clip back to the clipboard, pasting it into the application in front, and the
// names of the running applications.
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

bool App::writeClipboard(const Json& record) {
  if (!record.is_object() || record.empty()) return false;
  Pasteboard& board = platform.pasteboard();

  if (auto text = stringAt(record, "t")) {
    board.clearContents();
    board.setText(*text);
    if (isTrue(record, "priv")) {
      board.setData(kPasteboardConcealed, {});
      // Linux clipboard tools look for this hint, not for the concealed type.
      board.setData(kPasteboardPasswordHint, bytesOf("secret"));
    }
  } else if (auto name = stringAt(record, "img"); name && isPlainFileName(*name)) {
    auto file = readWholeFileBytes(paths.images() / *name);
    if (!file) return false;
    ImageCodec& codec = platform.codec();
    // Only the header is read here: a file that does not announce a picture within the limit is
    // offered as PNG only.
    const auto size = codec.dimensions(*file);
    const bool decodable = size && withinPixelLimit(size->width, size->height);
    board.clearContents();
    board.writeItem({{kPasteboardPNG, *file}});
    // Encoding a large picture takes long and few readers want TIFF: it is made on request.
    if (decodable) {
      board.promiseData(kPasteboardTIFF, [&codec, png = std::move(*file)] {
        auto bitmap = decodeWithinLimit(codec, png);
        return bitmap ? codec.encodeTIFF(*bitmap) : std::nullopt;
      });
    }
  } else {
    return false;
  }

  // Our own write: the watcher must not record it again.
  ownChange = lastChange = board.changeCount();
  return true;
}

void App::copyClip(const Json& record) {
  if (!writeClipboard(record)) emit({{"type", "copyFailed"}});
}

void App::pasteClip(const Json& record) {
  if (!writeClipboard(record)) {
    emit({{"type", "copyFailed"}});
    return;
  }
  const bool stay = isTrue(record, "stay");
  if (!stay) hide();
  // Where nothing can type into other applications the user pastes; the page has said so.
  if (!platform.input().postsKeystrokes()) return;
  auto keystroke = weakly([stay](App& app) {
    if (app.pasteKeystroke()) return;
    app.emit({{"type", "pasteFailed"}});
    if (!stay) app.show("menu");
  });
  whenOtherAppInFront(kPasteTries, std::move(keystroke));
}

// Never blocks: each try is a separate task on the main queue, so everything else keeps running.
void App::whenOtherAppInFront(int tries, std::function<void()> body) {
  Workspace& workspace = platform.workspace();
  const auto front = workspace.frontmostApp();
  if (tries > 0 && front && front->pid == workspace.ownPid()) {
    auto retry = weakly(
        [tries, body = std::move(body)](App& app) { app.whenOtherAppInFront(tries - 1, body); });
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
