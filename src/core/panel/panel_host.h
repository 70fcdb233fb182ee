// The panel host: the panel window and the page's web view in it. It builds them, loads the page
// and loads it again after a failure or the end of the web process (within a budget and behind a
// growing pause), keeps navigation inside the private scheme, shows, hides and places the panel,
// stores the size the user gives it, and refreshes the page's relative times while it is shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/lifeline.h"
#include "core/bridge/channel.h"
#include "core/bridge/page_documents.h"
#include "core/panel/renditions.h"
#include "core/storage/paths.h"
#include "platform/platform.h"

namespace quillmar {

class PanelHost : public PanelDelegate, public WebViewDelegate {
 public:
  // What the host asks of the rest of the program, called on the main thread.
  struct Links {
    std::function<void(const std::string&)> log;
    std::function<void(std::string json)> pageMessage;  // a message the page posted
    std::function<void()> showing;                      // the panel is about to be shown
    std::function<bool()> staysUp;  // the panel stays up even when it loses the focus
    std::function<std::optional<Rect>()> trayButton;  // where the tray item is, when known
  };
  // What the page is served from, handed to the web view's scheme handler when it is built.
  struct Served {
    const Paths& paths;
    PageDocuments& documents;
    Renditions& renditions;
  };

  // `settings` is the page's settings record, read when the panel is placed ("position") and when
  // it loses the focus ("hideOnBlur"). Nothing is built until build().
  PanelHost(Platform& platform, PageChannel& channel, const Json& settings, Served served,
            Links links);
  PanelHost(const PanelHost&) = delete;
  PanelHost& operator=(const PanelHost&) = delete;

  // Builds the window with the size the user last gave it, hands its web view to the channel and
  // loads the page.
  void build();
  void loadPage();

  void show(const std::string& reason, const std::optional<std::string>& view = std::nullopt);
  // Hides a panel in front with the focus, else shows it.
  void toggle(const std::string& reason);
  // Hides the panel and gives the focus back to the application used before.
  void hide();
  // Puts the panel on the screen under the pointer, shrunk to fit it.
  void place();

  // The window and its web view once built, none before.
  PanelWindow* window() { return window_.get(); }
  WebView* webView() { return window_ ? &window_->webView() : nullptr; }
  // Loads started, or ended by a crash: work for an older load stands down.
  int pageLoads() const { return pageLoads_; }
  // Reloads spent from the budget since the page was last steady.
  int reloads() const { return reloads_; }

  // ---- the web view's events ----
  void scriptMessage(std::string json) override;
  bool allowNavigation(const NavigationAction& action) override;
  void navigationFailed(const std::string& description) override;
  void contentProcessTerminated() override;

  // ---- the window's events ----
  void panelResized() override;
  void panelLostFocus() override;

 private:
  // The pause before reloading after the web process ended: doubled for every further crash.
  static constexpr double kFirstCrashPause = 1;

  void pageFailed(const std::string& description);
  void hideWindow();  // the window only: the focus stays where it is
  void startTicking();
  void stopTicking();

  Platform& platform_;
  PageChannel& channel_;
  const Json& settings_;
  Served served_;
  Links links_;
  int reloads_ = 0;
  int pageLoads_ = 0;
  double crashPause_ = kFirstCrashPause;  // the wait before reloading after the web process ends
  int resizes_ = 0;                 // resize events so far; the size is stored after the last one
  int hides_ = 0;                   // times the panel was hidden; memory is released after the last
  RunLoop::TimerId tickTimer_ = 0;  // runs only while the panel is shown
  Lifeline<PanelHost> lifeline_{*this};  // for the delayed work
  // Last, so that it goes first: the window's own last events still find the host whole.
  std::unique_ptr<PanelWindow> window_;
};

}  // namespace quillmar
