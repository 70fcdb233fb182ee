// StallProbe: a 10 ms timer that records how late each of its runs is. A late run means the main
// loop was busy with something else for that long; stalls past 50 ms are reported with the
// command the page sent last, and the figures are written to a file for measurements.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/run_loop.h"
#include "platform/types.h"

namespace quillmar {

class StallProbe {
 public:
  using Report = std::function<void(long milliseconds)>;

  StallProbe(RunLoop& loop, std::filesystem::path figures, Report report);
  ~StallProbe();
  StallProbe(const StallProbe&) = delete;
  StallProbe& operator=(const StallProbe&) = delete;

  // {"samples", "max_ms", "p99_ms"} of the lateness seen so far, in whole milliseconds, and
  // "histogram": how many runs were late by each number of milliseconds (text keys, only those
  // seen), so that a measurer can tell the figures of any stretch from two readings of the file.
  Json figures() const;

 private:
  void tick();

  RunLoop& loop_;
  std::filesystem::path file_;
  Report report_;
  RunLoop::TimerId timer_ = 0;
  double last_;
  double written_;
  std::map<long, std::size_t> histogram_;  // runs by their lateness in milliseconds
  std::size_t samples_ = 0;
};

}  // namespace quillmar
