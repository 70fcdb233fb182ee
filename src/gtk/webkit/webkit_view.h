// WebView on WebKit2GTK: the page's engine, its private scheme, its message channel and its
// navigation reports. Each view has a web context of its own, so it carries its own scheme handler.
#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "gtk/gobject_ptr.h"
#include "platform/web_view.h"

namespace quillmar::gtk {

class WebKitView : public WebView {
 public:
  WebKitView(const WebViewConfig& config, WebViewDelegate& delegate);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  // The GTK widget; this object keeps a reference of its own.
  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  // The press of the main button on the page while it is held: what a window drag or a file
  // drag asked for by the page continues from. Null once the button is released.
  GdkEvent* heldPress() const { return heldPress_.get(); }

  void load(const std::string& url, double timeoutSeconds) override;
  void evaluate(const std::string& script) override;
  void evaluate(const std::string& script, Completion done) override;
  bool performEditing(EditingAction action) override;
  // The view fills its window: both count from the window's bottom left.
  Point convertFromWindow(Point windowPoint) override { return windowPoint; }
  void beginFileDrag(const std::string& path, Rect frame) override;

 private:
  struct EventFree {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
  };
  struct FileDrag {
    GCharPtr uri;
    GObjectPtr<GdkPixbuf> icon;
    int hotX = 0;
    int hotY = 0;
  };

  static void serveScheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onScriptMessage(WebKitUserContentManager* manager, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                               GError* error, gpointer self);
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void onProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                  gpointer self);
  static gboolean onButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void onDragBegin(GtkWidget* source, GdkDragContext* context, gpointer self);
  static void onDragDataGet(GtkWidget* source, GdkDragContext* context, GtkSelectionData* data,
                            guint info, guint time, gpointer self);
  void stopLoadTimer();

  SchemeHandlerFn schemeHandler_;
  WebViewDelegate& delegate_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<GCancellable> evaluations_;  // cancelled with the view, so no reply outlives it
  GSourceId loadTimer_;
  std::unique_ptr<GdkEvent, EventFree> heldPress_;
  GtkWidget* dragSource_ = nullptr;  // an invisible widget: the page's own drags stay WebKit's
  FileDrag fileDrag_;
};

}  // namespace quillmar::gtk
