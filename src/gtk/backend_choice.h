// BackendChoice: which implementation serves each platform service. Every service has a table of
// candidates in the order they are tried; the first that this desktop offers is used. The variable
// QUILLMAR_BACKENDS ("clipboard=x11,paste=clipboard") names one to try first, for bug reports and
// tests; a named candidate the desktop does not offer is logged and the table's order applies.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillmar::gtk {

struct BackendCandidate {
  std::string name;  // as QUILLMAR_BACKENDS names it
  // Tried without being named; false for one that suits only another kind of session.
  bool automatic = true;
  // Sets the service up; false when this desktop does not offer it.
  std::function<bool()> install;
};

class BackendChoice {
 public:
  // `overrides` is the value of QUILLMAR_BACKENDS (null or empty: none).
  explicit BackendChoice(const char* overrides);

  // Installs the named candidate of `service`, or else the first automatic one that succeeds, and
  // returns its name ("" when none did).
  std::string choose(const std::string& service, const std::vector<BackendCandidate>& candidates);
  // Warns of the services QUILLMAR_BACKENDS names that no choose() asked about (typing errors).
  void reportUnknownServices() const;

 private:
  std::map<std::string, std::string> forced_;  // service -> candidate, until chosen
};

}  // namespace quillmar::gtk
