// Figures for the spine of the program: an idle clipboard poll, a maximal clip through the channel,
// and loading a large state document.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/bridge/channel.h"
#include "fake/fake_platform.h"

namespace {

using quillmar::App;
using quillmar::Json;
namespace fake = quillmar::fake;

// 200,000 user-perceived characters mixing scripts, combining marks, flags and joined emoji.
std::string longClip() {
  // Each entry counts as one character but takes from 1 to 18 bytes in UTF-8; one cycle of the
  // eleven is about 50 bytes, so the whole text is roughly 0.9 MB.
  const std::vector<std::string> units = {
      "a", "é", "e\u0301", "ع", "한", "字", "🇯🇵", "👨‍👩‍👧", "👍🏽", " ", "\n"};
  std::string text;
  for (std::size_t i = 0; i < 200000; ++i) text += units[i % units.size()];
  return text;
}

struct ReadyApp {
  ReadyApp() {
    app->panel.build();
    app->channel.becomeReady({{"type", "init"}});
  }
  fake::FakeWebView& web() { return platform.panel->web; }
  // Declared before `app` so that it is destroyed after it: the App refers to the platform, and
  // its destructor still has to end the background work.
  fake::FakePlatform platform;
  std::shared_ptr<App> app = std::make_shared<App>(platform);
};

// Construction takes in the clipboard's change count and nothing is copied afterwards, so no poll
// has a clip to report and no panel or ready page is needed.
void PollWhenNothingChanged(benchmark::State& state) {
  fake::FakePlatform platform;
  auto app = std::make_shared<App>(platform);
  for (auto _ : state) app->watcher.poll();
}
BENCHMARK(PollWhenNothingChanged);

void EmitClipOf200000Characters(benchmark::State& state) {
  ReadyApp ready;
  const Json clip{{"type", "clip"}, {"t", longClip()}, {"src", "Editor"}, {"at", 1800000000000}};
  for (auto _ : state) {
    ready.app->channel.emit(clip);
    // Delivered scripts pile up in the fake web view, so each round drops its own; the clearing
    // counts towards the measured time.
    ready.web().scripts.clear();
  }
  state.SetBytesProcessed(state.iterations() * clip["t"].get<std::string>().size());
}
BENCHMARK(EmitClipOf200000Characters)->Unit(benchmark::kMillisecond);

// A whole copy of a 200,010-character text: blank test, the cut to 200,000 and delivery.
void PollReportingALongCopy(benchmark::State& state) {
  ReadyApp ready;
  const std::string text = longClip() + "0123456789";
  for (auto _ : state) {
    ready.platform.board.copyTextFromOther(text);
    ready.app->watcher.poll();
    ready.web().scripts.clear();
  }
}
BENCHMARK(PollReportingALongCopy)->Unit(benchmark::kMillisecond);

// A history of about 10 MB in the page's kind of document.
std::string stateDocument() {
  Json clips = Json::array();
  std::string written;
  const std::string sample = "Meeting notes — ملاحظات الاجتماع — 会议记录 🇯🇵 ";
  // `written` only measures length: the loop ends with the clip that brings the sum to 10,000,000
  // bytes, and separators and the outer object make the document slightly longer.
  for (int id = 0; written.size() < 10'000'000; ++id) {
    Json clip{{"id", id},
              {"t", sample + std::to_string(id) + std::string(120, 'x')},
              {"src", "Editor"},
              {"at", 1800000000000 + id},
              {"pinned", id % 17 == 0}};
    written += clip.dump();
    clips.push_back(std::move(clip));
  }
  return Json{{"version", 3}, {"clips", clips}}.dump();
}

void LoadStateOf10MB(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const quillmar::Paths paths(folder, folder / "web");
  const std::string document = stateDocument();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first load.
  std::ofstream(paths.state(), std::ios::binary) << document;
  for (auto _ : state) {
    auto texts = paths.loadState(1800000000);
    // Comparing lengths catches a load that yields some other state. SkipWithError does not leave
    // the loop body, so the rest of this round still runs.
    if (texts.state.size() != document.size()) state.SkipWithError("the document was not accepted");
    benchmark::DoNotOptimize(texts);
  }
  state.SetBytesProcessed(state.iterations() * document.size());
  std::filesystem::remove_all(folder);
}
BENCHMARK(LoadStateOf10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
