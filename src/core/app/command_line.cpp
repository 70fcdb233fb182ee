// Reading the command line: the switches a launch asks for, its help text and the board files to
// import.
#include "core/app/command_line.h"

#include <algorithm>

namespace quillmar {

namespace {

// The search starts at the second element, past the program path, so a program named like a switch
// never matches. The list must hold at least one element, because begin() + 1 on an empty one is
// undefined; parseCommandLine checks this first.
bool hasSwitch(const std::vector<std::string>& arguments, const std::string& name) {
  return std::find(arguments.begin() + 1, arguments.end(), name) != arguments.end();
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) return line;
  line.help = hasSwitch(arguments, "--help");
  line.version = hasSwitch(arguments, "--version");
  line.selfTest = hasSwitch(arguments, "--selftest");
  line.show = hasSwitch(arguments, "--show");
  line.toggle = hasSwitch(arguments, "--toggle");
  line.next = hasSwitch(arguments, "--next");

  // Points at the argument after the first "--selftest", or at end() when the switch is absent or
  // comes last; selfTestResult then stays unset. For quillmar --selftest out.json a.quillmar it
  // points at out.json, and only a.quillmar is left for the files.
  auto resultPath = std::find(arguments.begin() + 1, arguments.end(), "--selftest");
  if (resultPath != arguments.end()) ++resultPath;
  if (resultPath != arguments.end()) line.selfTestResult = *resultPath;
  for (auto argument = arguments.begin() + 1; argument != arguments.end(); ++argument) {
    // The result path is skipped by position, not by text, so the same path given again elsewhere
    // still counts as a board file. The empty check has to come before front(), which is undefined
    // on an empty string.
    if (argument == resultPath || argument->empty() || argument->front() == '-') continue;
    line.files.push_back(*argument);
  }
  return line;
}

// The switch names here are a second copy of those parseCommandLine compares against, so a switch
// added or renamed there needs its line changed here too.
std::string helpText() {
  return "Usage: quillmar [--show | --toggle | --next] [BOARD.quillmar...]\n"
         "       quillmar --selftest [RESULT.json]\n"
         "       quillmar --help | --version\n"
         "\n"
         "Keeps a history of what you copy and puts it back. Only one Quillmar runs per\n"
         "session: a later launch hands its work to the running one and ends.\n"
         "\n"
         "  --show               show the panel (of the running Quillmar, if there is one)\n"
         "  --toggle             show the panel, or hide it when it is in front: bind this\n"
         "                       to a key in the desktop's keyboard settings where the\n"
         "                       program's own shortcut cannot be registered (Wayland)\n"
         "  --next               paste the next clip of the paste queue, as the paste-next\n"
         "                       shortcut does\n"
         "  BOARD.quillmar ...   import these board files\n"
         "  --selftest [RESULT]  run the self-check as a separate instance and write its\n"
         "                       result to RESULT (default /tmp/quillmar-selftest.json);\n"
         "                       point QUILLMAR_DATA at an empty folder for it\n"
         "  --help               print this text\n"
         "  --version            print the version\n"
         "\n"
         "Environment:\n"
         "  QUILLMAR_DATA        data folder (default $XDG_DATA_HOME/Quillmar)\n"
         "  QUILLMAR_WEB         folder of the page to load instead of the installed one\n"
         "  QUILLMAR_INSPECT=1   make the page inspectable\n";
}

}  // namespace quillmar
