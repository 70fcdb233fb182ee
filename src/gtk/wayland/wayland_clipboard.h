// WaylandClipboard: the session's clipboard through a data-control protocol, which sees every
// copy without the focus and may set the selection for everyone. A new selection is read through
// pipes into a snapshot that the reads return; the program's own writes are offered by a
// data-control source and served from the main loop. Nothing here waits on another client.
#pragma once

#include <glib.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk/clipboard_contents.h"
#include "gtk/gobject_ptr.h"
#include "gtk/received_bytes.h"
#include "gtk/unique_fd.h"
#include "platform/clipboard.h"

struct wl_proxy;

namespace quillmar::gtk {

class WaylandSession;

class WaylandClipboard : public Clipboard {
 public:
  // Contents by the seam's type names; `types` keeps the offered names in order.
  using Contents = ClipboardContents;

  // The protocol in use, behind one face (defined with the two protocols in the source file).
  class Protocol;

  // The clipboard of `session` through ext-data-control-v1, else zwlr_data_control_manager_v1;
  // null when the compositor offers neither. `stallSeconds`: how long a transfer may go without
  // progress before that copy is given up.
  static std::unique_ptr<WaylandClipboard> create(WaylandSession& session,
                                                  double stallSeconds = 1.0);
  ~WaylandClipboard() override;
  WaylandClipboard(const WaylandClipboard&) = delete;
  WaylandClipboard& operator=(const WaylandClipboard&) = delete;

  // The protocol's global, for the log.
  const char* protocolName() const;

  long changeCount() override { return changeCount_; }
  std::vector<std::string> types() override { return contents_.types; }
  SharedBytes data(const std::string& type) override;

  void clearContents() override;
  void setText(const std::string& text) override;
  void setData(const std::string& type, const Bytes& data) override;
  void writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) override;
  void promiseData(const std::string& type, DataMaker make) override;
  void onContentsReady(std::function<void()> ready) override { ready_ = std::move(ready); }
  bool announcesChanges() const override { return true; }
  void recheck() override;

  // Offers the current contents as the primary selection too, for terminals that paste that.
  void mirrorToPrimary();

  // ---- events of the protocol, on the main loop ----
  void offered(wl_proxy* offer, const char* mimeType);
  void selection(wl_proxy* offer);
  void primarySelection(wl_proxy* offer);
  void finished();
  void send(wl_proxy* source, const char* mimeType, int fd);
  void cancelled(wl_proxy* source);

 private:
  // One read of another client's selection, one type after another through a pipe.
  struct Fetch {
    wl_proxy* offer = nullptr;
    std::vector<std::pair<std::string, std::string>> queue;  // (MIME type, seam type) to read
    bool initial = false;  // the selection found at start: read, but not counted as a change
    UniqueFd fd;
    GSourceId watch;         // of `fd`: declared after it, so removed before it closes
    ReceivedBytes received;  // the current type's bytes so far
    Contents contents;
  };
  // One transfer of own contents to a reader.
  struct Sending {
    WaylandClipboard* board = nullptr;
    UniqueFd fd;
    std::shared_ptr<Contents> contents;
    SharedBytes bytes;
    std::size_t sent = 0;
    GSourceId watch;  // of `fd`: declared after it, so removed before it closes
    GSourceId stall;
  };

  WaylandClipboard(WaylandSession& session, std::unique_ptr<Protocol> protocol,
                   double stallSeconds);

  void rearm();
  void startFetch(wl_proxy* offer, bool initial);
  void readNext();
  static gboolean readable(gint fd, GIOCondition condition, gpointer self);
  void typeDone(bool complete);
  void finishFetch(bool complete);
  void abandonFetch();
  void armStallTimer();

  void schedulePublish();
  void publish(bool primary);
  static gboolean writable(gint fd, GIOCondition condition, gpointer sending);
  void armSendingStall(Sending& sending);
  void endSending(Sending* sending);

  WaylandSession& session_;
  std::unique_ptr<Protocol> protocol_;
  double stallSeconds_;
  std::map<wl_proxy*, std::vector<std::string>> offers_;  // MIME types of each live offer
  wl_proxy* current_ = nullptr;                           // the selection's offer
  long changeCount_ = 0;
  bool started_ = false;    // the selection found at start has been announced
  bool withdrawn_ = false;  // the compositor ended the device and its successor announced nothing
  Contents contents_;       // what the reads return: the snapshot or the own write
  std::optional<Fetch> fetch_;
  GSourceId stallTimer_;
  GSourceId publishSoon_;
  std::map<wl_proxy*, std::shared_ptr<Contents>> sources_;  // own live sources
  wl_proxy* source_ = nullptr;  // the own source that holds the selection
  int ownAnnouncements_ = 0;    // own selections the compositor has yet to announce back
  std::list<std::unique_ptr<Sending>> sendings_;
  std::function<void()> ready_;
};

}  // namespace quillmar::gtk
