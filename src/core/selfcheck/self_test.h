// SelfTest: the "--selftest" driver, attached to the run as its observer. It feeds the page
// samples, checks recognition, repair and the log, has the page report on itself in both languages
// and writes a result file before ending the process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/app/command_line.h"
#include "core/app/run_observer.h"
#include "platform/types.h"

namespace quillmar {

class App;

class SelfTest : public RunObserver {
 public:
  // The result goes to `resultPath`, or to /tmp/quillmar-selftest.json without one.
  explicit SelfTest(App& app, const std::optional<std::string>& resultPath = std::nullopt);
  // Attaches a self-check to `app` when the command line asks for one.
  static void attachIfAsked(App& app, const CommandLine& launch);

  // The run touches nothing of the user's desktop, starts from an empty history and keeps the
  // panel up for the page's report.
  LeftAlone leftAlone() const override { return {true, true, true}; }
  // Refuses (a message on stderr, exit status 1) a data folder that holds someone's history:
  // the run overwrites the state document and its backup.
  void launched() override;
  void pageReady() override;
  void saved(const std::vector<std::string>& parts) override;
  void menuBuilt(const Json& menu) override;
  void pageReported(const Json& report) override;

  const std::string& out() const { return out_; }

 private:
  // A data folder may be used when it is empty of history or holds only what a run left there.
  bool dataFolderIsScratch() const;
  // Remembers the state document as this run leaves it, so a later run recognises the folder.
  void markStateAsOwn() const;

  void run();
  bool repairTest();
  bool logTest();
  void inspect();
  void languageAnswered(const std::optional<Json>& answer);
  void finalChecks();
  void timeUp();
  void finish(const Json& extra);
  void later(double seconds, void (SelfTest::*step)());

  App& app_;
  Json results_ = Json::object();
  std::string lastSave_;
  long menuCount_ = -1;
  std::string out_;
};

}  // namespace quillmar
