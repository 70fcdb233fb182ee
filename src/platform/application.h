// The program as a whole: activation, hiding, ending, and what the process was started with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmar {

class Application {
 public:
  virtual ~Application() = default;

  virtual void activate() = 0;  // bring the program to the front, ignoring other applications
  virtual void unhide() = 0;
  // Hides the program; keyboard focus returns to the application used before.
  virtual void hide() = 0;
  virtual bool isActive() = 0;
  // Gives the memory the program has freed back to the system; costs the next allocations a
  // little, so it is for long quiet spells.
  virtual void releaseMemory() = 0;
  // Ends the process through the normal shut-down of the toolkit.
  virtual void quit() = 0;
  // Ends the process at once with the status (the self-check's end).
  virtual void exit(int status) = 0;

  virtual std::optional<std::string> environment(const std::string& name) = 0;

  // The folder of the program's read-only resources (it holds the page folder "web").
  virtual std::string resourceFolder() = 0;

  // What the page is told about the platform: "linux" and the label of the main modifier ("Ctrl").
  virtual std::string platformName() = 0;
  virtual std::string modifierLabel() = 0;
};

}  // namespace quillmar
