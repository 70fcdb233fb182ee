/*
 * Reads a list of service=name pairs into a map once, and choose() takes a service's pair out of
 * it when that service is set up. Whatever is still in the map was never asked about, so
 * reportUnknownServices() tells the truth only after the last choose().
 */
#include "gtk/backend_choice.h"

#include <glib.h>

#include <algorithm>
#include <sstream>

namespace quillmar::gtk {

namespace {

std::string namesOf(const std::vector<BackendCandidate>& candidates) {
  std::string names;
  for (const auto& candidate : candidates) names += (names.empty() ? "" : ", ") + candidate.name;
  return names;
}

}  // namespace

BackendChoice::BackendChoice(const char* overrides) {
  std::istringstream pairs(overrides ? overrides : "");
  std::string pair;
  while (std::getline(pairs, pair, ',')) {
    const auto equals = pair.find('=');
    // "clipboard" and "clipboard=" are warned about and skipped, while the empty piece in
    // "a=b,,c=d" is skipped silently. When a service is named twice, the later pair wins.
    if (equals == std::string::npos || equals == 0 || equals + 1 == pair.size()) {
      if (!pair.empty()) g_warning("QUILLMAR_BACKENDS: \"%s\" is not service=name", pair.c_str());
      continue;
    }
    forced_[pair.substr(0, equals)] = pair.substr(equals + 1);
  }
}

std::string BackendChoice::choose(const std::string& service,
                                  const std::vector<BackendCandidate>& candidates) {
  const BackendCandidate* tried = nullptr;
  // Extracting uses the override up: a second call for the same service follows the table alone.
  if (const auto forced = forced_.extract(service)) {
    const auto named = std::ranges::find(candidates, forced.mapped(), &BackendCandidate::name);
    if (named == candidates.end()) {
      g_warning("QUILLMAR_BACKENDS: %s has no candidate \"%s\" (it has %s)", service.c_str(),
                forced.mapped().c_str(), namesOf(candidates).c_str());
    } else if (named->install()) {
      g_message("%s: %s, as QUILLMAR_BACKENDS asks", service.c_str(), named->name.c_str());
      return named->name;
    } else {
      tried = &*named;
      g_warning("QUILLMAR_BACKENDS: this desktop does not offer %s=%s; choosing as usual",
                service.c_str(), named->name.c_str());
    }
  }
  for (const auto& candidate : candidates) {
    // Compared by address, so a named candidate whose install() has just failed is not run again.
    if (!candidate.automatic || &candidate == tried) continue;
    if (candidate.install()) return candidate.name;
    g_message("%s: %s is not offered here", service.c_str(), candidate.name.c_str());
  }
  return "";
}

void BackendChoice::reportUnknownServices() const {
  for (const auto& [service, name] : forced_) {
    g_warning("QUILLMAR_BACKENDS: there is no service \"%s\"", service.c_str());
  }
}

}  // namespace quillmar::gtk
