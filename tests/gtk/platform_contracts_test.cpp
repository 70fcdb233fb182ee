// The clipboard, hot key and defaults contracts, run against the desktop backend with real X
// clients (xclip, x_peer, xdotool) as the other programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "contract/clipboard_contract.h"
#include "contract/defaults_contract.h"
#include "contract/hot_keys_contract.h"
#include "gtk/json_defaults.h"
#include "gtk/x11/x11_clipboard.h"
#include "gtk/x11/x11_hot_keys.h"
#include "support/gtk_test_support.h"
#include "support/x_peers.h"

namespace quillmar::contract {
namespace {

using gtk::testing::BackgroundPeer;
using gtk::testing::runFor;
using gtk::testing::runPeer;
using gtk::testing::runUntil;

// The drivers here let the shared contract suites run against the X11 and JSON implementations.
// Each hands out the service under test; the two for X11 also play the other program through
// helper processes and give events time to arrive. Helpers are declared after the service, so they
// are destroyed before it.
struct X11ClipboardDriver {
  // The previous owner's end may still be on its way: let it arrive before the test begins.
  X11ClipboardDriver() { runFor(0.2); }
  Clipboard& board() { return clipboard; }
  void copyFromOther(const std::string& text, const std::vector<std::string>& markers) {
    std::vector<std::string> argv{gtk::testing::xPeer(), "own", "UTF8_STRING=" + text};
    // Each marker is offered as a further target with an empty value.
    for (const auto& marker : markers) argv.push_back(marker + "=");
    // The earlier owner goes before the new one starts. Assignment alone would start the new one
    // first, and the old one's end would come after the new copy.
    owner.reset();
    owner = std::make_unique<BackgroundPeer>(argv);
    // The earlier owner's end is a change too: wait for this copy itself.
    runUntil([&] { return clipboard.text() == text && !clipboard.fetching(); });
  }
  std::optional<std::string> readByOther() {
    return runPeer({"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"});
  }
  void settle() { runFor(0.2); }

  gtk::X11Clipboard clipboard;
  std::unique_ptr<BackgroundPeer> owner;
};

struct X11HotKeysDriver {
  HotKeyService& keys() { return hotKeys; }
  // Builds xdotool's name for the keys: Control and Shift with kKeyC gives "ctrl+shift+c". Any key
  // other than kKeyC is pressed as v.
  void press(std::uint32_t key, std::uint32_t mods) {
    std::string combination;
    if (mods & kModControl) combination += "ctrl+";
    if (mods & kModShift) combination += "shift+";
    if (mods & kModAlt) combination += "alt+";
    if (mods & kModSuper) combination += "super+";
    runPeer({"xdotool", "key", combination + (key == kKeyC ? "c" : "v")});
  }
  void holdElsewhere(std::uint32_t key, std::uint32_t mods) {
    // The peer takes the modifiers as X's own mask in decimal. The grab is meant to last, so the
    // process is kept in the driver.
    holder = std::make_unique<BackgroundPeer>(
        std::vector<std::string>{gtk::testing::xPeer(), "grab", key == kKeyC ? "c" : "v",
                                 std::to_string(gtk::xModifiers(mods))});
  }
  void settle() { runFor(0.3); }

  gtk::X11HotKeys hotKeys;
  std::unique_ptr<BackgroundPeer> holder;
};

struct JsonDefaultsDriver {
  JsonDefaultsDriver() { std::filesystem::remove_all(folder); }
  ~JsonDefaultsDriver() { std::filesystem::remove_all(folder); }
  Defaults& defaults() { return *store; }
  // The new store is built before the old one is destroyed, so values must reach the disk before
  // then and not in the old one's destructor.
  void reopen() { store = std::make_unique<gtk::JsonDefaults>(folder / "defaults.json"); }

  // Must stay above the store, whose initialiser uses it: members are initialised in the order
  // they are declared.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qm-defaults-" + std::to_string(getpid()));
  std::unique_ptr<gtk::JsonDefaults> store =
      std::make_unique<gtk::JsonDefaults>(folder / "defaults.json");
};

INSTANTIATE_TYPED_TEST_SUITE_P(X11, ClipboardContract, X11ClipboardDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(X11, HotKeysContract, X11HotKeysDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Json, DefaultsContract, JsonDefaultsDriver);

}  // namespace
}  // namespace quillmar::contract
