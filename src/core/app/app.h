// App: the one long-lived object. It builds and wires the subsystems that own their state (the
// page channel, the clipboard watcher, the panel host, the screenshot watcher, the text
// recognition) and owns the status item and the rest of the bridge state; the other subsystems
// are still sets of its operations, one source file per subsystem folder. Everything here runs on
// the main thread, except the jobs handed to the work queues (marked thread-safe below), which
// touch only the codec, the recognizer and the files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/app/command_line.h"
#include "core/app/run_observer.h"
#include "core/app/stall_probe.h"
#include "core/app/state_writer.h"
#include "core/app/work_queue.h"
#include "core/bridge/channel.h"
#include "core/bridge/command_intake.h"
#include "core/bridge/document_parts.h"
#include "core/bridge/page_documents.h"
#include "core/clipboard/watcher.h"
#include "core/hotkeys/hot_keys.h"
#include "core/panel/panel_host.h"
#include "core/panel/renditions.h"
#include "core/shots/screenshot_watcher.h"
#include "core/shots/text_recognition.h"
#include "core/storage/paths.h"
#include "platform/platform.h"

namespace quillmar {

inline constexpr const char* kAppVersion = QUILLMAR_VERSION;  // the build's project version
inline constexpr const char* kApplicationId = "com.torvane.quillmar";

// A failure that tends to repeat (a full disk) is news when it first happens, and again only after
// a success or under another cause.
class RepeatedFailure {
 public:
  // Takes one outcome (an empty error code is a success): true when it is a failure to report.
  bool isNews(std::error_code outcome);
  const std::optional<std::error_code>& cause() const { return cause_; }

 private:
  std::optional<std::error_code> cause_;
};

class App : public std::enable_shared_from_this<App>, public StatusItemDelegate {
 public:
  // Construction reads the clipboard's change count, so what is on it at launch is never recorded.
  explicit App(Platform& platform);
  ~App() override;

  // ---- launch and shut-down (app/) ----
  // `launch` is this launch's command line, read once by the entry point.
  void started(const CommandLine& launch = {});
  void startStallProbe();
  void quitApp();
  // Stops the background work and writes the last state handed over. Called once the run loop
  // has ended and before any platform service goes away (the destructor calls it too).
  void finishWork();

  // ---- state document (storage/) ----
  void saveState(std::vector<std::string> parts);  // written off the main loop, latest wins
  // Reads the stored document off the main loop while the page loads, for its first "ready".
  void readStateAhead();
  void stateWritten(std::error_code outcome);  // main thread, after each write
  void tellPageOfSaveFailure();                // a new page learns that saves are failing
  // One line into the log; a log that cannot be written is told to the system log, once per cause.
  void log(const std::string& message);

  // ---- bridge (bridge/) ----
  void scriptMessage(std::string json);  // a message of the page, into `intake`
  void dispatch(const Json& command);    // the command dispatcher

  // ---- clipboard (clipboard/) ----
  // A copy the watcher found: queued for the page in the order copied, its picture stored first.
  void recordCopy(Json clip, std::optional<ClipboardPicture> picture);
  // Thread-safe: stores a picture that decodes completely, as PNG, and describes it. Whether the
  // file could be written is reported to pictureWritten() on the main thread, a picture dropped
  // for taking too long to decode to the log.
  std::optional<Json> saveImage(const Bytes& data, ImageFormat format);
  void pictureWritten(std::error_code outcome);  // failures logged once per cause
  // Puts the record on the clipboard once what it needs is read and converted (off the main
  // loop for pictures), in the order asked; `done` learns whether it could be written.
  void writeClipboard(const Json& record, std::function<void(bool)> done);
  void copyClip(const Json& record);
  void pasteClip(const Json& record);
  void whenOtherAppInFront(int tries, std::function<void()> body);
  bool pasteKeystroke();
  // The chord did not go out: the page says so, and the panel a paste hid comes back.
  void pasteNotSent(bool stay);
  bool lastPasteStays = false;  // for a chord the backend gives up later
  std::vector<std::string> runningApps();

  // ---- status item and menu (tray/) ----
  void buildStatusItem();
  static Icon menuIcon();
  void rebuildMenu();
  std::string L(const std::string& key, const std::string& fallback) const;
  void menuAction(MenuAction action, int tag) override;
  void trayMenuOpening() override;

  // ---- boards (boards/) ----
  void exportBoard(const Json& command);
  // The board file's text, or the page's refusal, is ready: ask where it goes, then write it.
  void askWhereToSaveBoard(std::variant<std::string, Json> text, const std::string& name);
  void boardWritten(std::error_code error);
  void pickBoardFile();
  void importBoard(const std::string& path);
  void openFiles(const std::vector<std::string>& paths);  // files handed over by the desktop

  // The shortcuts in the desktop's own settings as the settings say; whether they are set, or
  // none where the desktop takes none or the user has not been asked.
  std::optional<bool> syncDesktopShortcuts();

  // ---- system integration (system/) ----
  void setLogin(bool on);
  void askPermission();
  void dragImage(const std::string& name);
  void dragWindow();

  // ---- state, in declaration order; read and written by the subsystems directly ----
  Platform& platform;
  Paths paths;
  HotKeys hotKeys;
  std::unique_ptr<StatusItem> status;
  PageChannel channel;          // every message to the page goes through it
  DocumentParts saveParts;      // a large save of the page while its parts arrive
  PageDocuments pageDocuments;  // the stored texts "init" left for the page to fetch
  Renditions renditions;        // the pictures' small copies the page draws
  Json settings = Json::object();
  ClipboardWatcher watcher;  // reads `settings`
  PanelHost panel;           // reads `settings`; built at launch
  bool busy = false;
  Json menuData = Json::object();
  // Follows the run; the self-check when attached by the entry point.
  std::unique_ptr<RunObserver> observer = std::make_unique<RunObserver>();
  std::vector<std::string> openOnReady;
  // "ready"s answered: the state read for an older one, arriving late, stands down.
  int stateLoads = 0;
  // The stored document read at launch, taken by the first "ready" unless a save came first.
  // Filled and taken on the state writer's thread, whose jobs run one after the other.
  std::shared_ptr<std::optional<StateTexts>> stateReadAhead;
  // Failures reported once per cause: saves of the state document, pictures written into the
  // images folder, lines appended to the log.
  RepeatedFailure saveFailure;
  RepeatedFailure pictureFailure;
  RepeatedFailure logFailure;
  std::string lastCommand;                 // named in the stall probe's log lines
  std::unique_ptr<StallProbe> stallProbe;  // on when QUILLMAR_STALL_PROBE names a figures file

  // Background work. `work` carries everything that ends in a message to the page, in order:
  // recorded copies, screenshots and boards.
  WorkQueue work;
  WorkQueue clipboardWrites;
  ScreenshotWatcher screenshots;  // stores the captures on `work`; reads `settings`
  TextRecognition recognition;    // stopped at quit, a recognition under way at once
  StateWriter stateWriter;
  CommandIntake intake;  // after `stateWriter`: a save parsed at the end still reaches it

  // A callback that runs `fn` only while this App is alive.
  template <typename Fn>
  std::function<void()> weakly(Fn fn) {
    return [weak = weak_from_this(), fn = std::move(fn)]() {
      if (auto self = weak.lock()) fn(*self);
    };
  }
};

}  // namespace quillmar
