// Building the App: its subsystems wired to each other, and the orderly end of its background work.
#include "core/app/app.h"

#include "core/bridge/values.h"

namespace quillmar {

App::App(Platform& p)
    : platform(p),
      paths(Paths::forProcess(p.application())),
      hotKeys(p.hotKeys(), p.loop()),
      channel([this](const std::string& message) { log(message); },
              [this] {
                saveParts.drop();  // a document the page did not finish is no save
                pageDocuments.drop();
              }),
      renditions(paths.images(), p.codec(), p.loop()),
      watcher(p.clipboard(), p.workspace(), p.loop(), settings,
              [this](Json clip, std::optional<ClipboardPicture> picture) {
                recordCopy(std::move(clip), std::move(picture));
              }),
      panel(p, channel, settings, {paths, pageDocuments, renditions},
            {.log = [this](const std::string& message) { log(message); },
             .pageMessage = [this](std::string json) { scriptMessage(std::move(json)); },
             .showing = [this] { watcher.lookAgain(); },
             .staysUp = [this] { return busy || observer->leftAlone().panel; },
             .trayButton = [this] { return status ? status->buttonFrame() : std::nullopt; }}),
      work(p.loop()),
      clipboardWrites(p.loop()),
      screenshots(p, channel, work, settings,
                  {.leftAlone = [this] { return observer->leftAlone().desktop; },
                   .storeImage = [this](const Bytes& data,
                                        ImageFormat format) { return saveImage(data, format); }}),
      recognition(p, channel, paths, [this](const std::string& message) { log(message); }),
      stateWriter(
          p.loop(), [this](const std::string& text) { return paths.writeState(text); },
          [this](std::error_code outcome) { stateWritten(outcome); }),
      intake(p.loop(), [this](const Json& command) { dispatch(command); }) {}

App::~App() { finishWork(); }

void App::finishWork() {
  // Saves the page posted before the end are written; other late commands have nothing left to
  // act on.
  for (const Json& command : intake.finish()) {
    const auto name = stringAt(command, "cmd");
    if (name == "save" || name == "savePart") dispatch(command);
  }
  work.stop();
  renditions.stop();
  clipboardWrites.stop();
  recognition.finish();
  stateWriter.finish();
}

}  // namespace quillmar
