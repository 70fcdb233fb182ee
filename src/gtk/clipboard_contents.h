// What one clipboard owner offers, as both desktop backends hold it: the types in the order
// offered, the bytes of each (shared, so a large copy is never duplicated to be read or served),
// and the types promised, made only when a reader first asks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace quillmar::gtk {

struct ClipboardContents {
  std::vector<std::string> types;
  std::map<std::string, SharedBytes> data;
  std::map<std::string, DataMaker> promised;  // made into `data` when first asked for

  void put(const std::string& type, Bytes bytes);
  void promise(const std::string& type, DataMaker make);
  // The bytes of `type`, made now if they were promised; null when there are none.
  SharedBytes find(const std::string& type);
};

}  // namespace quillmar::gtk
