// Recording a copy the watcher found: it reaches the page through the work queue, so clips arrive
// in the order copied, also when a picture before them is still being stored.
#include <utility>

#include "core/app/app.h"

namespace quillmar {

void App::recordCopy(Json clip, std::optional<ClipboardPicture> picture) {
  if (!picture) {
    work.then(weakly([clip = std::move(clip)](App& app) { app.channel.emit(clip); }));
    return;
  }
  // ~App stops the queue and waits for the job, so `this` outlives it.
  work.add([this, picture = std::move(*picture), clip = std::move(clip)]() -> WorkQueue::Then {
    auto image = saveImage(*picture.bytes, picture.format);
    if (!image) return nullptr;
    Json message = clip;
    message["img"] = std::move(*image);
    return weakly([message = std::move(message)](App& app) { app.channel.emit(message); });
  });
}

}  // namespace quillmar
