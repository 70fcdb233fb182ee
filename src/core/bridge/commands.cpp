// The dispatcher of the page's commands, with the exchanges that belong to no other subsystem:
// the start-up handshake, the settings record and menu description, and a few system actions.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "core/app/app.h"
#include "core/bridge/channel.h"
#include "core/bridge/values.h"
#include "core/storage/files.h"
#include "core/text/graphemes.h"

namespace quillmar {

namespace {

constexpr std::size_t kLogCharacters = 2000;

using Command = void (*)(App&, const Json&);

// ---- "ready" ----

Json capabilities(App& app) {
  Json caps = Json::object();
  for (const char* flag : {"paste", "hotkey", "menu", "login", "ignore", "ocr", "drag", "files",
                           "concealed", "position", "images", "quit", "shots"}) {
    caps[flag] = true;
  }
  // A run that leaves the desktop alone types into no other program.
  if (app.observer->leftAlone().desktop) caps["paste"] = false;
  // Without it, "paste" puts the clip on the clipboard and the user presses the paste key.
  caps["autoPaste"] = app.platform.input().postsKeystrokes();
  caps["ocrAr"] = app.recognition.arabicAvailable();
  // Where the program cannot bind the shortcuts itself, it offers to add them to the desktop's.
  caps["desktopShortcuts"] = app.platform.desktopShortcuts().available();
  caps["notes"] = app.platform.sessionNotes();
  return caps;
}

std::string preferredLanguage(Workspace& workspace) {
  const auto languages = workspace.preferredLanguages();
  return languages.empty() ? "en" : languages.front();
}

// Everything "init" tells the page but the stored document.
Json initWithoutState(App& app) {
  Application& application = app.platform.application();
  return {
      {"type", "init"},
      {"platform", application.platformName()},
      {"version", kAppVersion},
      {"mod", application.modifierLabel()},
      {"imgBase", "quillmar://img/"},
      {"ax", app.platform.input().isTrusted()},
      {"locale", preferredLanguage(app.platform.workspace())},
      {"caps", capabilities(app)},
      {"shortcuts", app.hotKeys.choices()},
      {"apps", app.runningApps()},
  };
}

void pageReady(App& app, const Json& init, const Delivery& delivery,
               PageDocuments::Held documents) {
  app.channel.becomeReady(init, &delivery);
  app.pageDocuments.hold(std::move(documents));
  app.tellPageOfSaveFailure();

  const std::vector<std::string> boards = std::move(app.openOnReady);
  app.openOnReady.clear();
  for (const auto& path : boards) app.importBoard(path);

  app.observer->pageReady();
}

// Reading a large stored document and writing "init" around it take long: both happen off the
// main loop, after the saves already handed over, and "init" is delivered back on it. Meanwhile
// messages wait for it, and only the latest "ready" of a page still up is answered.
void ready(App& app, const Json&) {
  app.channel.stopDelivering();
  const int load = ++app.stateLoads;
  const int pageLoad = app.panel.pageLoads();
  // A run that leaves the stored history alone starts from an empty one. A reloaded page gets the
  // document as last saved.
  const bool fresh = app.observer->leftAlone().storedHistory;
  app.stateWriter.read([&app, init = initWithoutState(app), paths = app.paths,
                        now = app.platform.loop().now(),
                        ahead = std::exchange(app.stateReadAhead, nullptr), fresh, load,
                        pageLoad]() mutable -> WorkQueue::Then {
    StateTexts texts = fresh             ? StateTexts{}
                       : ahead && *ahead ? std::move(**ahead)
                                         : paths.loadState(now);
    auto documents = std::make_shared<PageDocuments::Held>();
    PageDocuments::place(init, "state", std::move(texts.state), *documents);
    PageDocuments::place(init, "backup", std::move(texts.backup), *documents);
    auto delivery = std::make_shared<const Delivery>(deliveryScript(init));
    // The main thread needs only the message's type; the texts are let go here.
    init.erase("state");
    init.erase("backup");
    init.erase("documents");
    return [&app, init = std::move(init), delivery, documents, load, pageLoad,
            removed = std::move(texts.removed)] {
      for (const auto& line : removed) app.log(line);
      if (app.stateLoads != load || app.panel.pageLoads() != pageLoad) return;
      pageReady(app, init, *delivery, std::move(*documents));
    };
  });
}

// ---- the page's records ----

// A large document comes as "savePart" commands numbered from 0, then a "save" with its last part
// that says how many parts came before it. A save counts only once it is whole.
void savePart(App& app, const Json& command) {
  auto data = stringAt(command, "data");
  const auto number = integerAt(command, "n");
  app.saveParts.add(data && number ? *number : -1, std::move(data).value_or(""));
}

void save(App& app, const Json& command) {
  auto data = stringAt(command, "data");
  const auto before = integerAt(command, "parts");
  if (!data || !before) app.saveParts.drop();  // no document, or one in one piece
  if (!data) {
    app.observer->saved({});
    return;
  }
  auto parts = app.saveParts.complete(before.value_or(0), std::move(*data));
  if (!parts) {
    app.log("state not saved: the page's document in parts came incomplete or too large");
    return;
  }
  app.observer->saved(*parts);
  app.saveState(std::move(*parts));
  app.channel.pageSaved(integerAt(command, "seen"));
}

void menu(App& app, const Json& command) {
  app.menuData = command;
  app.rebuildMenu();
  app.observer->menuBuilt(command);
}

// The whole array, or nothing when any element is not a string.
std::set<std::string> ignoredApps(const Json& settings) {
  const Json* names = valueAt(settings, "ignored");
  if (!names || !names->is_array()) return {};
  if (!std::ranges::all_of(*names, [](const Json& name) { return name.is_string(); })) return {};
  return names->get<std::set<std::string>>();
}

Appearance appearanceFor(const Json& settings) {
  const auto theme = stringAt(settings, "theme");
  if (theme == "dark") return Appearance::Dark;
  if (theme == "light") return Appearance::Light;
  return Appearance::System;
}

void settings(App& app, const Json& command) {
  app.settings = command;
  app.watcher.ignore(ignoredApps(command));
  const bool open = app.hotKeys.set(kOpenSlot, stringAt(command, "shortcut").value_or(""));
  const bool next = app.hotKeys.set(kNextSlot, stringAt(command, "nextShortcut").value_or(""));
  Json hotkeys = {{"type", "hotkeys"}, {"open", open}, {"next", next}};
  if (const auto desktop = app.syncDesktopShortcuts()) hotkeys["desktop"] = *desktop;
  app.channel.emit(hotkeys);
  app.setLogin(isTrue(command, "startAtLogin"));
  app.screenshots.sync(isTrue(command, "shots"));
  if (auto* window = app.panel.window()) window->setAppearance(appearanceFor(command));
  app.rebuildMenu();
}

// ---- system actions ----

// The scheme of an absolute URL: a letter, then letters, digits, "+", "-" or ".", then ":".
// Text with white space or control characters is no URL at all.
std::optional<std::string> urlScheme(std::string_view url) {
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    return std::nullopt;
  }
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  const auto isSchemeCharacter = [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  };
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
      !std::ranges::all_of(scheme, isSchemeCharacter)) {
    return std::nullopt;
  }
  std::string lower(scheme);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

void open(App& app, const Json& command) {
  const auto url = stringAt(command, "url");
  if (!url) return;
  const auto scheme = urlScheme(*url);
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return;
  app.platform.workspace().openURL(*url);
  if (!isFalse(app.settings, "hideOnBlur")) app.panel.hide();
}

void forget(App& app, const Json& command) {
  const auto name = stringAt(command, "f");
  if (!name || !isPlainFileName(*name)) return;
  std::error_code ignored;  // a file already gone is fine
  std::filesystem::remove(app.paths.images() / *name, ignored);
  app.renditions.forget(*name);
}

void log(App& app, const Json& command) {
  if (auto text = stringAt(command, "text")) {
    app.log(firstCharacters(*text, kLogCharacters));
  }
}

// ---- calls into other subsystems ----

void ocr(App& app, const Json& command) {
  if (auto name = stringAt(command, "f")) {
    app.recognition.recognize(*name, integerAt(command, "id").value_or(0), isTrue(command, "ask"));
  }
}

void dragImage(App& app, const Json& command) {
  if (auto name = stringAt(command, "f")) app.dragImage(*name);
}

const std::map<std::string, Command, std::less<>>& commands() {
  static const std::map<std::string, Command, std::less<>> table{
      {"ready", ready},
      {"save", save},
      {"savePart", savePart},
      {"copy", [](App& app, const Json& command) { app.copyClip(command); }},
      {"paste", [](App& app, const Json& command) { app.pasteClip(command); }},
      {"hide", [](App& app, const Json&) { app.panel.hide(); }},
      {"menu", menu},
      {"settings", settings},
      {"open", open},
      {"ocr", ocr},
      {"forget", forget},
      {"exportBoard", [](App& app, const Json& command) { app.exportBoard(command); }},
      {"importBoard", [](App& app, const Json&) { app.pickBoardFile(); }},
      {"askPermission", [](App& app, const Json&) { app.askPermission(); }},
      {"beep", [](App& app, const Json&) { app.platform.workspace().beep(); }},
      {"notify", [](App&, const Json&) {}},
      {"quit", [](App& app, const Json&) { app.platform.application().quit(); }},
      {"dragImage", dragImage},
      {"dragWindow", [](App& app, const Json&) { app.dragWindow(); }},
      {"selftest", [](App& app, const Json& command) { app.observer->pageReported(command); }},
      {"screenshots",
       [](App& app, const Json& command) { app.screenshots.sync(isTrue(command, "on")); }},
      {"log", log},
  };
  return table;
}

}  // namespace

void App::scriptMessage(std::string json) { intake.take(std::move(json)); }

// Malformed commands (not an object, empty, without a String "cmd", or naming no command) are
// ignored without a trace.
void App::dispatch(const Json& body) {
  if (!body.is_object() || body.empty()) return;
  const auto name = stringAt(body, "cmd");
  if (!name) return;
  const auto& table = commands();
  if (auto command = table.find(*name); command != table.end()) {
    lastCommand = *name;
    command->second(*this, body);
  }
}

}  // namespace quillmar
