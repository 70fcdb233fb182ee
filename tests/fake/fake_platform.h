// The fake backend: every platform service in memory, driven by a virtual clock. Tests advance
// the clock; due work runs in deadline order, first-scheduled first among equal deadlines.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quillmar::fake {

class FakeRunLoop : public RunLoop {
 public:
  void after(double seconds, Task task) override;
  TimerId every(double seconds, Task task) override;
  void cancel(TimerId timer) override;
  void post(Task task) override { after(0, std::move(task)); }
  void background(Task work) override { backgroundWork_.push_back(std::move(work)); }
  double now() const override { return now_; }

  // Moves the clock forward by `seconds`, running background work and every task that falls due,
  // in order, including tasks scheduled while advancing.
  void advance(double seconds);
  // Runs background work and everything due now.
  void drain() { advance(0); }
  void setNow(double seconds) { now_ = seconds; }
  std::size_t scheduledCount() const { return tasks_.size(); }

 private:
  struct Entry {
    double due;
    std::uint64_t order;
    TimerId timer;  // 0 for one-shot work
    double interval;
    Task task;
  };
  void runBackground();
  std::optional<Entry> popDue(double until);

  double now_ = 1'800'000'000.0;
  std::uint64_t nextOrder_ = 1;
  TimerId nextTimer_ = 1;
  std::vector<Entry> tasks_;
  std::set<TimerId> cancelled_;
  std::deque<Task> backgroundWork_;
};

class FakeApplication : public Application {
 public:
  void activate() override {
    ++activations;
    active = true;
  }
  void unhide() override { ++unhides; }
  void hide() override {
    ++hides;
    active = false;
  }
  bool isActive() override { return active; }
  void releaseMemory() override { ++releases; }
  void quit() override { terminated = true; }
  void exit(int status) override { exitStatus = status; }
  std::optional<std::string> environment(const std::string& name) override;
  std::string resourceFolder() override { return resources; }
  std::string platformName() override { return "linux"; }
  std::string modifierLabel() override { return "Ctrl"; }

  bool active = false;
  int activations = 0, unhides = 0, hides = 0, releases = 0;
  bool terminated = false;
  std::optional<int> exitStatus;
  // The data folder can never be created here ("/dev/null" is no folder), so a test writes files
  // only where it points the App's paths itself.
  std::map<std::string, std::string> env{{"QUILLMAR_DATA", "/dev/null/quillmar"}};
  std::string resources = "/nonexistent-resources";
};

class FakeClipboard : public Clipboard {
 public:
  long changeCount() override { return count; }
  std::vector<std::string> types() override;
  SharedBytes data(const std::string& type) override;
  void clearContents() override;
  void setText(const std::string& text) override;
  void setData(const std::string& type, const Bytes& data) override { contents[type] = data; }
  void writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) override;
  void promiseData(const std::string& type, DataMaker make) override;
  void onContentsReady(std::function<void()> ready) override { contentsReady = std::move(ready); }
  bool announcesChanges() const override { return announces; }
  void recheck() override { ++rechecks; }

  // Another application copies: the contents are replaced, the count moves once and the copy
  // is announced as read.
  void copyFromOther(const std::map<std::string, Bytes>& representations);
  void copyTextFromOther(const std::string& text, const std::vector<std::string>& markers = {});

  long count = 7;
  std::map<std::string, Bytes> contents;
  std::map<std::string, DataMaker> promised;  // made into `contents` when first read
  std::function<void()> contentsReady;
  bool announces = true;  // false: a backend whose copies are only found by polling
  int rechecks = 0;
};

class FakeWorkspace : public Workspace {
 public:
  std::optional<RunningApp> activeApp() override { return frontmost; }
  int ownPid() override { return pid; }
  std::vector<RunningApp> runningApps() override { return running; }
  void openURL(const std::string& url) override { opened.push_back(url); }
  void beep() override { ++beeps; }
  std::vector<std::string> preferredLanguages() override { return languages; }

  std::optional<RunningApp> frontmost;
  int pid = 4242;
  std::vector<RunningApp> running;
  std::vector<std::string> opened;
  int beeps = 0;
  std::vector<std::string> languages{"en-US"};
};

class FakeWebView : public WebView {
 public:
  void load(const std::string& url, double timeoutSeconds) override;
  void evaluate(const std::string& script) override { scripts.push_back(script); }
  void evaluate(const std::string& script, Completion done) override;
  bool performEditing(EditingAction action) override;
  Point convertFromWindow(Point p) override { return {p.x, p.y - 10}; }
  void beginFileDrag(const std::string& path, Rect frame) override {
    drags.emplace_back(path, frame);
  }

  // The page posts a command.
  void post(const Json& command) { delegate->scriptMessage(command.dump()); }
  // Messages delivered through the receive function, parsed back, in order.
  std::vector<Json> delivered() const;
  std::vector<std::string> deliveredTypes() const;
  // Runs the oldest pending completion with `value` (none: the script failed).
  void complete(std::optional<Json> value);

  WebViewConfig config;
  WebViewDelegate* delegate = nullptr;
  std::vector<std::pair<std::string, double>> loads;
  std::vector<std::string> scripts;
  std::deque<std::pair<std::string, Completion>> completions;
  std::vector<EditingAction> editing;
  bool editingHandled = true;
  std::vector<std::pair<std::string, Rect>> drags;
};

class FakePanel : public PanelWindow {
 public:
  FakePanel(PanelConfig config, WebViewConfig web, PanelDelegate& panelDelegate,
            WebViewDelegate& webDelegate);
  WebView& webView() override { return web; }
  Rect frame() override { return frame_; }
  void setFrame(Rect frame) override;
  bool isVisible() override { return visible; }
  bool hasFocus() override { return focused; }
  void present() override {
    visible = true;
    focused = true;
    ++presents;
  }
  void hide() override {
    visible = false;
    focused = false;
    ++hides;
  }
  void focusWebView() override { ++webFocus; }
  void setAppearance(Appearance a) override { appearance = a; }
  bool hasOpenDialog() override { return dialogOpen; }
  void performWindowDrag(const MouseEvent& event) override { windowDrags.push_back(event); }

  // The user clicks elsewhere: the panel loses the focus and tells its delegate.
  void loseFocus();

  PanelConfig config;
  FakeWebView web;
  PanelDelegate& delegate;
  Rect frame_;
  bool visible = false, focused = false, dialogOpen = false;
  int presents = 0, hides = 0, webFocus = 0;
  Appearance appearance = Appearance::System;
  std::vector<MouseEvent> windowDrags;
};

class FakeScreens : public Screens {
 public:
  std::vector<Screen> screens() override { return all; }
  std::optional<Screen> mainScreen() override { return main; }
  Point pointer() override { return mouse; }
  std::optional<MouseEvent> currentEvent() override { return event; }

  std::vector<Screen> all{{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}}};
  std::optional<Screen> main = Screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}};
  Point mouse{100, 100};
  std::optional<MouseEvent> event;
};

class FakeStatusItem : public StatusItem {
 public:
  explicit FakeStatusItem(StatusItemDelegate& d) : delegate(d) {}
  void setIcon(const Icon& i) override { icon = i; }
  void setAccessibilityLabel(const std::string& l) override { label = l; }
  void setMenu(const std::vector<MenuEntry>& e) override {
    entries = e;
    ++builds;
  }
  void setLayoutDirection(LayoutDirection d) override { direction = d; }
  std::optional<Rect> buttonFrame() override { return button; }

  // The user picks the entry at `index`.
  void choose(std::size_t index) {
    delegate.menuAction(entries.at(index).action, entries.at(index).tag);
  }
  // The user opens the menu.
  void open() { delegate.trayMenuOpening(); }
  std::vector<std::string> titles() const;

  StatusItemDelegate& delegate;
  std::optional<Icon> icon;
  std::string label;
  std::vector<MenuEntry> entries;
  int builds = 0;
  LayoutDirection direction = LayoutDirection::LeftToRight;
  std::optional<Rect> button;
};

class FakeHotKeys : public HotKeyService {
 public:
  void setPressHandler(PressHandler h) override {
    handler = std::move(h);
    ++installs;
  }
  bool registerHotKey(std::uint32_t slot, std::uint32_t key, std::uint32_t mods) override;
  void unregisterHotKey(std::uint32_t slot) override {
    registered.erase(slot);
    ++unregisters;
  }
  std::optional<std::string> assignment(std::uint32_t key, std::uint32_t mods) override {
    auto found = assigned.find({key, mods});
    if (found == assigned.end()) return std::nullopt;
    return found->second;
  }
  void setAssignmentHandler(AssignmentHandler h) override { assignmentHandler = std::move(h); }

  // The desktop describes what it assigned to (key, mods), as a portal answers late.
  void assign(std::pair<std::uint32_t, std::uint32_t> combination, std::string description) {
    assigned[combination] = std::move(description);
    if (assignmentHandler) assignmentHandler();
  }
  // The user presses the combination registered under `slot` (0: an unreadable press).
  void press(std::uint32_t slot) {
    if (handler) handler(slot);
  }

  PressHandler handler;
  AssignmentHandler assignmentHandler;
  int installs = 0, registrations = 0, unregisters = 0;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> registered;
  std::set<std::pair<std::uint32_t, std::uint32_t>> takenElsewhere;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> assigned;  // by the desktop
};

class FakeInput : public InputSynth {
 public:
  bool isTrusted() override { return trusted; }
  void requestPermission() override { ++permissionRequests; }
  void postPasteKeystroke() override { ++keystrokes; }
  bool postsKeystrokes() override { return typing; }
  void setPasteLostHandler(PasteLostHandler handler) override { lost = std::move(handler); }

  PasteLostHandler lost;  // run it as a backend that gives a paste up later would
  bool trusted = true;
  bool typing = true;
  int permissionRequests = 0, keystrokes = 0;
};

class FakeRecognizer : public TextRecognizer {
 public:
  std::optional<std::vector<std::string>> supportedLanguages() override { return supported; }
  std::vector<std::optional<std::string>> recognize(const Bitmap& image,
                                                    const RecognitionRequest& request) override;

  std::optional<std::vector<std::string>> supported = std::vector<std::string>{"en-US", "ar"};
  std::vector<std::optional<std::string>> observations;
  std::vector<RecognitionRequest> requests;
  // Runs inside recognize(), as the engine's work would; nothing by default.
  std::function<void(const RecognitionRequest&)> working;
};

// A toy picture format, enough for the logic: a 4-byte magic ("\x89PNG", "TIFF", "JPEG", "WEBP",
// "GIF8"), then width and height as 32-bit big-endian numbers, then anything. Decoding keeps no
// pixels.
class FakeCodec : public ImageCodec {
 public:
  std::optional<PixelSize> dimensions(const Bytes& data, ImageFormat format) override;
  Decoded<Bitmap> decode(const Bytes& data, ImageFormat format) override;
  Decoded<Bitmap> decodeFitting(const Bytes& data, ImageFormat format, PixelSize box) override;
  Decoded<PixelSize> checkPNG(const Bytes& data) override;
  std::optional<Bytes> encodePNG(const Bitmap& bitmap) override;
  std::optional<Bytes> encodeTIFF(const Bitmap& bitmap) override;

  int decodes = 0, encodes = 0;  // checkPNG counts as a decode
  bool failEncoding = false;
  bool tooSlow = false;  // every decoding runs past the budget
};
Bytes fakeImage(const std::string& magic, std::uint32_t width, std::uint32_t height,
                const std::string& tail = "");

class FakeLoginItem : public LoginItem {
 public:
  bool isEnabled() override { return enabled; }
  std::optional<std::string> enable() override;
  std::optional<std::string> disable() override;

  bool enabled = false;
  std::optional<std::string> failure;  // the error every change reports, when set
  int changes = 0;
};

class FakeFilePanels : public FilePanels {
 public:
  void showSaveDialog(const std::string& name, const std::vector<std::string>& types,
                      Done done) override;
  void showOpenDialog(const std::vector<std::string>& types, Done done) override;
  // The user closes the open dialog, choosing `path` or cancelling.
  void finish(std::optional<std::string> path);

  std::optional<std::string> suggestedName;
  std::vector<std::string> types;
  Done pending;
};

class FakeScreenshots : public ScreenshotSource {
 public:
  void start(std::function<void()> c) override {
    changed = std::move(c);
    ++starts;
  }
  void stop() override {
    changed = nullptr;
    ++stops;
  }
  std::vector<Screenshot> list() override { return shots; }
  void notify() {
    if (changed) changed();
  }

  std::function<void()> changed;
  int starts = 0, stops = 0;
  std::vector<Screenshot> shots;
};

class FakeDefaults : public Defaults {
 public:
  std::optional<double> number(const std::string& key) override;
  void setNumber(const std::string& key, double value) override {
    values[key] = value;
    ++writes;
  }
  void setNumbers(const std::map<std::string, double>& more) override;
  void remove(const std::string& key) override {
    values.erase(key);
    ++writes;
  }
  std::map<std::string, double> values;
  int writes = 0;  // each change is one write of the file
};

class FakeSystemLog : public SystemLog {
 public:
  void line(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class FakeDrawing : public Drawing {
 public:
  std::optional<Bitmap> drawText(const TextDrawing& d) override;
  std::vector<TextDrawing> drawn;
  bool fail = false;
};

// The desktop's keyboard settings: slot -> {key, mods, argument}.
class FakeDesktopShortcuts : public DesktopShortcuts {
 public:
  struct Entry {
    std::uint32_t key, mods;
    std::string argument;
    bool operator==(const Entry&) const = default;
  };
  bool available() override { return offered; }
  bool set(std::uint32_t slot, std::uint32_t key, std::uint32_t mods,
           const std::string& argument) override {
    if (!writable) return false;
    entries[slot] = {key, mods, argument};
    return true;
  }
  void remove(std::uint32_t slot) override { entries.erase(slot); }

  bool offered = false;
  bool writable = true;
  std::map<std::uint32_t, Entry> entries;
};

class FakePlatform : public Platform {
 public:
  RunLoop& loop() override { return clock; }
  Application& application() override { return app; }
  Clipboard& clipboard() override { return board; }
  Workspace& workspace() override { return work; }
  Screens& screens() override { return display; }
  HotKeyService& hotKeys() override { return keys; }
  InputSynth& input() override { return in; }
  TextRecognizer& recognizer() override { return ocr; }
  ImageCodec& codec() override { return images; }
  LoginItem& loginItem() override { return login; }
  FilePanels& filePanels() override { return files; }
  ScreenshotSource& screenshots() override { return shots; }
  Defaults& defaults() override { return prefs; }
  SystemLog& systemLog() override { return syslog; }
  Drawing& drawing() override { return draw; }
  DesktopShortcuts& desktopShortcuts() override { return desktop; }
  std::vector<std::string> sessionNotes() override { return notes; }
  std::unique_ptr<PanelWindow> createPanel(const PanelConfig& panel, const WebViewConfig& web,
                                           PanelDelegate& panelDelegate,
                                           WebViewDelegate& webDelegate) override;
  std::unique_ptr<StatusItem> createStatusItem(StatusItemDelegate& delegate) override;

  FakeRunLoop clock;
  FakeApplication app;
  FakeClipboard board;
  FakeWorkspace work;
  FakeScreens display;
  FakeHotKeys keys;
  FakeInput in;
  FakeRecognizer ocr;
  FakeCodec images;
  FakeLoginItem login;
  FakeFilePanels files;
  FakeScreenshots shots;
  FakeDefaults prefs;
  FakeSystemLog syslog;
  FakeDrawing draw;
  FakeDesktopShortcuts desktop;
  std::vector<std::string> notes;
  FakePanel* panel = nullptr;        // the last panel created (owned by the caller)
  FakeStatusItem* status = nullptr;  // the last status item created (owned by the caller)
};

}  // namespace quillmar::fake
