// Starting the program when the user logs in.
#pragma once

#include <optional>
#include <string>

namespace quillmar {

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool isEnabled() = 0;
  // Each returns none on success, else the error's human-readable description.
  virtual std::optional<std::string> enable() = 0;
  virtual std::optional<std::string> disable() = 0;
};

}  // namespace quillmar
