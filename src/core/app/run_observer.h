// RunObserver: what a companion attached to a run (the self-check) learns of it, and what it asks
// the run to leave alone. This base follows nothing and leaves nothing alone: a run without a
// companion has one of these.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace quillmar {

class RunObserver {
 public:
  // What the run leaves as it is while this observer is attached.
  struct LeftAlone {
    bool desktop = false;        // the login item, the screenshots, keystrokes into other programs
    bool storedHistory = false;  // not read: the page starts from an empty history
    bool panel = false;          // not hidden when it loses focus
  };

  virtual ~RunObserver() = default;
  virtual LeftAlone leftAlone() const { return {}; }

  virtual void launched() {}   // the panel and the tray item are built
  virtual void pageReady() {}  // the page has been handed "init"
  // A save of the page, in the parts it came in; none for a save without a document.
  virtual void saved(const std::vector<std::string>& parts) { (void)parts; }
  virtual void menuBuilt(const Json& menu) { (void)menu; }         // the page's tray menu
  virtual void pageReported(const Json& report) { (void)report; }  // its "selftest" command
};

}  // namespace quillmar
