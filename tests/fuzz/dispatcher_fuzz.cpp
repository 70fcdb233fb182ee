// The bridge's command dispatcher: any text the page could post, read as the backend reads it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& [platform, app] = quillmar::fuzz::host();
  app->scriptMessage(std::string(reinterpret_cast<const char*>(data), size));
  platform.clock.advance(1);  // background work, replies and timers
  platform.panel->web.scripts.clear();
  return 0;
}
