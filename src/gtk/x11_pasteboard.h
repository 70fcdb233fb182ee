// X11Pasteboard: the CLIPBOARD selection as the core's pasteboard. Owner changes come from
// XFixes; another owner's contents are fetched asynchronously into a snapshot that the reads
// return, and the program's own writes are served from its own window while it owns the
// selection. Nothing here ever waits on another client.
#pragma once

#include <gdk/gdk.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gtk/x11_types.h"
#include "platform/pasteboard.h"

namespace quillmar::gtk {

// The marker Linux password managers put on the clipboard.
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";

class X11Pasteboard : public Pasteboard {
 public:
  // `stallSeconds`: how long a transfer may go without progress before that copy is given up.
  explicit X11Pasteboard(double stallSeconds = 1.0);
  ~X11Pasteboard() override;
  X11Pasteboard(const X11Pasteboard&) = delete;
  X11Pasteboard& operator=(const X11Pasteboard&) = delete;

  long changeCount() override { return changeCount_; }
  std::vector<std::string> types() override { return contents_.types; }
  std::optional<std::string> text() override;
  std::optional<Bytes> data(const std::string& type) override;

  void clearContents() override;
  void setText(const std::string& text) override;
  void setData(const std::string& type, const Bytes& data) override;
  void writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) override;

  // Offers the current contents as PRIMARY too, for terminals that paste that selection.
  void mirrorToPrimary();
  // True while a copy of another client is being read.
  bool fetching() const { return fetch_.has_value(); }

 private:
  // Contents by the seam's type names; `types` keeps the offered names in order.
  struct Contents {
    std::vector<std::string> types;
    std::map<std::string, Bytes> data;
    void put(const std::string& type, Bytes bytes);
  };
  // One read of another owner's contents: TARGETS first, then one target after another.
  struct Fetch {
    XTimestamp time = 0;                 // the owner's selection time, echoed by its replies
    std::vector<std::pair<XAtomId, std::string>> queue;  // targets still to convert, as seam types
    bool incremental = false;            // the current target arrives in INCR chunks
    Bytes buffer;                        // the current target's bytes so far
    Contents contents;
  };

  static GdkFilterReturn filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
  bool handle(_XEvent& event);
  void ownerChanged(XWindowId owner, XTimestamp time);
  void requestNext();
  void selectionArrived(const _XEvent& event);
  void chunkArrived();
  void targetDone(std::optional<Bytes> bytes);
  void targetsArrived(const std::vector<XAtomId>& targets);
  void finishFetch(bool complete);
  void armStallTimer();
  static gboolean stalled(gpointer self);

  void takeOwnership(XAtomId selection);
  XTimestamp serverTime();
  void serve(const _XEvent& event);
  std::vector<XAtomId> offeredTargets(const Contents& contents) const;
  std::optional<std::pair<XAtomId, Bytes>> representation(const Contents& contents,
                                                          XAtomId target) const;

  double stallSeconds_;
  XWindowId window_ = 0;
  int fixesEventBase_ = -1;  // where XFixes numbers its events; -1 without XFixes
  long changeCount_ = 0;
  Contents contents_;                  // what the reads return: the snapshot or the own write
  std::optional<Fetch> fetch_;
  guint stallTimer_ = 0;
  bool ownsClipboard_ = false;
  bool ownsPrimary_ = false;
  XTimestamp ownedSince_ = 0;
  std::optional<Contents> primary_;    // what PRIMARY serves since the last paste
  XTimestamp primarySince_ = 0;
};

}  // namespace quillmar::gtk
