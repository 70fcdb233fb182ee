#include "core/app/stall_probe.h"

#include <algorithm>
#include <cmath>

#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr double kInterval = 0.010;
constexpr double kWriteInterval = 1.0;  // the figures file is rewritten this often
constexpr long kReportedStall = 50;     // milliseconds

}  // namespace

StallProbe::StallProbe(RunLoop& loop, std::filesystem::path figures, Report report)
    : loop_(loop),
      file_(std::move(figures)),
      report_(std::move(report)),
      last_(loop.now()),
      written_(last_) {
  timer_ = loop_.every(kInterval, [this] { tick(); });
}

StallProbe::~StallProbe() { loop_.cancel(timer_); }

void StallProbe::tick() {
  const double now = loop_.now();
  const double late = std::max(0.0, (now - last_ - kInterval) * 1000);
  last_ = now;
  lateness_.push_back(static_cast<float>(late));
  if (late >= kReportedStall) report_(std::lround(late));
  if (now - written_ >= kWriteInterval) {
    written_ = now;
    writeFileAtomically(file_, figures().dump());
  }
}

Json StallProbe::figures() const {
  std::vector<float> sorted = lateness_;
  std::ranges::sort(sorted);
  const auto at = [&](double share) {
    return sorted.empty() ? 0.0 : double(sorted[std::size_t(share * double(sorted.size() - 1))]);
  };
  return {{"samples", sorted.size()}, {"max_ms", at(1.0)}, {"p99_ms", at(0.99)}};
}

}  // namespace quillmar
