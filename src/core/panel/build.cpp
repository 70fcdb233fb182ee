// Building the panel and its web view, with the size the user last gave the panel.
#include <algorithm>
#include <utility>

#include "core/panel/panel_host.h"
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

PanelHost::PanelHost(Platform& platform, PageChannel& channel, const Json& settings, Served served,
                     Links links)
    : platform_(platform),
      channel_(channel),
      settings_(settings),
      served_(served),
      links_(std::move(links)) {}

void PanelHost::build() {
  Defaults& defaults = platform_.defaults();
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
      .schemeHandler = SchemeHandler(served_.paths, served_.documents, served_.renditions),
      .messageHandlerName = "qm",
      .userScript = kDragScript,
      .inspectable = platform_.application().environment("QUILLMAR_INSPECT") == "1",
      .drawsBackground = false,
  };
  window_ = platform_.createPanel(panelConfig, webConfig, *this, *this);
  channel_.attach(window_->webView());
  loadPage();
}

void PanelHost::scriptMessage(std::string json) { links_.pageMessage(std::move(json)); }

}  // namespace quillmar
