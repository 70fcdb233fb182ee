// An App on the fake backend whose page has loaded and announced itself, so every message it
// emits is delivered at once and can be read back.
#pragma once

#include <string>
#include <vector>

#include "panel_fixture.h"

namespace quillmar::testing {

class ReadyPageTest : public PanelHostTest {
 protected:
  ReadyPageTest() {
    app->panel.build();
    pageReady();
  }

  std::vector<Json> messages() const { return platform.panel->web.delivered(); }
  std::vector<std::string> messageTypes() const { return platform.panel->web.deliveredTypes(); }
  std::vector<Json> messagesOfType(const std::string& type) const {
    std::vector<Json> found;
    for (const Json& message : messages()) {
      if (message.value("type", "") == type) found.push_back(message);
    }
    return found;
  }
};

}  // namespace quillmar::testing
