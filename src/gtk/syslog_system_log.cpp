// SyslogSystemLog: one syslog(3) record per line, tagged with the program's name and pid.
#include "gtk/syslog_system_log.h"

#include <syslog.h>

namespace quillmar::gtk {

SyslogSystemLog::SyslogSystemLog() { openlog("quillmar", LOG_PID, LOG_USER); }

SyslogSystemLog::~SyslogSystemLog() { closelog(); }

void SyslogSystemLog::line(const std::string& text) { syslog(LOG_NOTICE, "%s", text.c_str()); }

}  // namespace quillmar::gtk
