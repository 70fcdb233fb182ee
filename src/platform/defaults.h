// Small persistent numbers kept by the program (panel size, screenshot mark).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace quillmar {

class Defaults {
 public:
  virtual ~Defaults() = default;
  virtual std::optional<double> number(const std::string& key) = 0;
  virtual void setNumber(const std::string& key, double value) = 0;
  // Several numbers in one write.
  virtual void setNumbers(const std::map<std::string, double>& values) = 0;
  virtual void remove(const std::string& key) = 0;
};

}  // namespace quillmar
