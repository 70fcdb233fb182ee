// JsonDefaults: the program's few persistent numbers in a small JSON file, replaced atomically
// on every change.
#pragma once

#include <filesystem>
#include <map>

#include "platform/defaults.h"

namespace quillmar::gtk {

class JsonDefaults : public Defaults {
 public:
  // $XDG_CONFIG_HOME/Quillmar/defaults.json.
  static std::filesystem::path standardFile();

  // A missing or unreadable file starts empty; it is only written on the first change.
  explicit JsonDefaults(std::filesystem::path file);

  std::optional<double> number(const std::string& key) override;
  void setNumber(const std::string& key, double value) override;
  void setNumbers(const std::map<std::string, double>& values) override;
  void remove(const std::string& key) override;

 private:
  void save() const;

  std::filesystem::path file_;
  std::map<std::string, double> values_;
};

}  // namespace quillmar::gtk
