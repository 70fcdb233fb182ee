// The status item: its drawn icon and the menu built from the page's last menu description.
#include <algorithm>
#include <charconv>
#include <limits>

#include "core/app/app.h"
#include "core/bridge/values.h"
#include "core/text/graphemes.h"

namespace quillmar {

namespace {

constexpr std::size_t kNumberedClips = 9;
// The page sends about ten; a menu of thousands would take the main loop seconds to build.
constexpr std::size_t kMostClips = 50;
constexpr std::size_t kTitleCharacters = 100;

struct RecentClip {
  std::string title;
  int id = 0;
};

MenuEntry separator() {
  MenuEntry entry;
  entry.separator = true;
  entry.enabled = false;
  return entry;
}

// Text without an action, shown disabled.
MenuEntry label(std::string title) {
  MenuEntry entry;
  entry.title = std::move(title);
  entry.enabled = false;
  return entry;
}

MenuEntry item(std::string title, MenuAction action, std::string key = "", int tag = 0) {
  MenuEntry entry;
  entry.title = std::move(title);
  entry.action = action;
  entry.acceleratorKey = std::move(key);
  entry.tag = tag;
  return entry;
}

// A clip's id becomes the entry's tag; one that is not an integer, or too large for a tag, is 0.
int tagOf(const Json& clip) {
  auto id = integerAt(clip, "id");
  if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) {
    return 0;
  }
  return int(*id);
}

std::vector<RecentClip> recentClips(const Json& menuData) {
  const Json* items = valueAt(menuData, "items");
  if (!items || !items->is_array()) return {};
  if (!std::ranges::all_of(*items, [](const Json& clip) { return clip.is_object(); })) return {};
  std::vector<RecentClip> clips;
  for (const Json& clip : *items) {
    if (clips.size() == kMostClips) break;
    clips.push_back(
        {firstCharacters(stringAt(clip, "title").value_or(""), kTitleCharacters), tagOf(clip)});
  }
  return clips;
}

// Any value in its plain text form: a string as it is, a number in its shortest decimal form.
std::string plainText(const Json* value) {
  if (!value) return "0";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number_float()) {
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, value->get<double>()).ptr;
    return std::string(digits, end);
  }
  return value->dump();
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

unsigned menuModifiers(std::uint32_t mods) {
  unsigned modifiers = 0;
  if (mods & kModSuper) modifiers |= kMenuSuper;
  if (mods & kModShift) modifiers |= kMenuShift;
  if (mods & kModAlt) modifiers |= kMenuAlt;
  if (mods & kModControl) modifiers |= kMenuControl;
  return modifiers;
}

// The open item shows the open shortcut when the settings name a row of the table.
void showOpenShortcut(MenuEntry& open, const Json& settings) {
  auto id = stringAt(settings, "shortcut");
  if (!id) return;
  auto row = std::ranges::find(kShortcuts, *id, &Shortcut::id);
  if (row == kShortcuts.end()) return;
  open.acceleratorKey = row->id.ends_with("-c") ? "c" : "v";
  open.modifiers = menuModifiers(row->mods);
}

}  // namespace

void App::buildStatusItem() {
  status = platform.createStatusItem(*this);
  status->setIcon(menuIcon());
  status->setAccessibilityLabel("Quillmar");
  rebuildMenu();
}

// A 2 x 2 grid of rounded squares: the upper left one filled, the others outlined.
Icon App::menuIcon() {
  constexpr double side = 6.4, radius = 1.8, near = 2.2, far = 2.2 + 6.4 + 1.8, line = 1.3;
  return {.size = {18, 18},
          .shapes = {{{near, far, side, side}, radius, true, 0},
                     {{far, far, side, side}, radius, false, line},
                     {{near, near, side, side}, radius, false, line},
                     {{far, near, side, side}, radius, false, line}},
          .isTemplate = true};
}

void App::rebuildMenu() {
  if (!status) return;
  const auto clips = recentClips(menuData);
  std::vector<MenuEntry> entries;

  if (menuData.empty()) {
    entries.push_back(label("Quillmar"));
  } else if (clips.empty()) {
    entries.push_back(label(L("empty", "Copies will show up here")));
  } else {
    entries.push_back(label(L("recent", "Recent clips")));
    for (std::size_t i = 0; i < clips.size(); ++i) {
      std::string key = i < kNumberedClips ? std::to_string(i + 1) : "";
      entries.push_back(item(clips[i].title, MenuAction::Pick, key, clips[i].id));
    }
  }

  if (const Json* queue = valueAt(menuData, "queue"); queue && queue->is_object()) {
    std::string text = L("queue", "Paste in order: {pos} of {total}");
    replaceAll(text, "{pos}", plainText(valueAt(*queue, "pos")));
    replaceAll(text, "{total}", plainText(valueAt(*queue, "total")));
    entries.push_back(separator());
    entries.push_back(label(text));
    entries.push_back(item(L("stopQueue", "Stop"), MenuAction::StopQueue));
  }

  entries.push_back(separator());
  MenuEntry open = item(L("open", "Open Quillmar"), MenuAction::Open);
  showOpenShortcut(open, settings);
  entries.push_back(open);
  entries.push_back(isFalse(menuData, "rec")
                        ? item(L("resume", "Resume recording"), MenuAction::ToggleRecord)
                        : item(L("pause", "Pause recording"), MenuAction::ToggleRecord));
  if (!clips.empty()) {
    entries.push_back(item(L("clear", "Clear history") + "\u2026", MenuAction::Clear));
  }
  entries.push_back(separator());
  entries.push_back(item(L("settings", "Settings\u2026"), MenuAction::Settings, ","));
  entries.push_back(item(L("quit", "Quit Quillmar"), MenuAction::Quit, "q"));
  status->setMenu(entries);

  if (auto lang = stringAt(settings, "lang")) {
    status->setLayoutDirection(*lang == "ar" ? LayoutDirection::RightToLeft
                                             : LayoutDirection::LeftToRight);
  }
}

std::string App::L(const std::string& key, const std::string& fallback) const {
  const Json* texts = valueAt(menuData, "L");
  if (!texts || !texts->is_object()) return fallback;
  if (!std::ranges::all_of(*texts, [](const Json& text) { return text.is_string(); })) {
    return fallback;
  }
  return stringAt(*texts, key.c_str()).value_or(fallback);
}

void App::menuAction(MenuAction action, int tag) {
  switch (action) {
    case MenuAction::Pick:
      channel.emit({{"type", "pick"}, {"id", tag}});
      break;
    case MenuAction::Open:
      panel.show("menu");
      break;
    case MenuAction::ToggleRecord:
      channel.emit({{"type", "record"}});
      break;
    case MenuAction::StopQueue:
      channel.emit({{"type", "stopQueue"}});
      break;
    case MenuAction::Clear:
      panel.show("menu", "home");
      channel.emit({{"type", "clearAll"}});
      break;
    case MenuAction::Settings:
      panel.show("menu", "settings");
      break;
    case MenuAction::Quit:
      quitApp();
      break;
    case MenuAction::None:
      break;
  }
}

// Opening the menu is a moment the user looks for the shortcut: one another program held at
// start may be free by now.
void App::trayMenuOpening() {
  if (hotKeys.retryRefused()) {
    channel.emit({{"type", "hotkeys"},
                  {"open", hotKeys.isOn(kOpenSlot)},
                  {"next", hotKeys.isOn(kNextSlot)}});
  }
}

}  // namespace quillmar
