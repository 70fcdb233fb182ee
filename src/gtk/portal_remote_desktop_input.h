// RemoteDesktopInput: paste through the desktop portal's RemoteDesktop keyboard, for Wayland
// sessions whose compositor offers no virtual keyboard (GNOME, KDE Plasma). The portal asks the
// user once; its restore token is kept (owner-only file) so later runs start without asking.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "gtk/gobject_ptr.h"
#include "platform/input.h"

namespace quillmar::gtk {

class RemoteDesktopInput : public InputSynth {
 public:
  // Null without a session bus or when the session's portal offers no RemoteDesktop keyboard.
  // `tokenFile` keeps the restore token between runs; `beforePaste` runs before each chord.
  static std::unique_ptr<RemoteDesktopInput> create(std::filesystem::path tokenFile,
                                                    std::function<void()> beforePaste);
  ~RemoteDesktopInput() override;
  RemoteDesktopInput(const RemoteDesktopInput&) = delete;
  RemoteDesktopInput& operator=(const RemoteDesktopInput&) = delete;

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
  using Results = std::function<void(GVariant* results)>;
  struct Pending;

  RemoteDesktopInput(GDBusConnection* bus, std::filesystem::path tokenFile,
                     std::function<void()> beforePaste);
  void start();
  void selectDevices();
  void startSession();
  void started(GVariant* results);
  void refused(const char* step);
  void sendChord();
  // Calls a portal method that answers through a Request object's Response signal.
  void request(const char* method, GVariant* parameters, const std::string& token,
               Results onSuccess);
  static void responded(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer pending);
  static void called(GObject* bus, GAsyncResult* result, gpointer pending);
  void forget(Pending& pending);
  std::string nextToken();

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  std::filesystem::path tokenFile_;
  std::function<void()> beforePaste_;
  State state_ = State::Idle;
  std::string session_;
  bool chordWaiting_ = false;
  unsigned tokens_ = 0;
  std::set<guint> subscriptions_;
};

}  // namespace quillmar::gtk
