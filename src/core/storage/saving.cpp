// Saving the page's state document: a failed save keeps the previous document, and the log and
// the page hear of it once for each cause, so a full disk cannot lose the history in silence.
#include <string>

#include "core/app/app.h"

namespace quillmar {

namespace {

Json saveFailedMessage(const std::error_code& error) {
  return {{"type", "saveFailed"}, {"error", error.message()}};
}

}  // namespace

void App::saveState(const std::string& text) {
  const std::error_code error = paths.writeState(text);
  if (!error) {
    saveFailure.reset();  // the next failure is news again
    return;
  }
  if (saveFailure == error) return;  // already reported
  saveFailure = error;
  paths.appendLog("state not saved: " + error.message(), platform.loop().now());
  emit(saveFailedMessage(error));
}

void App::tellPageOfSaveFailure() {
  if (saveFailure) emit(saveFailedMessage(*saveFailure));
}

}  // namespace quillmar
