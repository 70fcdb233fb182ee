// RemoteDesktopInput: paste through the desktop portal's RemoteDesktop keyboard, for Wayland
// sessions whose compositor offers no virtual keyboard (GNOME, KDE Plasma). The portal asks the
// user on the first paste; the session then stays open while the program runs (GNOME shows its
// "being controlled" indicator meanwhile). Where the portal offers a restore token (version 2),
// it is kept (owner-only file) so later runs start without asking.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "gtk/gobject_ptr.h"
#include "gtk/portal/portal_client.h"
#include "platform/input.h"

namespace quillmar::gtk {

class RemoteDesktopInput : public InputSynth {
 public:
  // Who is in front (an application's name and process), where the session can tell.
  using Frontmost = std::function<std::optional<std::string>()>;

  // Null without a session bus or when the session's portal offers no RemoteDesktop keyboard.
  // `tokenFile` keeps the restore token between runs; `beforePaste` runs before each chord;
  // `frontmost` tells when focus is back in the target after the portal's dialog.
  static std::unique_ptr<RemoteDesktopInput> create(std::filesystem::path tokenFile,
                                                    std::function<void()> beforePaste,
                                                    Frontmost frontmost);
  ~RemoteDesktopInput() override;
  RemoteDesktopInput(const RemoteDesktopInput&) = delete;
  RemoteDesktopInput& operator=(const RemoteDesktopInput&) = delete;

  // The portal asks the user itself, on the first paste; once refused, not again this run
  // unless the user asks for it (requestPermission).
  bool isTrusted() override { return state_ != State::Refused; }
  void requestPermission() override;
  // Shift+Insert through the portal's session, started first if it is not yet.
  void postPasteKeystroke() override;
  bool postsKeystrokes() override { return true; }
  void setPasteLostHandler(PasteLostHandler handler) override { lost_ = std::move(handler); }

  // The default place of the restore token: $XDG_CONFIG_HOME/Quillmar/remote-desktop-token.
  static std::filesystem::path standardTokenFile();
  // Whether the portal's session is up (tests).
  bool sessionStarted() const { return state_ == State::Started; }

 private:
  enum class State { Idle, Starting, Started, Refused };

  RemoteDesktopInput(std::unique_ptr<PortalClient> portal, std::filesystem::path tokenFile,
                     std::function<void()> beforePaste, Frontmost frontmost);
  bool persists() const { return version_ >= 2; }
  void start();
  void selectDevices();
  void startSession();
  void started(GVariant* results);
  void refused(const char* step);
  void closed();
  void sendWaitingChord();
  void sendChord();
  void sendKeys(std::span<const std::pair<gint32, guint32>> keys, const std::string& session);

  std::unique_ptr<PortalClient> portal_;
  std::filesystem::path tokenFile_;
  std::function<void()> beforePaste_;
  Frontmost frontmost_;
  PasteLostHandler lost_;
  guint32 version_ = 1;
  State state_ = State::Idle;
  std::string session_;
  bool chordWaiting_ = false;
  std::optional<std::string> target_;  // what was in front when the waiting chord was asked for
  int focusChecks_ = 0;
  GSourceId focusWait_;
};

}  // namespace quillmar::gtk
