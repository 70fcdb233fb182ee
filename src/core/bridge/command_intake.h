// CommandIntake: the page's commands as they arrive, as JSON text, dispatched in the order posted.
// A large command (a state document of many megabytes) is parsed off the main loop; the commands
// posted after it wait for it, so their order never changes. Small commands that find nothing
// waiting are parsed and dispatched at once.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/run_loop.h"
#include "platform/types.h"

namespace quillmar {

class CommandIntake {
 public:
  // Commands this large or larger are parsed off the main loop.
  static constexpr std::size_t kParsedAside = 256 * 1024;

  using Dispatch = std::function<void(Json command)>;

  // `dispatch` runs on the main thread, once per command that parses, in the order taken.
  CommandIntake(RunLoop& loop, Dispatch dispatch);
  ~CommandIntake();
  CommandIntake(const CommandIntake&) = delete;
  CommandIntake& operator=(const CommandIntake&) = delete;

  void take(std::string text);
  // The program ends: nothing is dispatched any more. Waits for the parse under way, parses the
  // rest here and returns every command not yet dispatched, in order, for what must not be lost.
  std::vector<Json> finish();

 private:
  struct Entry;
  struct Shared;
  void parseAside(const std::shared_ptr<Entry>& entry);
  void dispatchParsed();

  RunLoop& loop_;
  Dispatch dispatch_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace quillmar
