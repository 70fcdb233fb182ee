// RemoteDesktopInput over GDBus: CreateSession, SelectDevices (keyboard; persistent, with the kept
// restore token, where the portal's version knows it), Start, then NotifyKeyboardKeycode for each
// key. Every step is asynchronous; a chord asked for before the session is up is sent once it is
// and focus is back; a refusal or a failed key gives the paste up and tells the core.
#include "gtk/portal/portal_remote_desktop_input.h"

#include <linux/input-event-codes.h>

#include <initializer_list>
#include <utility>

#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr guint32 kKeyboard = 1;
constexpr guint32 kPersistUntilRevoked = 2;
// After the portal's dialog: how long focus takes to come back, how often to look, when to stop.
constexpr int kFocusSettleMs = 300;
constexpr int kFocusCheckMs = 50;
constexpr int kFocusGiveUpMs = 3000;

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
  std::filesystem::create_directories(file.parent_path(), ignored);
  GError* error = nullptr;
  if (!g_file_set_contents_full(file.c_str(), token.data(), static_cast<gssize>(token.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    g_warning("cannot keep the remote desktop token: %s", error->message);
    g_error_free(error);
  }
}

GVariant* options(std::initializer_list<std::pair<const char*, GVariant*>> entries) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [key, value] : entries) g_variant_builder_add(&builder, "{sv}", key, value);
  return g_variant_builder_end(&builder);
}

}  // namespace

std::unique_ptr<RemoteDesktopInput> RemoteDesktopInput::create(std::filesystem::path tokenFile,
                                                               std::function<void()> beforePaste,
                                                               Frontmost frontmost) {
  auto portal = PortalClient::connect(kRemoteDesktop);
  if (!portal) return nullptr;
  const GVariantPtr types = portal->property("AvailableDeviceTypes");
  const bool keyboard = types && g_variant_is_of_type(types.get(), G_VARIANT_TYPE_UINT32) &&
                        (g_variant_get_uint32(types.get()) & kKeyboard) != 0;
  if (!keyboard) return nullptr;
  return std::unique_ptr<RemoteDesktopInput>(new RemoteDesktopInput(
      std::move(portal), std::move(tokenFile), std::move(beforePaste), std::move(frontmost)));
}

RemoteDesktopInput::RemoteDesktopInput(std::unique_ptr<PortalClient> portal,
                                       std::filesystem::path tokenFile,
                                       std::function<void()> beforePaste, Frontmost frontmost)
    : portal_(std::move(portal)),
      tokenFile_(std::move(tokenFile)),
      beforePaste_(std::move(beforePaste)),
      frontmost_(std::move(frontmost)) {
  const GVariantPtr version = portal_->property("version");
  if (version && g_variant_is_of_type(version.get(), G_VARIANT_TYPE_UINT32))
    version_ = g_variant_get_uint32(version.get());
  // With a kept token the session starts without a dialog, so it is ready for the first paste.
  // Without one nothing is opened before the user pastes: each session may ask and show an
  // indicator.
  if (persists() && !readToken(tokenFile_).empty()) start();
}

RemoteDesktopInput::~RemoteDesktopInput() { portal_->closeSession(session_); }

std::filesystem::path RemoteDesktopInput::standardTokenFile() {
  return std::filesystem::path(g_get_user_config_dir()) / "Quillmar" / "remote-desktop-token";
}

void RemoteDesktopInput::requestPermission() {
  if (state_ == State::Refused) state_ = State::Idle;
}

void RemoteDesktopInput::postPasteKeystroke() {
  if (beforePaste_) beforePaste_();
  if (state_ == State::Started) {
    sendChord();
    return;
  }
  if (state_ == State::Refused) return;  // the core asks isTrusted() first
  chordWaiting_ = true;
  target_ = frontmost_ ? frontmost_() : std::nullopt;
  if (state_ == State::Idle) start();
}

void RemoteDesktopInput::start() {
  state_ = State::Starting;
  const std::string token = PortalClient::token();
  GVariant* parameters = g_variant_new(
      "(@a{sv})",
      options({{"handle_token", g_variant_new_string(token.c_str())},
               {"session_handle_token", g_variant_new_string(PortalClient::token().c_str())}}));
  portal_->request(
      "CreateSession", parameters, token,
      [this](GVariant* results) {
        const gchar* handle = nullptr;
        if (!g_variant_lookup(results, "session_handle", "&s", &handle))
          return refused("CreateSession");
        session_ = handle;
        portal_->watchSession(session_, [this] { closed(); });
        selectDevices();
      },
      [this] { refused("CreateSession"); });
}

void RemoteDesktopInput::selectDevices() {
  const std::string token = PortalClient::token();
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&builder, "{sv}", "types", g_variant_new_uint32(kKeyboard));
  // Version 1 knows neither: every start asks, so the session is kept while the program runs.
  if (persists()) {
    g_variant_builder_add(&builder, "{sv}", "persist_mode",
                          g_variant_new_uint32(kPersistUntilRevoked));
    const std::string kept = readToken(tokenFile_);
    if (!kept.empty())
      g_variant_builder_add(&builder, "{sv}", "restore_token", g_variant_new_string(kept.c_str()));
  }
  portal_->request(
      "SelectDevices", g_variant_new("(oa{sv})", session_.c_str(), &builder), token,
      [this](GVariant*) { startSession(); }, [this] { refused("SelectDevices"); });
}

void RemoteDesktopInput::startSession() {
  const std::string token = PortalClient::token();
  GVariant* parameters =
      g_variant_new("(os@a{sv})", session_.c_str(), "",
                    options({{"handle_token", g_variant_new_string(token.c_str())}}));
  portal_->request(
      "Start", parameters, token, [this](GVariant* results) { started(results); },
      [this] { refused("Start"); });
}

void RemoteDesktopInput::started(GVariant* results) {
  guint32 devices = 0;
  if (!g_variant_lookup(results, "devices", "u", &devices) || (devices & kKeyboard) == 0)
    return refused("Start");
  // Each start hands out a new token; the old one is spent.
  const gchar* token = nullptr;
  if (persists() && g_variant_lookup(results, "restore_token", "&s", &token))
    writeToken(tokenFile_, token);
  state_ = State::Started;
  g_message("paste through the RemoteDesktop portal's keyboard");
  if (chordWaiting_) sendWaitingChord();
}

void RemoteDesktopInput::refused(const char* step) {
  g_message("the RemoteDesktop portal refused (%s): paste leaves the clip on the clipboard", step);
  portal_->closeSession(std::exchange(session_, {}));
  state_ = State::Refused;
  focusWait_.clear();
  if (std::exchange(chordWaiting_, false) && lost_) lost_();
}

// The user revoked the session, or the desktop ended it: the next paste opens a new one.
void RemoteDesktopInput::closed() {
  g_message("the RemoteDesktop portal closed the session: the next paste opens a new one");
  session_.clear();
  if (state_ == State::Started) state_ = State::Idle;
}

// The portal's answer comes as its dialog goes: the chord waits until the dialog has had time to
// give the focus back, and, where the session can tell, until the target is in front again. A
// target that does not come back gets no chord.
void RemoteDesktopInput::sendWaitingChord() {
  focusChecks_ = 0;
  focusWait_ = GSourceId(g_timeout_add(
      kFocusCheckMs,
      [](gpointer self) -> gboolean {
        auto* input = static_cast<RemoteDesktopInput*>(self);
        const int checks = ++input->focusChecks_;
        if (checks * kFocusCheckMs < kFocusSettleMs) return G_SOURCE_CONTINUE;
        const bool back = !input->target_ || input->frontmost_() == input->target_;
        if (!back && checks * kFocusCheckMs < kFocusGiveUpMs) return G_SOURCE_CONTINUE;
        input->focusWait_.released();
        runGuarded(
            [input, back] {
              input->chordWaiting_ = false;
              if (back)
                input->sendChord();
              else if (input->lost_)
                input->lost_();
            },
            "the first paste through the RemoteDesktop portal");
        return G_SOURCE_REMOVE;
      },
      this));
}

// Each key waits for the portal's answer to the one before: the portal may handle calls that
// arrive together out of order (Shift let go before Insert is pressed types a bare Insert). A
// session gone without a word fails a key: the paste is told lost, the rest of the chord is not
// sent, and the next paste opens a new session.
void RemoteDesktopInput::sendChord() {
  static constexpr std::pair<gint32, guint32> kChord[] = {
      {KEY_LEFTSHIFT, 1}, {KEY_INSERT, 1}, {KEY_INSERT, 0}, {KEY_LEFTSHIFT, 0}};
  sendKeys(kChord, session_);
}

void RemoteDesktopInput::sendKeys(std::span<const std::pair<gint32, guint32>> keys,
                                  const std::string& session) {
  if (keys.empty() || session != session_) return;
  const auto [code, pressed] = keys.front();
  portal_->call(
      kPortalPath, kRemoteDesktop, "NotifyKeyboardKeycode",
      g_variant_new("(oa{sv}iu)", session.c_str(), nullptr, code, pressed),
      [this, session] {
        if (session_ == session) closed();
        if (lost_) lost_();
      },
      [this, rest = keys.subspan(1), session] { sendKeys(rest, session); });
}

}  // namespace quillmar::gtk
