// SelfTest: the "--selftest" driver. It feeds the page samples, checks recognition, repair and the
// log, inspects the page in both languages and writes a result file before ending the process.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

namespace quillmar {

class App;

class SelfTest {
 public:
  // Refuses (a message on stderr, exit status 1) a data folder that holds someone's history:
  // the run overwrites the state document and its backup. The result goes to `resultPath`, or to
  // /tmp/quillmar-selftest.json without one.
  explicit SelfTest(App& app, const std::optional<std::string>& resultPath = std::nullopt);

  void pageReady();
  void saved(const std::string& data);
  void menuBuilt(const Json& menu);
  void result(const Json& report);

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
