// PortalClient: calls to the XDG desktop portal on the session bus. A portal method that needs
// the user's say answers later, through the Response signal of a Request object; request() hides
// that, and every call is abandoned when the client goes away.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "gtk/gobject_ptr.h"

namespace quillmar::gtk {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

class PortalClient {
 public:
  using Results = std::function<void(GVariant* results)>;
  using Failure = std::function<void()>;

  // Null without a session bus or when the portal does not implement `interface`.
  static std::unique_ptr<PortalClient> connect(const char* interface);
  ~PortalClient();
  PortalClient(const PortalClient&) = delete;
  PortalClient& operator=(const PortalClient&) = delete;

  // A property of the interface; null when it cannot be read.
  GVariantPtr property(const char* name);
  // A new token for "handle_token" or "session_handle_token", unique in the process: the
  // portal refuses a token the bus connection (shared by every client) used before, and may
  // close the session that holds it.
  static std::string token();
  // Calls `method` whose options carry "handle_token" = `handleToken`; `onSuccess` gets the
  // results of a response of 0, `onFailure` runs on a refusal, a cancel or an error.
  void request(const char* method, GVariant* parameters, const std::string& handleToken,
               Results onSuccess, Failure onFailure);
  // A call whose reply says nothing the program needs; `onFailure`, if any, runs when it fails,
  // `onReply`, if any, once it has been answered.
  void call(const char* path, const char* interface, const char* method, GVariant* parameters,
            Failure onFailure = nullptr, std::function<void()> onReply = nullptr);
  // Runs `handler` for each `member` signal of the interface.
  void subscribe(const char* member, std::function<void(GVariant* parameters)> handler);
  // Runs `handler` once when the portal closes the session at `session` (the user revoked it,
  // the desktop ended it). Replaces the watch of the previous session.
  void watchSession(const std::string& session, std::function<void()> handler);
  // Closes the session at `session`; sent even while the client goes away.
  void closeSession(const std::string& session);

 private:
  struct Pending;

  PortalClient(GDBusConnection* bus, const char* interface);
  void forget(Pending& pending);
  void unwatchSession();
  static void called(GObject* bus, GAsyncResult* result, gpointer pending);
  static void responded(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer pending);

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  std::string interface_;
  std::set<guint> subscriptions_;
  guint sessionWatch_ = 0;
};

}  // namespace quillmar::gtk
