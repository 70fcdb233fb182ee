// Saving the page's state document: a failed save keeps the previous document, and the log and
// the page hear of it once for each cause, so a full disk cannot lose the history in silence; the
// page hears too when saving works again.
#include <string>
#include <utility>

#include "core/app/app.h"

namespace quillmar {

namespace {

Json saveFailedMessage(const std::error_code& error) {
  return {{"type", "saveFailed"}, {"error", error.message()}};
}

}  // namespace

void App::saveState(std::string text) { stateWriter.save(std::move(text)); }

void App::stateWritten(std::error_code error) {
  if (!error) {
    // The page's notice of the failure can go; the next failure is news again.
    if (saveFailure) emit({{"type", "saved"}});
    saveFailure.reset();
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
