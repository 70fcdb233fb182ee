// Board import: any bytes as a board file. Whatever the board holds, the import writes nothing
// outside the data folder: that sits two levels down in the scratch folder, so that a name
// climbing out of it lands where this target looks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::set<fs::path> everythingIn(const fs::path& folder) {
  std::set<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    found.insert(entry.path());
  return found;
}

// Fails the run on any path the import added outside the data folder.
void checkWrittenPaths(const std::set<fs::path>& before, const fs::path& data) {
  for (const auto& path : everythingIn(quillmar::fuzz::scratchFolder())) {
    const fs::path inside = path.lexically_relative(data);
    if (before.contains(path) || (!inside.empty() && *inside.begin() != "..")) continue;
    std::fprintf(stderr, "the import wrote %s, outside %s\n", path.c_str(), data.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& [platform, app] = quillmar::fuzz::host();
  static const bool placed = [&app = app] {
    app->paths = quillmar::Paths(quillmar::fuzz::scratchFolder() / "a" / "b" / "data",
                                 quillmar::fuzz::scratchFolder() / "web");
    app->paths.make();
    return true;
  }();
  (void)placed;
  const auto file = quillmar::fuzz::scratchFolder() / "board.quillmar";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const auto before = everythingIn(quillmar::fuzz::scratchFolder());
  app->importBoard(file.string());
  platform.clock.drain();
  platform.panel->web.scripts.clear();
  checkWrittenPaths(before, app->paths.data());
  std::error_code ignored;
  std::filesystem::remove_all(app->paths.images(), ignored);
  app->paths.make();
  return 0;
}
