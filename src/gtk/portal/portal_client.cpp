// PortalClient over GDBus. A request's Response is subscribed to before the call, at the path the
// portal documents (request/<sender>/<token>), so a quick answer is never missed.
#include "gtk/portal/portal_client.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

// Calls a desktop portal over the shared session bus and turns its replies and signals into
// callbacks. connect() probes the interface before handing out a client. request() subscribes to
// the answer and then makes the call, after which either called() reports an error or responded()
// delivers the answer, and forget() ends the subscription. The plain calls and signal handlers own
// their callbacks through GLib's user data. The destructor cancels what is under way and drops the
// subscriptions, so nothing reaches a client that is gone.
constexpr int kPropertyTimeoutMs = 2000;

// The part of a Request object's path that names the caller.
std::string senderPart(GDBusConnection* bus) {
  std::string name = g_dbus_connection_get_unique_name(bus);
  // The unique name ":1.42" becomes "1_42", the form it takes inside an object path.
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  std::ranges::replace(name, '.', '_');
  return name;
}

}  // namespace

// State of one request() until its answer. The signal subscription owns it; the method call holds
// only a plain pointer, which called() follows solely after a genuine failure.
struct PortalClient::Pending {
  PortalClient* client;
  Results onSuccess;
  Failure onFailure;
  guint subscription = 0;
};

std::unique_ptr<PortalClient> PortalClient::connect(const char* interface) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  std::unique_ptr<PortalClient> client(new PortalClient(bus, interface));
  // Reading "version" doubles as the test that the portal offers this interface. It blocks for up
  // to kPropertyTimeoutMs.
  if (!client->property("version")) return nullptr;
  return client;
}

PortalClient::PortalClient(GDBusConnection* bus, const char* interface)
    : bus_(bus), cancellable_(g_cancellable_new()), interface_(interface) {}

PortalClient::~PortalClient() {
  // Callbacks of cancelled calls still run later from the main loop, when this object no longer
  // exists. They recognize the cancellation and touch neither the client nor its requests.
  g_cancellable_cancel(cancellable_.get());
  unwatchSession();
  // A session's Close may still wait in the queue, and the connection closes with its last
  // reference.
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
  // Unsubscribes directly rather than through forget(), which would erase from the set while this
  // loop walks it.
  for (guint subscription : subscriptions_)
    g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
}

GVariantPtr PortalClient::property(const char* name) {
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus_.get(), kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface_.c_str(), name), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kPropertyTimeoutMs, nullptr, nullptr));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // The reply wraps the value in a variant; unpacking yields a new reference, so the value
  // outlives `reply`.
  g_variant_get(reply.get(), "(v)", &value);
  return GVariantPtr(value);
}

std::string PortalClient::token() {
  static std::atomic<unsigned> tokens = 0;
  // The first token is "quillmar1". The counter is atomic, so two threads cannot draw the same
  // number.
  return "quillmar" + std::to_string(++tokens);
}

void PortalClient::request(const char* method, GVariant* parameters, const std::string& handleToken,
                           Results onSuccess, Failure onFailure) {
  // For sender "1_42" and token "quillmar7" the path ends in "/request/1_42/quillmar7". If
  // `parameters` carried a different token, the Response would come from another path and neither
  // callback would hear of it.
  const std::string path =
      std::string(kPortalPath) + "/request/" + senderPart(bus_.get()) + "/" + handleToken;
  auto* pending = new Pending{this, std::move(onSuccess), std::move(onFailure)};
  // GLib frees `pending` once the subscription is gone (after the callback that ends it).
  pending->subscription = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, responded, pending,
      [](gpointer pending) { delete static_cast<Pending*>(pending); });
  // The id is kept twice: in `pending` for forget(), and in the set for the destructor.
  subscriptions_.insert(pending->subscription);
  // The default timeout (-1) covers only the method's return of the Request's path. The user may
  // take longer over the answer, because the wait for the signal has no limit.
  g_dbus_connection_call(bus_.get(), kPortalName, kPortalPath, interface_.c_str(), method,
                         parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_.get(), called, pending);
}

void PortalClient::call(const char* path, const char* interface, const char* method,
                        GVariant* parameters, Failure onFailure, std::function<void()> onReply) {
  if (!onFailure && !onReply) {
    // Without a callback GDBus asks for no reply, so a failure of such a call is not logged
    // either.
    g_dbus_connection_call(bus_.get(), kPortalName, path, interface, method, parameters, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), nullptr, nullptr);
    return;
  }
  struct Outcome {
    Failure onFailure;
    std::function<void()> onReply;
  };
  // Outcome holds the two callbacks and no pointer to the client, so it can be freed here even
  // after the client is gone. At most one of the callbacks runs, and neither does after a
  // cancellation.
  g_dbus_connection_call(
      bus_.get(), kPortalName, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
      -1, cancellable_.get(),
      [](GObject* bus, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Outcome> outcome(static_cast<Outcome*>(data));
        GError* error = nullptr;
        if (GVariantPtr(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error))) {
          if (outcome->onReply) runGuarded(outcome->onReply, "a portal reply");
          return;
        }
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (!cancelled) g_warning("a portal call failed: %s", error->message);
        g_error_free(error);
        if (!cancelled && outcome->onFailure)
          runGuarded(outcome->onFailure, "a failed portal call");
      },
      new Outcome{std::move(onFailure), std::move(onReply)});
}

// The old watch goes first, so there is at most one. Its id stays out of subscriptions_ because it
// is replaced on its own; GLib deletes the handler after unsubscribing.
void PortalClient::watchSession(const std::string& session, std::function<void()> handler) {
  unwatchSession();
  using Handler = std::function<void()>;
  sessionWatch_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, "org.freedesktop.portal.Session", "Closed", session.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer handler) {
        runGuarded(*static_cast<Handler*>(handler), "a closed portal session");
      },
      new Handler(std::move(handler)),
      [](gpointer handler) { delete static_cast<Handler*>(handler); });
}

void PortalClient::unwatchSession() {
  // Zero stands for no watch, and the exchange resets the id, so a second call does nothing.
  if (sessionWatch_)
    g_dbus_connection_signal_unsubscribe(bus_.get(), std::exchange(sessionWatch_, 0));
}

void PortalClient::closeSession(const std::string& session) {
  if (session.empty()) return;
  // No cancellable is passed, unlike in call(): the destructor's cancel would otherwise drop a
  // Close sent just before it.
  g_dbus_connection_call(bus_.get(), kPortalName, session.c_str(), "org.freedesktop.portal.Session",
                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
}

void PortalClient::subscribe(const char* member,
                             std::function<void(GVariant* parameters)> handler) {
  using Handler = std::function<void(GVariant*)>;
  // These subscriptions last as long as the client. The handler only borrows `parameters` and must
  // take its own reference to keep them.
  subscriptions_.insert(g_dbus_connection_signal_subscribe(
      bus_.get(), kPortalName, interface_.c_str(), member, kPortalPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer handler) {
        runGuarded([&] { (*static_cast<Handler*>(handler))(parameters); }, "a portal signal");
      },
      new Handler(std::move(handler)),
      [](gpointer handler) { delete static_cast<Handler*>(handler); }));
}

// Ends a request. GLib may free `pending` once it is unsubscribed, so the id is taken out of the
// set first and callers must not use `pending` afterwards.
void PortalClient::forget(Pending& pending) {
  subscriptions_.erase(pending.subscription);
  g_dbus_connection_signal_unsubscribe(bus_.get(), pending.subscription);
}

void PortalClient::called(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  // `data` is left alone on success: the Response may have arrived before this reply and `pending`
  // may already be freed.
  if (GVariantPtr(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error)))
    return;  // the answer comes as the Response signal
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (!cancelled) g_warning("a portal call failed: %s", error->message);
  g_error_free(error);
  if (cancelled) return;  // the client is gone, and its subscriptions with it
  auto* pending = static_cast<Pending*>(data);
  runGuarded(pending->onFailure, "a failed portal call");
  pending->client->forget(*pending);
}

void PortalClient::responded(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  // Unpacking gave a new reference, released when this function returns; onSuccess has to take its
  // own to keep the results.
  const GVariantPtr owned(results);
  runGuarded(
      [&] {
        // Only 0 is a success; every other code, such as the user's cancel, goes to onFailure.
        if (response == 0)
          pending->onSuccess(results);
        else
          pending->onFailure();
      },
      "a portal answer");
  pending->client->forget(*pending);
}

}  // namespace quillmar::gtk
