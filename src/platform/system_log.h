// The desktop's system log (not the program's own log file).
#pragma once

#include <string>

namespace quillmar {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void line(const std::string& text) = 0;
};

}  // namespace quillmar
