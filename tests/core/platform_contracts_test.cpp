// The clipboard, hot key and defaults contracts, run against the fake backend.
#include "contract/clipboard_contract.h"
#include "contract/defaults_contract.h"
#include "contract/hot_keys_contract.h"
#include "fake/fake_platform.h"

namespace quillmar::contract {
namespace {

// Other programs' copies and pastes are the fake's own contents.
struct FakeClipboardDriver {
  Clipboard& board() { return fake; }
  void copyFromOther(const std::string& text, const std::vector<std::string>& markers) {
    fake.copyTextFromOther(text, markers);
  }
  std::optional<std::string> readByOther() { return fake.text(); }
  void settle() {}
  fake::FakeClipboard fake;
};

// The user presses whatever slot holds the combination; other programs hold a set of their own.
struct FakeHotKeysDriver {
  HotKeyService& keys() { return fake; }
  void press(std::uint32_t key, std::uint32_t mods) {
    for (const auto& [slot, combination] : fake.registered)
      if (combination == std::pair{key, mods}) fake.press(slot);
  }
  void holdElsewhere(std::uint32_t key, std::uint32_t mods) {
    fake.takenElsewhere.insert({key, mods});
  }
  void settle() {}
  fake::FakeHotKeys fake;
};

// The fake keeps its numbers in memory for the whole process: reopening changes nothing.
struct FakeDefaultsDriver {
  Defaults& defaults() { return fake; }
  void reopen() {}
  fake::FakeDefaults fake;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, ClipboardContract, FakeClipboardDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, HotKeysContract, FakeHotKeysDriver);
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, DefaultsContract, FakeDefaultsDriver);

}  // namespace
}  // namespace quillmar::contract
