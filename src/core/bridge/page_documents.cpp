#include "core/bridge/page_documents.h"

#include <utility>

namespace quillmar {

void PageDocuments::place(Json& init, const std::string& name, std::string text, Held& held) {
  if (text.size() <= kLargestInline) {
    init[name] = std::move(text);
    return;
  }
  init["documents"][name] = "quillmar://doc/" + name;
  held.insert_or_assign(name, Bytes(text.begin(), text.end()));
}

void PageDocuments::hold(Held documents) { held_ = std::move(documents); }

std::optional<Bytes> PageDocuments::take(std::string_view name) {
  const auto found = held_.find(name);
  if (found == held_.end()) return std::nullopt;
  Bytes text = std::move(found->second);
  held_.erase(found);
  return text;
}

void PageDocuments::drop() { held_.clear(); }

}  // namespace quillmar
