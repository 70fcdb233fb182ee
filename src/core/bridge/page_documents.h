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

// `json` as the page is given it: every character beyond ASCII written as a \u escape when that
// takes fewer bytes than holding the text as UTF-16, else unchanged. The page's engine holds a
// string with even one character beyond Latin-1 (a curly quote, an Arabic word) at two bytes a
// character, and so every text it parses out of it; ASCII it holds at one. Characters beyond
// ASCII stand only inside JSON strings, where the escape means the same character.
Bytes pageText(std::string_view json);

}  // namespace quillmar
