// RemoteDesktopInput over GDBus: CreateSession, SelectDevices (keyboard, persistent, with the kept
// restore token), Start, then NotifyKeyboardKeycode for each key. Every step is asynchronous; a
// chord asked for before the session is up is sent once it is.
#include "gtk/portal_remote_desktop_input.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <optional>

#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

// Types Shift+Insert into the focused window through a portal session that is opened by a chain of
// D-Bus requests. Each step goes through request(), which subscribes to the step's Response signal
// and stores a continuation; responded() runs that continuation, which issues the next step, until
// started() marks the session usable. The shared state_ decides whether a paste sends its chord
// now, waits, or does nothing, and chordWaiting_ carries a waiting paste across the chain.
// Callbacks arrive later through the GLib main loop and hold a raw pointer to the input, so the
// destructor cancels the calls and drops the subscriptions.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr guint32 kKeyboard = 1;
constexpr guint32 kPersistUntilRevoked = 2;
constexpr int kPropertyTimeoutMs = 2000;

// Blocks the caller for up to 2000 ms. A failed call and a property of another type both give
// nullopt, which create() treats like a portal without a keyboard.
std::optional<guint32> deviceTypes(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kRemoteDesktop, "AvailableDeviceTypes"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kPropertyTimeoutMs, nullptr, &error);
  if (!reply) {
    g_error_free(error);
    return std::nullopt;
  }
  GVariant* value = nullptr;
  // Unpacking "v" hands out a new reference to the inner value, so value and reply are each
  // released below.
  g_variant_get(reply, "(v)", &value);
  std::optional<guint32> types;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) types = g_variant_get_uint32(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return types;
}

// A missing or unreadable file gives the same empty string as an empty file, and callers take
// empty as "no token kept".
std::string readToken(const std::filesystem::path& file) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &text, &length, nullptr)) return {};
  std::string token(text, length);
  g_free(text);
  return token;
}

// The token lets this program type without asking again: owner-only, written whole or not at all.
void writeToken(const std::filesystem::path& file, const std::string& token) {
  std::error_code ignored;
  // A failure here needs no handling of its own: without the directory the write below fails and
  // logs the reason.
  std::filesystem::create_directories(file.parent_path(), ignored);
  GError* error = nullptr;
  if (!g_file_set_contents_full(file.c_str(), token.data(), static_cast<gssize>(token.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    g_warning("cannot keep the remote desktop token: %s", error->message);
    g_error_free(error);
  }
}

// The part of a Request object's path that names the caller.
std::string senderPart(GDBusConnection* bus) {
  // The portal builds request paths from the unique bus name without its leading colon and with
  // dots as underscores: ":1.42" becomes "1_42".
  std::string name = g_dbus_connection_get_unique_name(bus);
  if (!name.empty() && name.front() == ':') name.erase(0, 1);
  std::ranges::replace(name, '.', '_');
  return name;
}

}  // namespace

// Context of one request, shared by called() and responded(). The signal subscription owns it: the
// destroy callback given in request() deletes it, so no other code may.
struct RemoteDesktopInput::Pending {
  RemoteDesktopInput* input;
  std::string method;
  Results onSuccess;
  guint subscription = 0;
};

// Returns null without a session bus or without the keyboard bit in the device types: a mask of 3
// passes (3 & 1 = 1), a mask of 2 does not. The bus reference is released on failure and otherwise
// handed to the constructor.
std::unique_ptr<RemoteDesktopInput> RemoteDesktopInput::create(std::filesystem::path tokenFile,
                                                               std::function<void()> beforePaste) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return nullptr;
  auto types = deviceTypes(bus);
  if (!types || (*types & kKeyboard) == 0) {
    g_object_unref(bus);
    return nullptr;
  }
  return std::unique_ptr<RemoteDesktopInput>(
      new RemoteDesktopInput(bus, std::move(tokenFile), std::move(beforePaste)));
}

RemoteDesktopInput::RemoteDesktopInput(GDBusConnection* bus, std::filesystem::path tokenFile,
                                       std::function<void()> beforePaste)
    : bus_(bus),
      cancellable_(g_cancellable_new()),
      tokenFile_(std::move(tokenFile)),
      beforePaste_(std::move(beforePaste)) {
  // With a kept token the session starts without a dialog, so it is ready for the first paste.
  if (!readToken(tokenFile_).empty()) start();
}

RemoteDesktopInput::~RemoteDesktopInput() {
  // Cancelled calls still report to called(), which returns on that error before it touches its
  // data; the input may be gone by then.
  g_cancellable_cancel(cancellable_.get());
  for (guint subscription : subscriptions_)
    g_dbus_connection_signal_unsubscribe(bus_.get(), subscription);
}

std::filesystem::path RemoteDesktopInput::standardTokenFile() {
  return std::filesystem::path(g_get_user_config_dir()) / "Quillmar" / "remote-desktop-token";
}

void RemoteDesktopInput::postPasteKeystroke() {
  // Runs on every paste, even one that ends up waiting or is dropped after a refusal.
  if (beforePaste_) beforePaste_();
  if (state_ == State::Started) {
    sendChord();
    return;
  }
  if (state_ == State::Refused) return;  // asked once this run; the clip stays on the clipboard
  // A flag and not a count: several pastes asked for while the session is starting lead to one
  // chord.
  chordWaiting_ = true;
  if (state_ == State::Idle) start();
}

void RemoteDesktopInput::start() {
  // Set before the request goes out, so a paste during the handshake only sets chordWaiting_ and
  // does not open a second session.
  state_ = State::Starting;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The same token must go into the options and to request(), which derives from it the object
  // path where the answer is awaited.
  const std::string token = nextToken();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(nextToken().c_str()));
  request("CreateSession", g_variant_new("(a{sv})", &options), token, [this](GVariant* results) {
    // "&s" borrows the string from results, which responded() releases after this callback;
    // session_ keeps a copy.
    const gchar* handle = nullptr;
    if (!g_variant_lookup(results, "session_handle", "&s", &handle))
      return refused("CreateSession");
    session_ = handle;
    selectDevices();
  });
}

void RemoteDesktopInput::selectDevices() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string token = nextToken();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kKeyboard));
  g_variant_builder_add(&options, "{sv}", "persist_mode",
                        g_variant_new_uint32(kPersistUntilRevoked));
  // Read again for each session, since started() may have replaced the token. Without one the
  // option is left out.
  const std::string kept = readToken(tokenFile_);
  if (!kept.empty())
    g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(kept.c_str()));
  request("SelectDevices", g_variant_new("(oa{sv})", session_.c_str(), &options), token,
          [this](GVariant*) { startSession(); });
}

void RemoteDesktopInput::startSession() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string token = nextToken();
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  // The empty string is the parent window identifier: no window is named as the dialog's parent.
  request("Start", g_variant_new("(osa{sv})", session_.c_str(), "", &options), token,
          [this](GVariant* results) { started(results); });
}

void RemoteDesktopInput::started(GVariant* results) {
  guint32 devices = 0;
  // An answer of success is not enough: the granted devices must include the keyboard, or the
  // session counts as refused.
  if (!g_variant_lookup(results, "devices", "u", &devices) || (devices & kKeyboard) == 0)
    return refused("Start");
  // Each start hands out a new token; the old one is spent.
  const gchar* token = nullptr;
  if (g_variant_lookup(results, "restore_token", "&s", &token)) writeToken(tokenFile_, token);
  state_ = State::Started;
  g_message("paste through the RemoteDesktop portal's keyboard");
  // The flag is cleared as it is read, so the waiting chord is sent once.
  if (std::exchange(chordWaiting_, false)) sendChord();
}

// Reached from a failed call, a non-zero response, or a success that lacks what the step needs.
// Nothing here leaves Refused again, so later pastes stop in postPasteKeystroke(). A waiting chord
// is dropped.
void RemoteDesktopInput::refused(const char* step) {
  g_message("the RemoteDesktop portal refused (%s): paste leaves the clip on the clipboard", step);
  state_ = State::Refused;
  chordWaiting_ = false;
}

void RemoteDesktopInput::sendChord() {
  auto key = [this](gint32 code, guint32 pressed) {
    g_dbus_connection_call(
        bus_.get(), kPortal, kPortalPath, kRemoteDesktop, "NotifyKeyboardKeycode",
        g_variant_new("(oa{sv}iu)", session_.c_str(), nullptr, code, pressed), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), nullptr, nullptr);
  };
  // Shift encloses Insert: 1 presses and 0 releases, so both keys end up released.
  key(KEY_LEFTSHIFT, 1);
  key(KEY_INSERT, 1);
  key(KEY_INSERT, 0);
  key(KEY_LEFTSHIFT, 0);
}

// The counter moves on with each call, so requests of this input do not share a path.
std::string RemoteDesktopInput::nextToken() { return "quillmar" + std::to_string(++tokens_); }

void RemoteDesktopInput::request(const char* method, GVariant* parameters, const std::string& token,
                                 Results onSuccess) {
  // With unique name ":1.42" and token "quillmar3" this gives
  // "/org/freedesktop/portal/desktop/request/1_42/quillmar3".
  const std::string path =
      std::string(kPortalPath) + "/request/" + senderPart(bus_.get()) + "/" + token;
  auto* pending = new Pending{this, method, std::move(onSuccess)};
  // Subscribed before the call, so a quick answer is not missed.
  pending->subscription = g_dbus_connection_signal_subscribe(
      bus_.get(), kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, responded, pending,
      [](gpointer pending) { delete static_cast<Pending*>(pending); });
  // Recorded so that the destructor can end requests still unanswered; forget() takes it out
  // again.
  subscriptions_.insert(pending->subscription);
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kRemoteDesktop, method, parameters,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         called, pending);
}

// Handles the reply to the method call itself, which only says whether the portal accepted the
// request. On an error no Response is expected, so the step is refused and the request forgotten
// here.
void RemoteDesktopInput::called(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;  // the answer comes as the Response signal
  }
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_error_free(error);
  if (cancelled) return;  // the input is gone, and its subscriptions with it
  auto* pending = static_cast<Pending*>(data);
  RemoteDesktopInput* input = pending->input;
  input->refused(pending->method.c_str());
  input->forget(*pending);
}

void RemoteDesktopInput::responded(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  RemoteDesktopInput* input = pending->input;
  // Response 0 means success; other values, such as a dialog the user cancelled, count as a
  // refusal.
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  runGuarded(
      [&] {
        if (response == 0)
          pending->onSuccess(results);
        else
          input->refused(pending->method.c_str());
      },
      "a portal answer");
  g_variant_unref(results);
  // Comes last, because the continuation that just ran is stored inside pending, which GLib may
  // free once unsubscribed.
  input->forget(*pending);
}

// Ends the request's subscription; GLib frees `pending` once it is unsubscribed.
void RemoteDesktopInput::forget(Pending& pending) {
  // The id is read from pending for both calls, so the unsubscription that leads to its deletion
  // has to be the second.
  subscriptions_.erase(pending.subscription);
  g_dbus_connection_signal_unsubscribe(bus_.get(), pending.subscription);
}

}  // namespace quillmar::gtk
