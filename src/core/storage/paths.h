// Paths: where the program keeps its data (state document, backup, damaged copies, images, log)
// and where the page's files are read from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/application.h"

namespace quillmar {

// The texts handed to the page at start-up.
struct StateTexts {
  std::string state;
  std::string backup;                // empty when it is the state itself
  std::vector<std::string> removed;  // log lines naming the damaged copies removed
};

class Paths {
 public:
  Paths(std::filesystem::path data, std::filesystem::path web);
  // The data and page folders of this process: resolved on first use, then fixed.
  static Paths forProcess(Application& application);
  // The folders the environment names right now (forProcess keeps the first answer).
  static Paths resolve(Application& application);

  const std::filesystem::path& data() const { return data_; }
  std::filesystem::path images() const { return data_ / "images"; }
  std::filesystem::path state() const { return data_ / "state.json"; }
  std::filesystem::path backup() const { return data_ / "state.backup.json"; }
  std::filesystem::path log() const { return data_ / "log.txt"; }
  const std::filesystem::path& web() const { return web_; }

  // Creates the data and images folders, owner-only; failures leave later writes failing.
  void make() const;
  // Tightens data and images folders that others may read to owner-only, naming each change in
  // `changes`; a data folder that is a link into another user's place is refused (the reason).
  std::optional<std::string> secureFolders(std::vector<std::string>& changes) const;
  // Validates state.json as the page will parse it (a leading byte-order mark removed), keeps a
  // backup of a good one (written only when it differs from the last one), and sets a damaged one
  // aside under a name of its own, keeping only the newest damaged copies. The backup's text comes
  // back only when it is not the state's.
  StateTexts loadState(double now) const;
  // Appends "<UTC stamp> <version> <message>\n", starting the log again past 256000 bytes; the
  // line is written whole or not at all, and the error says why not.
  std::error_code appendLog(const std::string& message, double now) const;
  // Replaces state.json as a whole; on failure the previous document stays and the error says why.
  std::error_code writeState(const std::string& text) const;

 private:
  std::filesystem::path data_;
  std::filesystem::path web_;
};

}  // namespace quillmar
