// Other applications and the desktop: who is in front, what runs, opening links, the alert sound.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmar {

struct RunningApp {
  std::optional<std::string> name;  // display name; none when the application has none
  int pid = 0;
  bool regular = true;  // an ordinary application with windows of its own (not a panel, dock, ...)
};

class Workspace {
 public:
  virtual ~Workspace() = default;

  virtual std::optional<RunningApp> activeApp() = 0;
  virtual int ownPid() = 0;
  virtual std::vector<RunningApp> runningApps() = 0;
  // Opens the URL in the user's default application for its scheme.
  virtual void openURL(const std::string& url) = 0;
  virtual void beep() = 0;
  // The user's preferred language codes, most preferred first (for example "en-US", "ar").
  virtual std::vector<std::string> preferredLanguages() = 0;
};

}  // namespace quillmar
