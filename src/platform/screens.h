// Monitors and the pointer, in global coordinates with y growing upwards.
#pragma once

#include <optional>
#include <vector>

#include "platform/panel_window.h"
#include "platform/types.h"

namespace quillmar {

struct Screen {
  Rect frame;
  Rect visibleFrame;  // without panels, docks and bars
};

class Screens {
 public:
  virtual ~Screens() = default;
  virtual std::vector<Screen> screens() = 0;
  virtual std::optional<Screen> mainScreen() = 0;
  virtual Point pointer() = 0;
  // The event being handled now (a press or drag in the panel), if any.
  virtual std::optional<MouseEvent> currentEvent() = 0;
};

}  // namespace quillmar
