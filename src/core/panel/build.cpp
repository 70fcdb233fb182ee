// Building the panel and its web view, with the size the user last gave the panel.
#include <algorithm>

#include "core/app/app.h"
#include "core/panel/scheme_handler.h"

namespace quillmar {

namespace {

// Moves the panel by the page's top bar: a main-button press there, away from the controls.
constexpr const char* kDragScript =
    "document.addEventListener('mousedown', e => { if (e.button === 0 && e.target.closest && "
    "e.target.closest('.top') && !e.target.closest('button,input,select,label,a,.search')) "
    "window.webkit.messageHandlers.qm.postMessage({cmd:'dragWindow'}); }, true);";

// A stored length if it is positive, else the fallback; then at least `smallest`.
double storedLength(Defaults& defaults, const char* key, double fallback, double smallest) {
  const double stored = defaults.number(key).value_or(0);
  return std::max(stored > 0 ? stored : fallback, smallest);
}

}  // namespace

void App::buildPanel() {
  Defaults& defaults = platform.defaults();
  const PanelConfig panelConfig{
      .contentSize = {storedLength(defaults, "winW", 940, 560),
                      storedLength(defaults, "winH", 640, 420)},
      .minSize = {360, 360},
      .title = "Quillmar",
      .titleVisible = false,
      .titlebarTransparent = true,
      .floating = true,
      .level = 3,
      .hidesOnDeactivate = false,
      .releasedWhenClosed = false,
      .onAllWorkspaces = true,
      .fullScreenAuxiliary = true,
      .titleButtonsHidden = true,
      .movableByBackground = false,
      .cornerRadius = 12,
  };
  const WebViewConfig webConfig{
      .scheme = "quillmar",
      .schemeHandler = SchemeHandler(paths, pageDocuments, renditions),
      .messageHandlerName = "qm",
      .userScript = kDragScript,
      .inspectable = platform.application().environment("QUILLMAR_INSPECT") == "1",
      .drawsBackground = false,
  };
  panel = platform.createPanel(panelConfig, webConfig, *this, *this);
  web = &panel->webView();
  channel.attach(*web);
  loadPage();
}

}  // namespace quillmar
