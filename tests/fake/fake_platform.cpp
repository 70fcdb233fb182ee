/*
 * Keeps the state behind the platform's services in plain containers and counters, so a test can
 * set up input, drive the code under test and then read what it did. Time moves only when a test
 * moves it: queued tasks and background work wait until the clock is advanced, and they run inside
 * that call. Script completions and file dialogs wait in the same way until the test answers them.
 * Pictures are short byte strings with a header, which the encoders write and the decoders read
 * back.
 */
#include "fake/fake_platform.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace quillmar::fake {

// ---- clock ----

void FakeRunLoop::after(double seconds, Task task) {
  // A negative delay counts as zero, so the task is never due before the present. The order number
  // settles ties between tasks due at the same moment.
  tasks_.push_back({now_ + std::max(0.0, seconds), nextOrder_++, 0, 0, std::move(task)});
}

// The first run comes one full interval from now. The interval must be above zero, or the re-armed
// entry would stay due and advance would not end.
RunLoop::TimerId FakeRunLoop::every(double seconds, Task task) {
  TimerId id = nextTimer_++;
  tasks_.push_back({now_ + seconds, nextOrder_++, id, seconds, std::move(task)});
  return id;
}

void FakeRunLoop::cancel(TimerId timer) {
  cancelled_.insert(timer);
  // Ids handed out by every start at 1 and one-shot tasks carry 0, so cancelling a timer leaves
  // one-shot work in place.
  std::erase_if(tasks_, [timer](const Entry& e) { return e.timer == timer; });
}

void FakeRunLoop::runBackground() {
  // The queue is checked again after each piece, so work queued by other work runs in the same
  // call.
  while (!backgroundWork_.empty()) {
    Task work = std::move(backgroundWork_.front());
    backgroundWork_.pop_front();
    work();
  }
}

// Takes the entry out of the list before its task runs, because the task may schedule more and so
// reallocate the vector.
std::optional<FakeRunLoop::Entry> FakeRunLoop::popDue(double until) {
  auto earliest =
      std::min_element(tasks_.begin(), tasks_.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
      });
  if (earliest == tasks_.end() || earliest->due > until) return std::nullopt;
  Entry entry = std::move(*earliest);
  tasks_.erase(earliest);
  return entry;
}

// With the clock at 100 and a 10-second timer due at 110, advance(25) runs it at 110 and 120,
// leaves it due at 130 and ends with the clock at 125. The next deadline counts from the last one,
// not from the clock, so the period does not drift.
void FakeRunLoop::advance(double seconds) {
  const double until = now_ + seconds;
  runBackground();
  // Background work may move the clock on itself (a test's stand-in for slow work): what falls
  // due meanwhile runs too.
  while (auto entry = popDue(std::max(until, now_))) {
    // An overdue entry must not turn the clock back; this happens when setNow or background work
    // has moved it past the deadline.
    now_ = std::max(now_, entry->due);
    if (entry->timer != 0) {
      // Re-arm before running, so a timer that cancels itself stays cancelled.
      tasks_.push_back(
          {entry->due + entry->interval, nextOrder_++, entry->timer, entry->interval, entry->task});
    }
    entry->task();
    // Work started by this task finishes before the next task is picked, so whatever it posts
    // takes its place in the deadline order.
    runBackground();
  }
  now_ = std::max(now_, until);
}

// ---- application ----

std::optional<std::string> FakeApplication::environment(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

// ---- clipboard ----

std::vector<std::string> FakeClipboard::types() {
  std::vector<std::string> names;
  for (const auto& [type, bytes] : contents) names.push_back(type);
  for (const auto& [type, make] : promised) names.push_back(type);
  return names;
}

SharedBytes FakeClipboard::data(const std::string& type) {
  // Extracting the promise first means its maker runs at most once. If the maker yields nothing,
  // contents already held under that type are served, or null if there are none.
  if (auto promise = promised.extract(type)) {
    if (auto made = promise.mapped()()) contents[type] = std::move(*made);
  }
  auto it = contents.find(type);
  if (it == contents.end()) return nullptr;
  return std::make_shared<const Bytes>(it->second);
}

// The count moves here and not in the calls that write, so a clear followed by several writes
// shows as a single change.
void FakeClipboard::clearContents() {
  contents.clear();
  promised.clear();
  ++count;
}

void FakeClipboard::promiseData(const std::string& type, DataMaker make) {
  promised[type] = std::move(make);
}

void FakeClipboard::setText(const std::string& text) {
  contents[kClipboardText] = Bytes(text.begin(), text.end());
}

void FakeClipboard::writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) {
  for (const auto& [type, bytes] : representations) contents[type] = bytes;
}

void FakeClipboard::copyFromOther(const std::map<std::string, Bytes>& representations) {
  contents = representations;
  promised.clear();
  ++count;
  // Called last, so the handler already sees the new contents and count.
  if (announces && contentsReady) contentsReady();
}

void FakeClipboard::copyTextFromOther(const std::string& text,
                                      const std::vector<std::string>& markers) {
  std::map<std::string, Bytes> representations{{kClipboardText, Bytes(text.begin(), text.end())}};
  // A marker is a type with no bytes: its presence alone carries the meaning.
  for (const auto& marker : markers) representations[marker] = {};
  copyFromOther(representations);
}

// ---- web view and panel ----

void FakeWebView::load(const std::string& url, double timeoutSeconds) {
  loads.emplace_back(url, timeoutSeconds);
}

// The script is also queued with its completion, so complete answers only scripts evaluated
// through this overload, oldest first.
void FakeWebView::evaluate(const std::string& script, Completion done) {
  scripts.push_back(script);
  completions.emplace_back(script, std::move(done));
}

bool FakeWebView::performEditing(EditingAction action) {
  editing.push_back(action);
  return editingHandled;
}

void FakeWebView::complete(std::optional<Json> value) {
  if (completions.empty()) throw std::logic_error("no script is waiting for completion");
  // Taken off the queue before it runs, since a completion may evaluate another script.
  auto done = std::move(completions.front().second);
  completions.pop_front();
  if (done) done(std::move(value));
}

std::vector<Json> FakeWebView::delivered() const {
  static const std::string prefix = "window.QM && window.QM.receive(";
  std::vector<Json> messages;
  for (const auto& script : scripts) {
    // Only scripts that start with the prefix and end in the closing bracket count. The prefix is
    // 31 characters, so a 44-character script holds 12 characters of JSON, such as {"type":"a"}.
    if (script.rfind(prefix, 0) != 0 || script.back() != ')') continue;
    messages.push_back(
        Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1)));
  }
  return messages;
}

// A message without a string type gives an empty string, so positions match those in delivered.
std::vector<std::string> FakeWebView::deliveredTypes() const {
  std::vector<std::string> types;
  for (const auto& message : delivered()) {
    types.push_back(message.contains("type") && message["type"].is_string()
                        ? message["type"].get<std::string>()
                        : std::string());
  }
  return types;
}

FakePanel::FakePanel(PanelConfig c, WebViewConfig webConfig, PanelDelegate& panelDelegate,
                     WebViewDelegate& webDelegate)
    : config(std::move(c)), delegate(panelDelegate) {
  web.config = std::move(webConfig);
  web.delegate = &webDelegate;
  // Set directly and not through setFrame, so the delegate hears of no resize during construction.
  frame_ = {0, 0, config.contentSize.width, config.contentSize.height};
}

// A move alone is not reported. The new frame is stored first, so a delegate that asks for it gets
// the new size.
void FakePanel::setFrame(Rect frame) {
  const bool resized = frame.width != frame_.width || frame.height != frame_.height;
  frame_ = frame;
  if (resized) delegate.panelResized();
}

void FakePanel::loseFocus() {
  if (!focused) return;
  // Cleared before the delegate is told, so a nested call returns at once instead of reporting the
  // loss twice.
  focused = false;
  delegate.panelLostFocus();
}

// ---- status item ----

std::vector<std::string> FakeStatusItem::titles() const {
  std::vector<std::string> titles;
  // Separators keep their place, so an index into this list is also the index to pass to choose.
  for (const auto& entry : entries) titles.push_back(entry.separator ? "---" : entry.title);
  return titles;
}

// ---- hot keys ----

bool FakeHotKeys::registerHotKey(std::uint32_t slot, std::uint32_t key, std::uint32_t mods) {
  ++registrations;
  const auto combination = std::make_pair(key, mods);
  if (takenElsewhere.contains(combination)) return false;
  // The slot's own entry is compared too: registering the same combination again is refused until
  // that slot is unregistered. A different combination replaces what the slot held.
  for (const auto& [other, held] : registered) {
    if (held == combination) return false;
  }
  registered[slot] = combination;
  return true;
}

// ---- text recognition ----

std::vector<std::optional<std::string>> FakeRecognizer::recognize(const Bitmap&,
                                                                  const RecognitionRequest& r) {
  requests.push_back(r);
  // Runs between recording the request and returning, so the hook can inspect the request or set
  // the observations for this very call.
  if (working) working(r);
  return observations;
}

// ---- codec ----

namespace {
// Reads four bytes without a bounds check, so the caller makes sure they exist. The bytes 0, 0, 1,
// 44 give 300.
std::uint32_t readBigEndian(const Bytes& data, std::size_t at) {
  return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
         (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
}
bool hasMagic(const Bytes& data) {
  // Four bytes of magic and two four-byte numbers: the least that dimensions reads.
  if (data.size() < 12) return false;
  const std::string magic(data.begin(), data.begin() + 4);
  return magic == "\x89PNG" || magic == "TIFF" || magic == "JPEG" || magic == "WEBP" ||
         magic == "GIF8";
}
}  // namespace

Bytes fakeImage(const std::string& magic, std::uint32_t width, std::uint32_t height,
                const std::string& tail) {
  Bytes bytes(magic.begin(), magic.end());
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(std::uint8_t(value >> shift));
  }
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The magic must match the format asked for, so PNG bytes read as JPEG give nothing. A zero width
// or height passes here and is refused by decode and checkPNG.
std::optional<PixelSize> FakeCodec::dimensions(const Bytes& data, ImageFormat format) {
  static const std::map<ImageFormat, std::string> kMagic{{ImageFormat::PNG, "\x89PNG"},
                                                         {ImageFormat::TIFF, "TIFF"},
                                                         {ImageFormat::JPEG, "JPEG"},
                                                         {ImageFormat::WebP, "WEBP"},
                                                         {ImageFormat::GIF, "GIF8"}};
  const std::string& magic = kMagic.at(format);
  if (!hasMagic(data) || std::string(data.begin(), data.begin() + 4) != magic) {
    return std::nullopt;
  }
  return PixelSize{readBigEndian(data, 4), readBigEndian(data, 8)};
}

Decoded<Bitmap> FakeCodec::decode(const Bytes& data, ImageFormat format) {
  ++decodes;
  if (tooSlow) return {std::nullopt, true};
  auto size = dimensions(data, format);
  if (!size || size->width == 0 || size->height == 0) return {};
  return {Bitmap{int(size->width), int(size->height), {}}};
}

Decoded<Bitmap> FakeCodec::decodeFitting(const Bytes& data, ImageFormat format, PixelSize box) {
  auto decoded = decode(data, format);
  // A failed decode is handed on as it is, so the caller can still tell running out of time from
  // unreadable data.
  if (!decoded.value) return decoded;
  const auto fitted = fittedWithin({decoded.value->width, decoded.value->height}, box);
  return {Bitmap{int(fitted.width), int(fitted.height), {}}};
}

Decoded<PixelSize> FakeCodec::checkPNG(const Bytes& data) {
  ++decodes;
  if (tooSlow) return {std::nullopt, true};
  auto size = dimensions(data, ImageFormat::PNG);
  if (!size || size->width == 0 || size->height == 0) return {};
  return {size};
}

std::optional<Bytes> FakeCodec::encodePNG(const Bitmap& bitmap) {
  ++encodes;
  if (failEncoding) return std::nullopt;
  // The result carries only the size, which dimensions reads back unchanged.
  return fakeImage("\x89PNG", bitmap.width, bitmap.height);
}

std::optional<Bytes> FakeCodec::encodeTIFF(const Bitmap& bitmap) {
  ++encodes;
  if (failEncoding) return std::nullopt;
  return fakeImage("TIFF", bitmap.width, bitmap.height);
}

// ---- login item, file panels, defaults, drawing ----

std::optional<std::string> FakeLoginItem::enable() {
  ++changes;
  // A failing change is still counted, but leaves the enabled state as it was.
  if (failure) return failure;
  enabled = true;
  return std::nullopt;
}

std::optional<std::string> FakeLoginItem::disable() {
  ++changes;
  if (failure) return failure;
  enabled = false;
  return std::nullopt;
}

void FakeFilePanels::showSaveDialog(const std::string& name, const std::vector<std::string>& t,
                                    Done done) {
  suggestedName = name;
  types = t;
  pending = std::move(done);
}

void FakeFilePanels::showOpenDialog(const std::vector<std::string>& t, Done done) {
  // No suggested name marks the pending dialog as an open dialog rather than a save dialog.
  suggestedName.reset();
  types = t;
  pending = std::move(done);
}

void FakeFilePanels::finish(std::optional<std::string> path) {
  if (!pending) throw std::logic_error("no file panel is open");
  auto done = std::move(pending);
  // Cleared before the callback runs, so the callback can open another dialog without having it
  // wiped here.
  pending = nullptr;
  done(std::move(path));
}

void FakeDefaults::setNumbers(const std::map<std::string, double>& more) {
  for (const auto& [key, value] : more) values[key] = value;
  // Counts once however many values are given, unlike separate setNumber calls.
  ++writes;
}

std::optional<double> FakeDefaults::number(const std::string& key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<Bitmap> FakeDrawing::drawText(const TextDrawing& d) {
  drawn.push_back(d);
  if (fail) return std::nullopt;
  // Four bytes a pixel, all 0xff: a 2 by 3 drawing gets 24 bytes. Widening first keeps the product
  // out of int range limits.
  return Bitmap{d.width, d.height, Bytes(std::size_t(d.width) * d.height * 4, 0xff)};
}

// ---- platform ----

std::unique_ptr<PanelWindow> FakePlatform::createPanel(const PanelConfig& p, const WebViewConfig& w,
                                                       PanelDelegate& pd, WebViewDelegate& wd) {
  auto created = std::make_unique<FakePanel>(p, w, pd, wd);
  // This pointer only observes: it is valid while the caller keeps the returned panel, and the
  // next createPanel replaces it.
  panel = created.get();
  return created;
}

std::unique_ptr<StatusItem> FakePlatform::createStatusItem(StatusItemDelegate& delegate) {
  auto created = std::make_unique<FakeStatusItem>(delegate);
  status = created.get();
  return created;
}

}  // namespace quillmar::fake
