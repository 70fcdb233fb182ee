// Loading the stored state document: any bytes in "state.json" and its backup.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"

// Splits each input between the state document and its backup, then loads them from a data folder
// emptied first, so that no file from an earlier input affects this one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& paths = quillmar::fuzz::host().app->paths;
  std::filesystem::remove_all(paths.data());
  paths.make();
  const std::size_t half = size / 2;
  // Each temporary stream closes at its semicolon, so both files are complete before loading.
  std::ofstream(paths.state(), std::ios::binary).write(reinterpret_cast<const char*>(data), half);
  std::ofstream(paths.backup(), std::ios::binary)
      .write(reinterpret_cast<const char*>(data + half), std::streamsize(size - half));
  paths.loadState(1e9);
  return 0;
}
