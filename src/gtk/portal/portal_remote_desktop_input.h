// RemoteDesktopInput: paste through the desktop portal's RemoteDesktop keyboard, for Wayland
// sessions whose compositor offers no virtual keyboard (GNOME, KDE Plasma). The portal asks the
// user once; its restore token is kept (owner-only file) so later runs start without asking.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "gtk/portal/portal_client.h"
#include "platform/input.h"

namespace quillmar::gtk {

class RemoteDesktopInput : public InputSynth {
 public:
  // Null without a session bus or when the session's portal offers no RemoteDesktop keyboard.
  // `tokenFile` keeps the restore token between runs; `beforePaste` runs before each chord.
  static std::unique_ptr<RemoteDesktopInput> create(std::filesystem::path tokenFile,
                                                    std::function<void()> beforePaste);

  // The portal asks the user itself, on the first paste; nothing to ask beforehand.
  bool isTrusted() override { return true; }
  bool isTrustedPrompting() override { return true; }
  void openPermissionSettings() override {}
  // Shift+Insert through the portal's session, started first if it is not yet.
  void postPasteKeystroke() override;
  bool postsKeystrokes() override { return true; }

  // The default place of the restore token: $XDG_CONFIG_HOME/Quillmar/remote-desktop-token.
  static std::filesystem::path standardTokenFile();
  // Whether the portal's session is up (tests).
  bool sessionStarted() const { return state_ == State::Started; }

 private:
  enum class State { Idle, Starting, Started, Refused };

  RemoteDesktopInput(std::unique_ptr<PortalClient> portal, std::filesystem::path tokenFile,
                     std::function<void()> beforePaste);
  void start();
  void selectDevices();
  void startSession();
  void started(GVariant* results);
  void refused(const char* step);
  void sendChord();

  std::unique_ptr<PortalClient> portal_;
  std::filesystem::path tokenFile_;
  std::function<void()> beforePaste_;
  State state_ = State::Idle;
  std::string session_;
  bool chordWaiting_ = false;
};

}  // namespace quillmar::gtk
