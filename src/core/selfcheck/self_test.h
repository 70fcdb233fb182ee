// SelfTest: the "--selftest" driver. It feeds the page samples, checks recognition, repair and the
// log, inspects the page in both languages and writes a result file before ending the process.
#pragma once

#include <string>

#include "platform/types.h"

namespace quillmar {

class App;

class SelfTest {
 public:
  explicit SelfTest(App& app);

  void pageReady();
  void saved(const std::string& data);
  void menuBuilt(const Json& menu);
  void result(const Json& report);

  const std::string& out() const { return out_; }

 private:
  void run();
  void finish(const Json& extra);

  App& app_;
  Json results_ = Json::object();
  std::string lastSave_;
  long menuCount_ = -1;
  std::string out_;
};

}  // namespace quillmar
