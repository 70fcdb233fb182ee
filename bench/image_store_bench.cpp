// Figures for the image store with the desktop's real codec (GdkPixbuf): storing a 3840 x 2160
// screenshot given as PNG, TIFF and JPEG, each against one plain decode of the same bytes, and
// refusing a small PNG whose header claims 100,000 x 100,000 pixels.
//
// Time is wall time per operation (the store includes its fsync). Peak memory is how far one
// operation raises the resident set above where it started, measured once per case in a forked
// child so earlier cases cannot hide it. A table of store / decode ratios closes the output.
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "core/app/app.h"
#include "fake/fake_platform.h"
#include "gtk/imaging/gdk_pixbuf_image_codec.h"

namespace {

using namespace quillmar;
namespace fs = std::filesystem;

constexpr int kWidth = 3840, kHeight = 2160;
constexpr std::uint32_t kHugeSide = 100'000;

// ---- inputs ----

void fill(Bitmap& bitmap, int x0, int y0, int w, int h, std::uint32_t rgb) {
  for (int y = y0; y < std::min(y0 + h, bitmap.height); ++y) {
    for (int x = x0; x < std::min(x0 + w, bitmap.width); ++x) {
      std::uint8_t* pixel = &bitmap.rgba[(std::size_t(y) * bitmap.width + x) * 4];
      pixel[0] = std::uint8_t(rgb >> 16), pixel[1] = std::uint8_t(rgb >> 8),
      pixel[2] = std::uint8_t(rgb);
      pixel[3] = 255;
    }
  }
}

// Something like a desktop: a gradient wallpaper, flat windows with title bars, and lines of
// glyph-sized dark marks standing in for text.
Bitmap screenshot() {
  Bitmap shot{kWidth, kHeight, Bytes(std::size_t(kWidth) * kHeight * 4)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* pixel = &shot.rgba[(std::size_t(y) * kWidth + x) * 4];
      pixel[0] = std::uint8_t(30 + x * 60 / kWidth), pixel[1] = std::uint8_t(60 + y * 80 / kHeight);
      pixel[2] = 140, pixel[3] = 255;
    }
  }
  std::minstd_rand random(7);
  for (int y = 1400; y < 2100; ++y) {  // a photo: smooth colour with grain, which compresses poorly
    for (int x = 2300; x < 3500; ++x) {
      std::uint8_t* pixel = &shot.rgba[(std::size_t(y) * kWidth + x) * 4];
      for (int c = 0; c < 3; ++c)
        pixel[c] = std::uint8_t(90 + c * 40 + (x + y) % 50 + random() % 24);
    }
  }
  const struct {
    int x, y, w, h;
  } windows[] = {{200, 150, 1700, 1100}, {1500, 200, 2000, 1100}, {400, 1300, 1200, 700}};
  for (const auto& window : windows) {
    fill(shot, window.x, window.y, window.w, window.h, 0xf6f6f4);
    fill(shot, window.x, window.y, window.w, 36, 0xdedcd8);
    for (int line = window.y + 60; line + 14 < window.y + window.h; line += 26) {
      for (int x = window.x + 24; x < window.x + window.w - 24; x += 9) {
        if (random() % 7 == 0) continue;  // a space between words
        fill(shot, x, line + int(random() % 3), 6, 10 + int(random() % 4),
             0x202124 + (random() % 40) * 0x010101);
      }
    }
  }
  return shot;
}

Bytes jpegOf(const Bitmap& bitmap) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(bitmap.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, bitmap.width,
                               bitmap.height, bitmap.width * 4, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  const bool saved =
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr);
  g_object_unref(pixbuf);
  if (!saved) std::abort();
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

void appendChunk(Bytes& png, const char* type, const Bytes& data) {
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(std::uint8_t(data.size() >> shift));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  const auto crc = crc32(0, typed.data(), uInt(typed.size()));
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(std::uint8_t(crc >> shift));
}

// A valid PNG header for 100,000 x 100,000 RGBA pixels, followed by one compressed megabyte of
// zero rows: a few kilobytes that would ask a trusting decoder for 40 GB.
Bytes hugeHeaderPNG() {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  for (std::uint32_t side : {kHugeSide, kHugeSide}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(std::uint8_t(side >> shift));
  }
  header.insert(header.end(), {8, 6, 0, 0, 0});
  appendChunk(png, "IHDR", header);
  const Bytes zeros(1 << 20, 0);
  uLongf size = compressBound(uLong(zeros.size()));
  Bytes compressed(size);
  compress(compressed.data(), &size, zeros.data(), uLong(zeros.size()));
  compressed.resize(size);
  appendChunk(png, "IDAT", compressed);
  appendChunk(png, "IEND", {});
  return png;
}

struct Inputs {
  Inputs() {
    const Bitmap shot = screenshot();
    formats["png"] = *codec.encodePNG(shot);
    formats["tiff"] = *codec.encodeTIFF(shot);
    formats["jpeg"] = jpegOf(shot);
    huge = hugeHeaderPNG();
  }
  gtk::GdkPixbufImageCodec codec;
  std::map<std::string, Bytes> formats;
  Bytes huge;
};

Inputs& inputs() {
  static Inputs built;
  return built;
}

// ---- the store on the real codec ----

class RealCodecPlatform : public fake::FakePlatform {
 public:
  ImageCodec& codec() override { return real; }
  gtk::GdkPixbufImageCodec real;
};

struct Store {
  Store() {
    std::string pattern = (fs::temp_directory_path() / "quillmar-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    app->paths = Paths(folder, folder / "web");
    app->paths.make();
  }
  ~Store() { fs::remove_all(folder); }
  void forget(const std::optional<Json>& stored) {
    if (stored) fs::remove(app->paths.images() / (*stored)["f"].get<std::string>());
  }
  fs::path folder;
  RealCodecPlatform platform;
  std::shared_ptr<App> app = std::make_shared<App>(platform);
};

// ---- peak memory ----

long kibibytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// How far `operation` raises this process's resident set, in MiB, run once in a child process.
double peakMiBOf(const std::function<void()>& operation) {
  int channel[2];
  if (::pipe(channel) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the high-water mark
    const long before = kibibytes("VmRSS:");
    operation();
    const long raised = kibibytes("VmHWM:") - before;
    [[maybe_unused]] auto written = ::write(channel[1], &raised, sizeof raised);
    ::_exit(0);
  }
  long raised = -1;
  if (::read(channel[0], &raised, sizeof raised) != sizeof raised) raised = -1;
  ::close(channel[0]);
  ::close(channel[1]);
  ::waitpid(child, nullptr, 0);
  return raised < 0 ? -1 : raised / 1024.0;
}

// ---- benchmarks ----

ImageFormat formatNamed(const std::string& name) {
  if (name == "tiff") return ImageFormat::TIFF;
  if (name == "jpeg") return ImageFormat::JPEG;
  return ImageFormat::PNG;
}

void StoreImage(benchmark::State& state, const std::string& format) {
  const Bytes& bytes = inputs().formats.at(format);
  Store store;
  state.counters["peak_MiB"] =
      peakMiBOf([&] { store.forget(store.app->saveImage(bytes, formatNamed(format))); });
  state.counters["input_MiB"] = bytes.size() / 1048576.0;
  for (auto _ : state) {
    auto stored = store.app->saveImage(bytes, formatNamed(format));
    if (!stored) {
      state.SkipWithError("the picture was not stored");
      break;
    }
    state.PauseTiming();
    store.forget(stored);
    state.ResumeTiming();
  }
}

void DecodeOnce(benchmark::State& state, const std::string& format) {
  const Bytes& bytes = inputs().formats.at(format);
  gtk::GdkPixbufImageCodec codec;
  state.counters["peak_MiB"] =
      peakMiBOf([&] { benchmark::DoNotOptimize(codec.decode(bytes, formatNamed(format))); });
  state.counters["input_MiB"] = bytes.size() / 1048576.0;
  for (auto _ : state) benchmark::DoNotOptimize(codec.decode(bytes, formatNamed(format)));
}

void RefuseHugeHeader(benchmark::State& state) {
  const Bytes& bytes = inputs().huge;
  Store store;
  state.counters["peak_MiB"] =
      peakMiBOf([&] { store.forget(store.app->saveImage(bytes, ImageFormat::PNG)); });
  state.counters["input_KiB"] = bytes.size() / 1024.0;
  for (auto _ : state) {
    if (store.app->saveImage(bytes, ImageFormat::PNG)) {
      state.SkipWithError("a 100,000 x 100,000 picture was stored");
      break;
    }
  }
}

// Keeps the console output and remembers each case's times and peak for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      figures_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(),
                                              run.counters.at("peak_MiB").value};
    }
  }
  void printRatios() const {
    std::printf("\nstore / one plain decode of the same bytes (GdkPixbuf)\n%-6s %10s %10s %10s\n",
                "input", "wall time", "CPU time", "peak");
    for (const char* format : {"png", "tiff", "jpeg"}) {
      auto store = figures_.find(std::string("store/") + format);
      auto decode = figures_.find(std::string("decode/") + format);
      if (store == figures_.end() || decode == figures_.end()) continue;
      std::printf("%-6s %9.2fx %9.2fx %9.2fx\n", format, store->second.wall / decode->second.wall,
                  store->second.cpu / decode->second.cpu, store->second.peak / decode->second.peak);
    }
  }

 private:
  struct Figures {
    double wall, cpu, peak;
  };
  std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const char* format : {"png", "tiff", "jpeg"}) {
    benchmark::RegisterBenchmark((std::string("store/") + format).c_str(), StoreImage, format)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("decode/") + format).c_str(), DecodeOnce, format)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("refuse/png-100000x100000", RefuseHugeHeader)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
