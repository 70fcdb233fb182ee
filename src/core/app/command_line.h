// What a launch of the program asks for, read from its arguments: the switches the App acts on,
// those a later launch forwards to the running program, the informational switches the entry
// point answers, and the board files to import. The one reader of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmar {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool selfTest = false;
  bool show = false;
  bool toggle = false;  // as the open shortcut: show the panel, or hide it when it is in front
  bool next = false;    // as the paste-next shortcut
  std::optional<std::string> selfTestResult;  // the argument after "--selftest", if any
  std::vector<std::string> files;  // board files, as given (relative paths stay relative)
};

// `arguments` holds the program path first. Switches match whole arguments, letter case
// included; unknown switches (anything else starting with "-") are ignored. The argument after
// "--selftest" is its result path, never a board file.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The text "--help" prints.
std::string helpText();

}  // namespace quillmar
