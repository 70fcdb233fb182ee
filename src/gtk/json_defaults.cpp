// JsonDefaults: reads the file once, writes a temporary file beside it and renames it over the
// old one, so a crash leaves either the old or the new numbers, never a partial file.
#include "gtk/json_defaults.h"

#include <glib.h>

#include <fstream>
#include <iterator>

#include "core/storage/files.h"
#include "platform/types.h"

namespace quillmar::gtk {

namespace fs = std::filesystem;

namespace {

std::map<std::string, double> readNumbers(const fs::path& file) {
  std::map<std::string, double> values;
  std::ifstream in(file, std::ios::binary);
  if (!in) return values;
  Json document = Json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
  if (!document.is_object()) return values;
  for (const auto& [key, value] : document.items())
    if (value.is_number()) values[key] = value.get<double>();
  return values;
}

}  // namespace

fs::path JsonDefaults::standardFile() {
  return fs::path(g_get_user_config_dir()) / "Quillmar" / "defaults.json";
}

JsonDefaults::JsonDefaults(fs::path file) : file_(std::move(file)), values_(readNumbers(file_)) {}

std::optional<double> JsonDefaults::number(const std::string& key) {
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void JsonDefaults::setNumber(const std::string& key, double value) {
  values_[key] = value;
  save();
}

void JsonDefaults::setNumbers(const std::map<std::string, double>& values) {
  for (const auto& [key, value] : values) values_[key] = value;
  save();
}

void JsonDefaults::remove(const std::string& key) {
  if (values_.erase(key) > 0) save();
}

void JsonDefaults::save() const {
  Json document = Json::object();
  for (const auto& [key, value] : values_) document[key] = value;
  std::string text = document.dump(2) + "\n";

  std::error_code error;
  fs::create_directories(file_.parent_path(), error);
  if (!writeFileAtomically(file_, text)) g_warning("cannot write %s", file_.c_str());
}

}  // namespace quillmar::gtk
