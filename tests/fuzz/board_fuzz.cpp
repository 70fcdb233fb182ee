// Board import: any bytes as a board file.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& [platform, app] = quillmar::fuzz::host();
  const auto file = quillmar::fuzz::scratchFolder() / "board.quillmar";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  app->importBoard(file.string());
  platform.clock.drain();
  platform.panel->web.scripts.clear();
  std::error_code ignored;
  std::filesystem::remove_all(app->paths.images(), ignored);
  app->paths.make();
  return 0;
}
