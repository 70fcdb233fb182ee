// System-wide shortcuts: the backend grabs combinations and reports raw presses by slot; all
// meaning lives in the core. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillmar {

// Modifier mask bits of a shortcut (the same values the shortcut table stores).
inline constexpr std::uint32_t kModSuper = 0x100;  // Super on Linux
inline constexpr std::uint32_t kModShift = 0x200;
inline constexpr std::uint32_t kModAlt = 0x800;  // Alt on Linux
inline constexpr std::uint32_t kModControl = 0x1000;

// Key codes of the shortcut table.
inline constexpr std::uint32_t kKeyC = 8;
inline constexpr std::uint32_t kKeyV = 9;

class HotKeyService {
 public:
  using PressHandler = std::function<void(std::uint32_t slot)>;
  using AssignmentHandler = std::function<void()>;

  virtual ~HotKeyService() = default;
  // Installs the handler for every later press; the slot is 0 when the press cannot be read.
  // The handler may run inside the toolkit's event dispatch.
  virtual void setPressHandler(PressHandler handler) = 0;
  // Grabs (key, mods) under `slot`; false when the desktop refuses (for example it is taken).
  virtual bool registerHotKey(std::uint32_t slot, std::uint32_t key, std::uint32_t mods) = 0;
  virtual void unregisterHotKey(std::uint32_t slot) = 0;
  // Where the desktop assigns the shortcuts itself (a portal), its own description of what it
  // assigned for this combination; none where the program's combination and label stand.
  virtual std::optional<std::string> assignment(std::uint32_t key, std::uint32_t mods) = 0;
  // Installs the handler run whenever such a description arrives or changes, which may be long
  // after the registration (the desktop asks the user, or the user reassigns in its settings).
  // Runs on the main thread, never inside a call of the core.
  virtual void setAssignmentHandler(AssignmentHandler handler) = 0;
};

}  // namespace quillmar
