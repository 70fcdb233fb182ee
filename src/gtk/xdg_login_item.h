// LoginItem as an XDG autostart entry: the desktop starts every entry of
// $XDG_CONFIG_HOME/autostart when the user logs in.
#pragma once

#include <string>

#include "platform/login_item.h"

namespace quillmar::gtk {

class XdgLoginItem : public LoginItem {
 public:
  // `entryFile` is the autostart entry to manage; `program` the absolute path it starts.
  XdgLoginItem(std::string entryFile, std::string program);

  // $XDG_CONFIG_HOME/autostart/quillmar.desktop.
  static std::string standardEntryFile();
  // The running program's absolute path.
  static std::string runningProgram();

  bool isEnabled() override;
  std::optional<std::string> enable() override;
  std::optional<std::string> disable() override;

 private:
  std::string entryFile_;
  std::string program_;
};

}  // namespace quillmar::gtk
