/*
 * Holds bytes per type, either ready or as a maker that find() runs on first demand, and lists
 * each type once, in the order first offered.
 */
#include "gtk/clipboard_contents.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace quillmar::gtk {
namespace {

void offer(std::vector<std::string>& types, const std::string& type) {
  if (std::ranges::find(types, type) == types.end()) types.push_back(type);
}

}  // namespace

void ClipboardContents::put(const std::string& type, Bytes bytes) {
  offer(types, type);
  data[type] = std::make_shared<const Bytes>(std::move(bytes));
}

void ClipboardContents::promise(const std::string& type, DataMaker make) {
  offer(types, type);
  promised[type] = std::move(make);
}

SharedBytes ClipboardContents::find(const std::string& type) {
  // The promise leaves the map before its maker runs, so a maker that yields nothing is not asked
  // again.
  if (auto promise = promised.extract(type)) {
    if (auto made = promise.mapped()())
      data[type] = std::make_shared<const Bytes>(std::move(*made));
  }
  auto found = data.find(type);
  return found == data.end() ? nullptr : found->second;
}

}  // namespace quillmar::gtk
