// WebView on WebKit2GTK: the page's engine, its private scheme, its message channel and its
// navigation reports. Each view has a web context of its own, so it carries its own scheme handler.
#include "gtk/webkit/webkit_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/bridge/json_text.h"
#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

// The page is a small local document open all day: no web cache, no GPU compositing, and an
// early release of caches under memory pressure keep the engine's processes small.
constexpr guint kWebProcessMemoryLimitMB = 128;
constexpr double kConservativePressure = 0.25;
constexpr double kStrictPressure = 0.5;

struct PressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* settings) const {
    webkit_memory_pressure_settings_free(settings);
  }
};

GObjectPtr<WebKitWebContext> newContext() {
  // The engine's watcher of the system's free memory wakes the program every five seconds all
  // day; the content process measures itself against the limit below instead. Set before the
  // first context, which starts the watcher; a value the user set is kept.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  std::unique_ptr<WebKitMemoryPressureSettings, PressureSettingsFree> pressure(
      webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryLimitMB);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure.get(), kConservativePressure);
  webkit_memory_pressure_settings_set_strict_threshold(pressure.get(), kStrictPressure);
  // The page's state lives in the program's data folder, so the engine keeps nothing on disk.
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                      "memory-pressure-settings", pressure.get(), nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return GObjectPtr<WebKitWebContext>(context);
}

GObjectPtr<WebKitSettings> newSettings(const WebViewConfig& config) {
  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);
  webkit_settings_set_enable_developer_extras(settings.get(), config.inspectable);
  return settings;
}

SchemeRequest schemeRequest(WebKitURISchemeRequest* request) {
  SchemeRequest result;
  result.url = webkit_uri_scheme_request_get_uri(request);
  if (GUri* uri = g_uri_parse(result.url.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {
    if (const char* host = g_uri_get_host(uri); host && *host) result.host = host;
    g_uri_unref(uri);
  }
  // WebKit hands the path still percent-encoded; the seam wants it decoded once. A path that
  // does not decode (a bad escape, an encoded NUL) goes on as it came.
  const char* path = webkit_uri_scheme_request_get_path(request);
  GCharPtr decoded(path ? g_uri_unescape_string(path, nullptr) : nullptr);
  result.path = decoded ? decoded.get() : (path ? path : "");
  return result;
}

void finishWithError(WebKitURISchemeRequest* request, int errorCode) {
  const GErrorPtr error(g_error_new(G_IO_ERROR,
                                    errorCode == -1100 ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_FAILED,
                                    "The requested resource could not be loaded (%d)", errorCode));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void finishWithFile(WebKitURISchemeRequest* request, SchemeResponse& answer) {
  const auto length = static_cast<gint64>(answer.body.size());
  // The stream owns the body: a stored document of tens of megabytes is not copied.
  auto* body = new Bytes(std::move(answer.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<Bytes*>(owned); }, body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish(WebKitURISchemeRequest* request, SchemeResponse& answer) {
  if (answer.ok) {
    finishWithFile(request, answer);
  } else {
    finishWithError(request, answer.errorCode);
  }
}

// A script's value as JSON: undefined reads as null; a value JSON cannot hold, or one nested
// deeper than a board may be, counts as none.
std::optional<Json> toJson(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return Json(nullptr);
  GCharPtr text(jsc_value_to_json(value, 0));
  if (!text) return std::nullopt;
  return parseWithinDepth(std::string_view(text.get()));
}

void onEvaluated(GObject* source, GAsyncResult* result, gpointer pending) {
  std::unique_ptr<WebView::Completion> done(static_cast<WebView::Completion*>(pending));
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
  const GErrorPtr failure(error);
  if (failure && g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  const std::optional<Json> json = value ? toJson(value.get()) : std::nullopt;
  runGuarded([&] { (*done)(json); }, "script completion");
}

const char* editingCommand(EditingAction action) {
  switch (action) {
    case EditingAction::SelectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    case EditingAction::Undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case EditingAction::Redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case EditingAction::Cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case EditingAction::Copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case EditingAction::Paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
  }
  return nullptr;
}

}  // namespace

WebKitView::WebKitView(const WebViewConfig& config, WebViewDelegate& delegate)
    : schemeHandler_(config.schemeHandler),
      delegate_(delegate),
      context_(newContext()),
      content_(webkit_user_content_manager_new()),
      evaluations_(g_cancellable_new()) {
  webkit_web_context_register_uri_scheme(context_.get(), config.scheme.c_str(), serveScheme, this,
                                         nullptr);
  // Secure so the page counts as a secure context; CORS-enabled so its fonts and modules load.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());

  // A handler with a reply: the page can wait until a message has been taken before it posts the
  // next (a large save goes part by part, each on a turn of the main loop of its own).
  const std::string messageSignal =
      "script-message-with-reply-received::" + config.messageHandlerName;
  g_signal_connect(content_.get(), messageSignal.c_str(), G_CALLBACK(onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), config.messageHandlerName.c_str(), nullptr);
  if (!config.userScript.empty()) {
    WebKitUserScript* script =
        webkit_user_script_new(config.userScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
  }

  auto settings = newSettings(config);
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                   content_.get(), "settings", settings.get(), nullptr))));
  if (!config.drawsBackground) {
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &transparent);
  }
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
  g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(onButton), this);
  g_signal_connect(view_.get(), "button-release-event", G_CALLBACK(onButton), this);

  dragSource_ = gtk_invisible_new();
  g_signal_connect(dragSource_, "drag-begin", G_CALLBACK(onDragBegin), this);
  g_signal_connect(dragSource_, "drag-data-get", G_CALLBACK(onDragDataGet), this);
}

WebKitView::~WebKitView() {
  stopLoadTimer();
  g_cancellable_cancel(evaluations_.get());
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  gtk_widget_destroy(dragSource_);
  // The page ends here, so no scheme request reaches this object once it is gone.
  gtk_widget_destroy(widget());
}

void WebKitView::load(const std::string& url, double timeoutSeconds) {
  stopLoadTimer();
  webkit_web_view_load_uri(view_.get(), url.c_str());
  if (timeoutSeconds <= 0) return;
  // The engine has no request time-out of its own: a load not committed in time is stopped,
  // which reports it as failed.
  loadTimer_ = GSourceId(g_timeout_add(
      static_cast<guint>(std::lround(timeoutSeconds * 1000)),
      +[](gpointer self) -> gboolean {
        auto* view = static_cast<WebKitView*>(self);
        view->loadTimer_.released();
        webkit_web_view_stop_loading(view->view_.get());
        return G_SOURCE_REMOVE;
      },
      this));
}

void WebKitView::stopLoadTimer() { loadTimer_.clear(); }

void WebKitView::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebKitView::evaluate(const std::string& script, Completion done) {
  webkit_web_view_evaluate_javascript(
      view_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
      evaluations_.get(), onEvaluated, new Completion(std::move(done)));
}

bool WebKitView::performEditing(EditingAction action) {
  webkit_web_view_execute_editing_command(view_.get(), editingCommand(action));
  return true;  // the engine takes every editing command; one with nothing to act on is a no-op
}

void WebKitView::beginFileDrag(const std::string& path, Rect frame) {
  if (!heldPress_) return;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return;
  const int width = std::max(1, static_cast<int>(std::lround(frame.width)));
  const int height = std::max(1, static_cast<int>(std::lround(frame.height)));
  GObjectPtr<GdkPixbuf> icon(
      gdk_pixbuf_new_from_file_at_scale(path.c_str(), width, height, FALSE, nullptr));
  // The frame counts from the view's bottom left; the icon's hot spot is the press, from the
  // icon's top left.
  double pressX = 0, pressY = 0;
  gdk_event_get_coords(heldPress_.get(), &pressX, &pressY);
  const double iconTop = gtk_widget_get_allocated_height(widget()) - frame.maxY();
  fileDrag_ = FileDrag{std::move(uri), std::move(icon),
                       std::clamp(static_cast<int>(pressX - frame.x), 0, width - 1),
                       std::clamp(static_cast<int>(pressY - iconTop), 0, height - 1)};
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  gtk_drag_begin_with_coordinates(dragSource_, targets, GDK_ACTION_COPY, 1, heldPress_.get(), -1,
                                  -1);
  gtk_target_list_unref(targets);
}

void WebKitView::serveScheme(WebKitURISchemeRequest* request, gpointer self) {
  auto& view = *static_cast<WebKitView*>(self);
  SchemeResponse answer;  // a failure until the handler says otherwise
  runGuarded([&] { answer = view.schemeHandler_(schemeRequest(request)); }, "scheme request");
  if (!answer.later) return finish(request, answer);
  // The request stays open, held, until the responder answers it.
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  runGuarded([&] { answer.later([held](SchemeResponse late) { finish(held->get(), late); }); },
             "scheme request");
}

gboolean WebKitView::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
  GCharPtr text(jsc_value_to_json(value, 0));
  if (text) {  // else undefined, or nothing JSON can hold
    runGuarded([&] { static_cast<WebKitView*>(self)->delegate_.scriptMessage(text.get()); },
               "page message");
  }
  // The message is taken: the page's promise resolves to true.
  GObjectPtr<JSCValue> taken(jsc_value_new_boolean(jsc_value_get_context(value), TRUE));
  webkit_script_message_reply_return_value(reply, taken.get());
  return TRUE;
}

gboolean WebKitView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses keep the engine's own handling
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  NavigationAction navigation;
  if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr; uri && *uri) {
    navigation.url = uri;
    if (GCharPtr scheme(g_uri_parse_scheme(uri)); scheme) navigation.scheme = scheme.get();
  }
  bool allowed = false;
  runGuarded(
      [&] { allowed = static_cast<WebKitView*>(self)->delegate_.allowNavigation(navigation); },
      "navigation policy");
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean WebKitView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                  gpointer self) {
  auto& view = *static_cast<WebKitView*>(self);
  view.stopLoadTimer();
  const std::string description = error ? error->message : "The page could not be loaded";
  runGuarded([&] { view.delegate_.navigationFailed(description); }, "navigation failure");
  return TRUE;  // no error page of the engine's: the program reloads on its own terms
}

void WebKitView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebKitView*>(self)->stopLoadTimer();
}

void WebKitView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                     gpointer self) {
  runGuarded([&] { static_cast<WebKitView*>(self)->delegate_.contentProcessTerminated(); },
             "content process end");
}

gboolean WebKitView::onButton(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto& view = *static_cast<WebKitView*>(self);
  if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (event->type == GDK_BUTTON_PRESS) {
    view.heldPress_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  } else if (event->type == GDK_BUTTON_RELEASE) {
    view.heldPress_.reset();
  }
  return FALSE;  // the page sees every press and release
}

void WebKitView::onDragBegin(GtkWidget*, GdkDragContext* context, gpointer self) {
  const FileDrag& drag = static_cast<WebKitView*>(self)->fileDrag_;
  if (drag.icon) gtk_drag_set_icon_pixbuf(context, drag.icon.get(), drag.hotX, drag.hotY);
}

void WebKitView::onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                               gpointer self) {
  gchar* uris[] = {static_cast<WebKitView*>(self)->fileDrag_.uri.get(), nullptr};
  if (uris[0]) gtk_selection_data_set_uris(data, uris);
}

}  // namespace quillmar::gtk
