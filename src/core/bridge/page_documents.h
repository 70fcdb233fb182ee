// PageDocuments: the stored texts of the latest "init" that are too large to travel inside it,
// held until the page fetches them from "quillmar://doc/<name>". WebKit takes a script whole on
// the main loop (a 33 MB "init" stalled it for a quarter of a second), and the page kept the
// script's text beside the document it carried; a fetch streams the bytes instead.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace quillmar {

class PageDocuments {
 public:
  using Held = std::map<std::string, Bytes, std::less<>>;

  // A text up to this many bytes goes inside "init".
  static constexpr std::size_t kLargestInline = 1 << 20;

  // Puts `text` under `name` in `init` when it is small; else moves it into `held` and puts its
  // address under "documents" → `name`, where the page fetches it.
  static void place(Json& init, const std::string& name, std::string text, Held& held);

  // Replaces whatever was held: only the latest "init" is ever fetched.
  void hold(Held documents);
  // A held text, given out once.
  std::optional<Bytes> take(std::string_view name);
  // The page they were meant for is gone.
  void drop();

 private:
  Held held_;
};

}  // namespace quillmar
