// Figures for board files: exporting and importing a board of 100 images of 1 MB each, with the
// time per round and the peak resident memory of the process during one round.
//
// Peak memory is the kernel's high-water mark VmHWM from /proc/self/status, reset before each
// round by writing 5 to /proc/self/clear_refs; "extra" is that peak minus the resident size just
// before the round (the data of the board itself included).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "core/app/app.h"
#include "fake/fake_platform.h"

namespace {

using quillmar::App;
using quillmar::Bytes;
using quillmar::Json;
namespace fake = quillmar::fake;

constexpr int kImages = 100;
constexpr std::size_t kImageBytes = 1'000'000;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
double statusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Tracks the largest rise of the peak over the resident size at the start of a round.
class PeakMemory {
 public:
  void startRound() {
    resetPeak();
    base_ = statusMiB("VmRSS");
  }
  void endRound() {
    peak_ = std::max(peak_, statusMiB("VmHWM"));
    extra_ = std::max(extra_, statusMiB("VmHWM") - base_);
  }
  void report(benchmark::State& state) const {
    state.counters["peak_MiB"] = peak_;
    state.counters["extra_MiB"] = extra_;
  }

 private:
  double base_ = 0, peak_ = 0, extra_ = 0;
};

// An App with a ready page, a data folder holding 100 stored images and a board naming them.
struct BoardFixture {
  BoardFixture() {
    char pattern[] = "/tmp/quillmar-bench-XXXXXX";
    folder = ::mkdtemp(pattern);
    app->paths = quillmar::Paths(folder / "data", folder / "web");
    app->paths.make();
    app->panel.build();
    app->channel.becomeReady({{"type", "init"}});

    std::mt19937 random(7);
    std::string tail(kImageBytes - 12, '\0');
    Json clips = Json::array();
    for (int i = 0; i < kImages; ++i) {
      for (char& c : tail) c = char(random());
      const Bytes image = fake::fakeImage("\x89PNG", 1000, 250, tail);
      const std::string name = "image" + std::to_string(i) + ".png";
      std::ofstream(app->paths.images() / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
      clips.push_back({{"id", i}, {"img", {{"f", name}, {"w", 1000}, {"h", 250}}}});
    }
    command = {{"cmd", "exportBoard"}, {"data", {{"name", "bench"}, {"clips", clips}}}};
  }
  ~BoardFixture() { std::filesystem::remove_all(folder); }

  void exportTo(const std::filesystem::path& file) {
    app->exportBoard(command);
    platform.files.finish(file.string());
  }

  // Removes what an import stored, keeping the 100 original images.
  void forgetImported() {
    platform.panel->web.scripts.clear();
    for (const auto& entry : std::filesystem::directory_iterator(app->paths.images())) {
      if (!entry.path().filename().string().starts_with("image")) std::filesystem::remove(entry);
    }
  }

  std::filesystem::path folder;
  fake::FakePlatform platform;
  std::shared_ptr<App> app = std::make_shared<App>(platform);
  Json command;
};

void ExportBoardOf100ImagesOf1MB(benchmark::State& state) {
  BoardFixture fixture;
  PeakMemory memory;
  const auto file = fixture.folder / "board.quillmar";
  for (auto _ : state) {
    memory.startRound();
    fixture.exportTo(file);
    memory.endRound();
    fixture.platform.panel->web.scripts.clear();
  }
  memory.report(state);
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
  state.SetBytesProcessed(state.iterations() * kImages * std::int64_t(kImageBytes));
}
BENCHMARK(ExportBoardOf100ImagesOf1MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The import includes delivering the board to the page, as the program does.
void ImportBoardOf100ImagesOf1MB(benchmark::State& state) {
  BoardFixture fixture;
  PeakMemory memory;
  const auto file = fixture.folder / "board.quillmar";
  fixture.exportTo(file);
  for (auto _ : state) {
    memory.startRound();
    fixture.app->importBoard(file.string());
    memory.endRound();
    state.PauseTiming();
    if (fixture.platform.panel->web.deliveredTypes().back() != "board")
      state.SkipWithError("no board");
    fixture.forgetImported();
    state.ResumeTiming();
  }
  memory.report(state);
  state.SetBytesProcessed(state.iterations() * kImages * std::int64_t(kImageBytes));
}
BENCHMARK(ImportBoardOf100ImagesOf1MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
