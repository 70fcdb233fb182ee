// Serving a 5 MB stored image through the private scheme, as the page does for every image it
// shows: the whole file is read for each request, nothing is cached.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/panel/renditions.h"
#include "core/panel/scheme_handler.h"
#include "fake/fake_platform.h"

namespace {

namespace fs = std::filesystem;
using quillmar::Paths;
using quillmar::SchemeHandler;

constexpr std::size_t kImageBytes = 5 * 1000 * 1000;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quillmar-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    fs::create_directories(path / "data/images");
    std::ofstream(path / "data/images/big.png", std::ios::binary) << std::string(kImageBytes, 'x');
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

void ServeFiveMegabyteImage(benchmark::State& state) {
  Folder folder;
  quillmar::PageDocuments documents;
  // The whole picture is asked for: the small copies, and so the codec, are never used.
  quillmar::fake::FakeCodec codec;
  quillmar::fake::FakeRunLoop loop;
  const Paths paths(folder.path / "data", folder.path / "web");
  quillmar::Renditions renditions(paths.images(), codec, loop);
  const SchemeHandler handler(paths, documents, renditions);
  const quillmar::SchemeRequest request{"quillmar://img/big.png", "img", "/big.png"};
  for (auto _ : state) {
    auto response = handler(request);
    if (!response.ok || response.body.size() != kImageBytes) state.SkipWithError("not served");
    benchmark::DoNotOptimize(response.body.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kImageBytes));
}
BENCHMARK(ServeFiveMegabyteImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
