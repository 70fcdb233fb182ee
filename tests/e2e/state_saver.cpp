// A stand-in for the program's saving, for the kill test: at start it does what the program does
// with a data folder (stale temporaries removed, the state document loaded and backed up), then
// saves ever larger documents through the same writer, printing each number once its save has
// returned (an acknowledged save) until it is killed.
#include <cstdio>
#include <string>

#include "core/storage/files.h"
#include "core/storage/paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: state_saver <data folder>\n");
    return 2;
  }
  const quillmar::Paths paths(argv[1], argv[1]);
  paths.make();
  quillmar::removeStaleTemporaries(paths.data());
  paths.loadState(0);
  constexpr std::size_t kLargest = 10 * 1024 * 1024;
  for (long number = 1;; ++number) {
    const std::size_t padding = (static_cast<std::size_t>(number) * 256 * 1024) % kLargest;
    paths.writeState("{\"n\":" + std::to_string(number) + ",\"pad\":\"" +
                     std::string(padding, 'x') + "\"}");
    std::printf("%ld\n", number);
    std::fflush(stdout);
  }
}
