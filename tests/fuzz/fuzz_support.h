// Shared set-up of the fuzz targets: one App on the fake backend whose data folder lives in a
// fresh temporary folder, kept for the whole run.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/app/app.h"
#include "fake/fake_platform.h"

namespace quillmar::fuzz {

inline std::filesystem::path scratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmar-fuzz-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  return folder;
}

struct Host {
  fake::FakePlatform platform;
  std::shared_ptr<App> app = std::make_shared<App>(platform);

  Host() {
    app->paths = Paths(scratchFolder() / "data", scratchFolder() / "web");
    app->paths.make();
    app->panel.build();
    app->buildStatusItem();
  }
};

inline Host& host() {
  static Host* shared = new Host();  // never destroyed: libFuzzer ends the process itself
  return *shared;
}

}  // namespace quillmar::fuzz
