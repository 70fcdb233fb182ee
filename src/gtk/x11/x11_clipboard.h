// X11Clipboard: the CLIPBOARD selection as the core's clipboard. Owner changes come from
// XFixes; another owner's contents are fetched asynchronously into a snapshot that the reads
// return, and the program's own writes are served from its own window while it owns the
// selection. Nothing here ever waits on another client, and what a peer sends is bounded in
// count, size and time.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtk/clipboard_contents.h"
#include "gtk/gobject_ptr.h"
#include "gtk/received_bytes.h"
#include "gtk/x11/x11_types.h"
#include "platform/clipboard.h"

namespace quillmar::gtk {

class X11Clipboard : public Clipboard {
 public:
  // `stallSeconds`: how long a transfer may go without progress before it is given up;
  // `readSeconds`: how long reading one copy may take in all, however steadily it trickles in.
  explicit X11Clipboard(double stallSeconds = 1.0, double readSeconds = 10.0);
  ~X11Clipboard() override;
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  long changeCount() override { return changeCount_; }
  std::vector<std::string> types() override { return contents_.types; }
  SharedBytes data(const std::string& type) override;

  void clearContents() override;
  void setText(const std::string& text) override;
  void setData(const std::string& type, const Bytes& data) override;
  void writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) override;
  void promiseData(const std::string& type, DataMaker make) override;
  void onContentsReady(std::function<void()> ready) override { ready_ = std::move(ready); }
  // XFixes tells of every new owner; an X server without it is asked who owns the clipboard on
  // each recheck().
  bool announcesChanges() const override { return fixesEventBase_ >= 0; }
  void recheck() override;

  // Offers the current contents as PRIMARY too, for terminals that paste that selection.
  void mirrorToPrimary();
  // True while a copy of another client is being read.
  bool fetching() const { return fetch_.has_value(); }
  // Asks the session's clipboard manager, when one runs, to keep the program's own copy after it
  // exits, serving the manager meanwhile; returns after `seconds` at the latest.
  void handOver(double seconds = 1.0);

 private:
  // Contents by the seam's type names; `types` keeps the offered names in order.
  using Contents = ClipboardContents;
  // One read of another owner's contents: TARGETS first, then one target after another.
  struct Fetch {
    XTimestamp time = 0;  // the owner's selection time, echoed by its replies
    std::vector<std::pair<XAtomId, std::string>> queue;  // targets still to convert, as seam types
    bool incremental = false;  // the current target arrives in INCR chunks
    ReceivedBytes received;    // the current target's bytes so far
    Contents contents;
  };
  // One own representation sent to one requestor in INCR chunks.
  struct Transfer {
    X11Clipboard* board = nullptr;
    XWindowId requestor = 0;
    XAtomId property = 0;
    XAtomId type = 0;
    SharedBytes bytes;
    std::size_t sent = 0;
    long requestorMask = 0;  // our event mask on the requestor before the transfer
    GSourceId stallTimer;
    GSourceId chunkSender;  // the requestor took a chunk: the next goes out on the next turn
  };

  static GdkFilterReturn filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
  bool handle(_XEvent& event);
  bool propertyChanged(const _XEvent& event);

  void watchOwners();
  void ownerChanged(XWindowId owner, XTimestamp time);
  void requestNext();
  void armStallTimer();
  void selectionArrived(const _XEvent& event);
  void chunkArrived();
  void targetDone(std::optional<ReceivedBytes> received);
  void targetsArrived(const std::vector<std::string>& names);
  void finishFetch();
  void stopFetch();

  void takeOwnership(XAtomId selection);
  XTimestamp serverTime();
  void serve(const _XEvent& event);
  bool answer(const _XEvent& event, Contents& contents, XTimestamp since, XAtomId property);
  std::vector<XAtomId> offeredTargets(const Contents& contents) const;
  std::optional<std::pair<XAtomId, SharedBytes>> representation(Contents& contents, XAtomId target);
  void startTransfer(XWindowId requestor, XAtomId property, XAtomId type, SharedBytes bytes);
  std::list<Transfer>::iterator transferAt(const Transfer* transfer);
  void armTransferTimer(Transfer& transfer);
  void sendChunk(std::list<Transfer>::iterator transfer);
  void endTransfer(std::list<Transfer>::iterator transfer);
  std::vector<XAtomId> targetsToSave();

  double stallSeconds_;
  double readSeconds_;
  XWindowId window_ = 0;
  int fixesEventBase_ = -1;  // where XFixes numbers its events; -1 without XFixes
  long changeCount_ = 0;
  XWindowId owner_ = 0;  // the owner whose contents the snapshot holds or is being read
  Contents contents_;    // what the reads return: the snapshot or the own write
  std::optional<Fetch> fetch_;
  // The property reads arrive in. An owner cut off in the middle of INCR sends its next chunk
  // whenever that property is deleted, into the next read: after such a read, a fresh name.
  XAtomId transferProperty_;
  int retiredProperties_ = 0;
  GSourceId stallTimer_;     // the current target of the read has made no progress
  GSourceId deadlineTimer_;  // the whole read has taken too long
  GSourceId chunkReader_;    // an INCR chunk waits to be read on the next turn
  std::function<void()> ready_;
  bool ownsClipboard_ = false;
  bool ownsPrimary_ = false;
  XTimestamp ownedSince_ = 0;
  std::optional<Contents> primary_;  // what PRIMARY serves since the last paste
  XTimestamp primarySince_ = 0;
  std::list<Transfer> transfers_;  // a list: timers hold their transfer's address
  bool handingOver_ = false;       // the program is exiting: the loop runs no more
};

}  // namespace quillmar::gtk
