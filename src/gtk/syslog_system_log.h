// SyslogSystemLog: lines for the desktop's system log through syslog(3).
#pragma once

#include "platform/system_log.h"

namespace quillmar::gtk {

class SyslogSystemLog : public SystemLog {
 public:
  SyslogSystemLog();
  ~SyslogSystemLog() override;
  void line(const std::string& text) override;
};

}  // namespace quillmar::gtk
