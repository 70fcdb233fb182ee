// What a launch of the program asks for, read from its arguments: the two switches the App acts
// on itself, the informational switches the entry point answers, and the board files to import.
#pragma once

#include <string>
#include <vector>

namespace quillmar {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool selfTest = false;
  bool show = false;
  std::vector<std::string> files;  // board files, as given (relative paths stay relative)
};

// `arguments` holds the program path first. Switches match whole arguments, letter case
// included; unknown switches (anything else starting with "-") are ignored. The argument after
// "--selftest" is its result path, never a board file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The text "--help" prints.
std::string helpText();

}  // namespace quillmar
