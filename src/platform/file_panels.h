// Save and open dialogs, modal to the panel.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmar {

// File types offered by the dialogs.
inline constexpr const char* kBoardFileType = "com.torvane.quillmar.board";
inline constexpr const char* kJSONFileType = "public.json";

class FilePanels {
 public:
  using Done = std::function<void(std::optional<std::string> path)>;  // none when cancelled

  virtual ~FilePanels() = default;
  virtual void showSaveDialog(const std::string& suggestedName,
                              const std::vector<std::string>& types, Done done) = 0;
  virtual void showOpenDialog(const std::vector<std::string>& types, Done done) = 0;
};

}  // namespace quillmar
