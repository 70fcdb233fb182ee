// The private scheme's path handling: any host and path must stay inside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/panel/scheme_handler.h"
#include "fake/fake_platform.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quillmar::Paths paths = [] {
    const auto root = quillmar::fuzz::scratchFolder();
    quillmar::Paths made(root / "data", root / "web");
    made.make();
    std::filesystem::create_directories(made.web());
    std::ofstream(made.web() / "index.html") << "<p>page</p>";
    std::ofstream(made.images() / "a.png") << "png";
    std::ofstream(made.state()) << "secret";
    return made;
  }();
  static quillmar::PageDocuments documents;
  static quillmar::fake::FakePlatform platform;
  static quillmar::Renditions renditions(paths.images(), platform.images, platform.clock);
  static const quillmar::SchemeHandler handler(paths, documents, renditions);
  // The first byte picks the host; the rest is the path.
  if (size == 0) return 0;
  quillmar::SchemeRequest request;
  if (data[0] % 4 == 0) request.host = "img";
  if (data[0] % 4 == 1) request.host = "app";
  if (data[0] % 4 == 2) request.host = "doc";
  request.path.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  request.url = "quillmar://" + request.host.value_or("") + request.path;
  // Only the two served files exist inside the folders; the state document must never be served,
  // neither at once nor later.
  const auto check = [](const quillmar::SchemeResponse& response) {
    if (response.ok && std::string(response.body.begin(), response.body.end()) == "secret")
      std::abort();
  };
  auto response = handler(request);
  check(response);
  if (response.later) {
    response.later(check);
    platform.clock.drain();
  }
  return 0;
}
