// Writing into the data folder: a failed save keeps the previous document, and the log and the
// page hear of it once for each cause, so a full disk cannot lose the history in silence; failed
// picture stores and log lines are reported once per cause too; the page hears when saving works
// again.
#include <string>
#include <utility>

#include "core/app/app.h"

namespace quillmar {

namespace {

Json saveFailedMessage(const std::error_code& error) {
  return {{"type", "saveFailed"}, {"error", error.message()}};
}

}  // namespace

void App::readStateAhead() {
  stateReadAhead = std::make_shared<std::optional<StateTexts>>();
  stateWriter.read(
      [ahead = stateReadAhead, paths = paths, now = platform.loop().now()]() -> WorkQueue::Then {
        *ahead = paths.loadState(now);
        return nullptr;
      });
}

void App::saveState(std::vector<std::string> parts) {
  stateReadAhead.reset();  // the document read ahead is no longer the one stored
  stateWriter.save(std::move(parts));
}

bool RepeatedFailure::isNews(std::error_code outcome) {
  if (!outcome) {
    cause_.reset();
    return false;
  }
  if (cause_ == outcome) return false;
  cause_ = outcome;
  return true;
}

void App::stateWritten(std::error_code error) {
  // The page's notice of the failure can go once a save works again.
  if (!error && saveFailure.cause()) channel.emit({{"type", "saved"}});
  if (!saveFailure.isNews(error)) return;
  log("state not saved: " + error.message());
  channel.emit(saveFailedMessage(error));
}

void App::tellPageOfSaveFailure() {
  if (saveFailure.cause()) channel.emit(saveFailedMessage(*saveFailure.cause()));
}

void App::pictureWritten(std::error_code outcome) {
  if (pictureFailure.isNews(outcome)) log("picture not stored: " + outcome.message());
}

void App::log(const std::string& message) {
  const std::error_code outcome = paths.appendLog(message, platform.loop().now());
  if (logFailure.isNews(outcome)) {
    platform.systemLog().line("Quillmar: " + paths.log().string() +
                              " not written: " + outcome.message());
  }
}

}  // namespace quillmar
