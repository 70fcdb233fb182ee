// The web view inside the panel: the page's engine. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace quillmar {

// One request of the private URL scheme. `path` is the URL's path as the platform decoded it
// once (without query and fragment; begins with "/" when not empty).
struct SchemeRequest {
  std::string url;
  std::optional<std::string> host;
  std::string path;
};

struct SchemeResponse;
// Gives a request the answer that was put off: called once, on the main thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

// Either a whole file (status 200 with exactly `headers`) or a failure with `errorCode`; or, when
// `later` is set, neither yet: the web view keeps the request open and calls `later` once, at
// once, with the responder that answers it when the work it needs is done.
struct SchemeResponse {
  bool ok = false;
  int errorCode = -1100;  // "file does not exist"
  std::vector<std::pair<std::string, std::string>> headers;
  Bytes body;
  std::function<void(SchemeResponder)> later;
};

using SchemeHandlerFn = std::function<SchemeResponse(const SchemeRequest&)>;

struct NavigationAction {
  std::optional<std::string> url;
  std::optional<std::string> scheme;
};

// What the web view tells its owner. Called on the main thread.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // A postMessage of the page to the registered handler, as JSON text: parsing it is left to
  // the owner, who can do so off the main loop when it is large.
  virtual void scriptMessage(std::string json) = 0;
  // true allows the navigation, false cancels it.
  virtual bool allowNavigation(const NavigationAction& action) = 0;
  // A provisional or committed navigation failed; `description` is human-readable.
  virtual void navigationFailed(const std::string& description) = 0;
  virtual void contentProcessTerminated() = 0;
};

// Everything fixed when the web view is created.
struct WebViewConfig {
  std::string scheme;  // private scheme served by `schemeHandler`
  SchemeHandlerFn schemeHandler;
  std::string messageHandlerName;  // window.webkit.messageHandlers.<name>
  std::string userScript;          // injected at document end, main frame only
  bool inspectable = false;
  bool drawsBackground = false;
};

enum class EditingAction { SelectAll, Undo, Redo, Cut, Copy, Paste };

class WebView {
 public:
  using Completion = std::function<void(std::optional<Json> value)>;  // none on script error

  virtual ~WebView() = default;

  // Starts a new navigation replacing the current page.
  virtual void load(const std::string& url, double timeoutSeconds) = 0;
  // Scripts run in the page in the order they were handed over; results are discarded.
  virtual void evaluate(const std::string& script) = 0;
  // As above; `done` runs once on the main thread after the script has run or failed.
  virtual void evaluate(const std::string& script, Completion done) = 0;
  // Sends an editing command to the focused element; true when it was handled.
  virtual bool performEditing(EditingAction action) = 0;
  // Converts a position in the panel's window coordinates into the web view's coordinates.
  virtual Point convertFromWindow(Point windowPoint) = 0;
  // Starts dragging the file at `path` out of the web view, showing its picture in `frame`
  // (web view coordinates); the drop target may only copy.
  virtual void beginFileDrag(const std::string& path, Rect frame) = 0;
};

}  // namespace quillmar
