/*
 * Measures how long the run loop is held up by timing a repeating timer against its interval. Each
 * tick turns the gap since the previous one into a lateness, counts it and passes long ones to the
 * report callback. From time to time a tick also rewrites the file with a summary computed from
 * those counts.
 */
#include "core/app/stall_probe.h"

#include <algorithm>
#include <cmath>
#include <string>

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

// The timer's callback holds a bare `this`, so it must not outlive the probe.
StallProbe::~StallProbe() { loop_.cancel(timer_); }

void StallProbe::tick() {
  const double now = loop_.now();
  // A gap of 0.065 s gives 55, which is reported; a run that comes early counts as 0.
  const long late = std::lround(std::max(0.0, (now - last_ - kInterval) * 1000));
  last_ = now;
  ++histogram_[late];
  ++samples_;
  if (late >= kReportedStall) report_(late);
  if (now - written_ >= kWriteInterval) {
    written_ = now;
    writeFileAtomically(file_, figures().dump());
  }
}

Json StallProbe::figures() const {
  // The sample at `share` of the way through the runs in order of lateness.
  const auto at = [&](double share) {
    // The L matters: all returns of the lambda must deduce the same type, long.
    if (samples_ == 0) return 0L;
    // With 200 samples, a share of 0.99 gives index 197, so the lateness of the 198th sample in
    // order is returned.
    const auto index = std::size_t(share * double(samples_ - 1));
    std::size_t seen = 0;
    for (const auto& [late, count] : histogram_) {
      seen += count;
      if (seen > index) return late;
    }
    return histogram_.rbegin()->first;
  };
  Json histogram = Json::object();
  for (const auto& [late, count] : histogram_) histogram[std::to_string(late)] = count;
  return {{"samples", samples_},
          {"max_ms", at(1.0)},
          {"p99_ms", at(0.99)},
          {"histogram", std::move(histogram)}};
}

}  // namespace quillmar
