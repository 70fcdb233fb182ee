/*
 * Checks how the probe measures a run loop that is held up. Tasks push the fake loop's clock
 * forward while they run, so the probe's timer finds itself late by about that much.
 */
#include "core/app/stall_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/files.h"
#include "fake/fake_platform.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

TEST(StallProbe, RunsLateBehindLongWorkAreCountedReportedAndWritten) {
  fake::FakeRunLoop loop;
  testing::TempFolder folder;
  const auto file = folder.path() / "figures.json";
  std::vector<long> reported;
  StallProbe probe(loop, file, [&](long milliseconds) { reported.push_back(milliseconds); });
  loop.advance(0.5);
  loop.after(0.005, [&] { loop.setNow(loop.now() + 0.120); });  // work that holds the loop
  loop.advance(0.4);
  loop.after(0.005, [&] { loop.setNow(loop.now() + 0.030); });  // too short to report
  loop.advance(0.4);

  const Json figures = probe.figures();
  EXPECT_EQ(reported, std::vector<long>{115});  // the 120 ms less the 5 ms the timer waited anyway
  EXPECT_EQ(figures["max_ms"], 115);
  // Two late runs are so few among the samples that the 99th percentile stays at 0.
  EXPECT_EQ(figures["p99_ms"], 0);
  EXPECT_EQ(figures["histogram"]["115"], 1);
  // The 30 ms hold less 5 ms of ordinary waiting gives 25, which is counted although it is not
  // reported.
  EXPECT_EQ(figures["histogram"]["25"], 1);
  // The counts must add up to the samples, so each run falls into exactly one bucket, punctual
  // ones included.
  std::size_t counted = 0;
  for (const auto& [late, count] : figures["histogram"].items())
    counted += count.get<std::size_t>();
  EXPECT_EQ(counted, figures["samples"].get<std::size_t>());

  const Json written = Json::parse(readWholeFile(file).value_or("null"));
  EXPECT_EQ(written["histogram"]["115"], 1) << "written at least once a second";
}

}  // namespace
}  // namespace quillmar
