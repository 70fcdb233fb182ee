// X11Pasteboard: XFixes owner notices, ICCCM conversions (with INCR for large transfers) and an
// unmapped window of our own that owns CLIPBOARD (and PRIMARY on a paste) to serve own writes.
#include "gtk/x11_pasteboard.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <climits>

#include "gtk/x11_util.h"

namespace quillmar::gtk {
namespace {

// The concealed marker the core writes; Linux password managers' hint is served beside it.
constexpr const char* kConcealedType = "org.nspasteboard.ConcealedType";
// A single copy larger than this is given up rather than held in memory.
constexpr std::size_t kMaxTransferBytes = 128u << 20;

// Text targets in the order they are read; STRING is Latin-1.
const std::vector<const char*>& textTargets() {
  static const std::vector<const char*> names{"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};
  return names;
}

// Protocol targets that say nothing about the contents.
bool isProtocolTarget(const std::string& name) {
  // These are dropped from the types reported for another owner's copy.
  static const std::vector<std::string> names{"TARGETS",          "TIMESTAMP", "MULTIPLE",
                                              "SAVE_TARGETS",     "DELETE",    "INCR",
                                              "INSERT_PROPERTY",  "INSERT_SELECTION"};
  return std::ranges::find(names, name) != names.end();
}

Atom clipboardAtom() { return atom("CLIPBOARD"); }
Atom transferProperty() { return atom("QUILLMAR_SELECTION"); }

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string convert(const Bytes& bytes, const char* to, const char* from) {
  gsize written = 0;
  // A character the target charset lacks becomes "?": "5 €" turns into "5 ?" in Latin-1. Input
  // that is malformed in the source charset makes the call fail, which gives an empty string.
  gchar* converted = g_convert_with_fallback(reinterpret_cast<const gchar*>(bytes.data()),
                                             static_cast<gssize>(bytes.size()), to, from, "?",
                                             nullptr, &written, nullptr);
  if (!converted) return {};
  std::string result(converted, written);
  g_free(converted);
  return result;
}

// Whatever an owner sends is made valid UTF-8 before the core sees it.
Bytes validText(const Bytes& bytes) {
  gchar* valid = g_utf8_make_valid(reinterpret_cast<const gchar*>(bytes.data()),
                                   static_cast<gssize>(bytes.size()));
  Bytes result = toBytes(valid);
  g_free(valid);
  return result;
}

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  Bytes bytes;  // format 32 items are held as C longs, the way Xlib returns them
};

std::optional<Property> readProperty(Window window, Atom name) {
  Property property;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  XErrorTrap trap;
  // Reads the value in one request and deletes it in the same step. The delete matters during
  // INCR, where it tells the owner to send the next chunk.
  int status = XGetWindowProperty(xdisplay(), window, name, 0, LONG_MAX / 4, True,
                                  AnyPropertyType, &property.type, &property.format,
                                  &property.items, &remaining, &data);
  if (trap.check() != 0 || status != Success) return std::nullopt;
  // Format 32 items take a whole C long in Xlib's buffer: where long has 8 bytes, three atoms fill
  // 24 bytes, not 12.
  std::size_t unit = property.format == 32 ? sizeof(long) : property.format == 16 ? 2 : 1;
  if (data) {
    property.bytes.assign(data, data + property.items * unit);
    XFree(data);
  }
  return property;
}

std::vector<Atom> atomsOf(const Property& property) {
  // A TARGETS answer in another format counts as an empty list.
  if (property.format != 32) return {};
  const auto* items = reinterpret_cast<const long*>(property.bytes.data());
  return std::vector<Atom>(items, items + property.items);
}

// The largest property one request can carry, less room for the request's header.
std::size_t maxPropertyBytes() {
  // Both calls count in units of 4 bytes, and the extended one gives 0 when the server lacks big
  // requests. 65535 units come to 262140 - 1024 = 261116 bytes.
  long units = XExtendedMaxRequestSize(xdisplay());
  if (units == 0) units = XMaxRequestSize(xdisplay());
  return static_cast<std::size_t>(units) * 4 - 1024;
}

}  // namespace

void X11Pasteboard::Contents::put(const std::string& type, Bytes bytes) {
  // Types stay in the order of their first write; writing one again replaces only its bytes.
  if (std::ranges::find(types, type) == types.end()) types.push_back(type);
  data[type] = std::move(bytes);
}

X11Pasteboard::X11Pasteboard(double stallSeconds) : stallSeconds_(stallSeconds) {
  Display* display = xdisplay();
  XSetWindowAttributes attributes{};
  // Needed twice: INCR chunks announce themselves as property changes on this window, and
  // serverTime() waits for one.
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display, xroot(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
  int errorBase = 0, major = 5, minor = 0;
  // The version exchange has to come before other XFixes requests, so it is part of the test.
  if (XFixesQueryExtension(display, &fixesEventBase_, &errorBase) &&
      XFixesQueryVersion(display, &major, &minor)) {
    XFixesSelectSelectionInput(display, xroot(), clipboardAtom(),
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  } else {
    // -1 switches off the XFixes branch in handle(); own writes still work.
    fixesEventBase_ = -1;
    g_warning("the X server has no XFixes: copies of other programs are not seen");
  }
  // A filter on the null window sees the events of the whole connection, including those for
  // window_, which GDK did not create.
  gdk_window_add_filter(nullptr, filterEvent, this);
  XFlush(display);
}

X11Pasteboard::~X11Pasteboard() {
  // The filter and the timer both hold a bare pointer to this object, so they must be gone before
  // it is. Destroying the window also gives up the selections it owns.
  gdk_window_remove_filter(nullptr, filterEvent, this);
  if (stallTimer_) g_source_remove(stallTimer_);
  XDestroyWindow(xdisplay(), window_);
  XFlush(xdisplay());
}

std::optional<std::string> X11Pasteboard::text() {
  // Answers from what has been read already and never asks the owner, so it cannot block.
  auto bytes = data(kPasteboardText);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::optional<Bytes> X11Pasteboard::data(const std::string& type) {
  auto found = contents_.data.find(type);
  // A type can be listed in contents_.types and still have no data here: a fetch reads only one
  // text target and one image, and an owner may refuse either.
  if (found == contents_.data.end()) return std::nullopt;
  return found->second;
}

// ---- events ----

GdkFilterReturn X11Pasteboard::filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  // GDK calls this from C code, through which no exception may pass.
  try {
    return static_cast<X11Pasteboard*>(self)->handle(*static_cast<XEvent*>(xevent))
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
  } catch (const std::exception& e) {
    g_warning("clipboard event failed: %s", e.what());
    return GDK_FILTER_CONTINUE;
  }
}

bool X11Pasteboard::handle(XEvent& event) {
  if (fixesEventBase_ >= 0 && event.type == fixesEventBase_ + XFixesSelectionNotify) {
    auto& notice = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
    // The filter also sees notices that GDK asked for about other selections.
    if (notice.selection == clipboardAtom()) ownerChanged(notice.owner, notice.selection_timestamp);
    return false;  // GDK follows the clipboard owner too
  }
  switch (event.type) {
    case SelectionNotify:
      // Answers to conversions requested by other windows of this program go on to GDK.
      if (event.xselection.requestor != window_) return false;
      selectionArrived(event);
      return true;
    case SelectionRequest:
      if (event.xselectionrequest.owner != window_) return false;
      serve(event);
      return true;
    case SelectionClear:
      if (event.xselectionclear.window != window_) return false;
      // The two selections are lost separately. The contents stay until ownerChanged() or the read
      // it starts replaces them.
      if (event.xselectionclear.selection == clipboardAtom()) ownsClipboard_ = false;
      if (event.xselectionclear.selection == XA_PRIMARY) ownsPrimary_ = false;
      return true;
    case PropertyNotify:
      if (event.xproperty.window != window_) return false;
      // An owner writes the INCR property before it sends SelectionNotify, so that first change
      // arrives while `incremental` is still false and is passed over. Deletions, our own among
      // them, have another state and are skipped too.
      if (event.xproperty.atom == transferProperty() &&
          event.xproperty.state == PropertyNewValue && fetch_ && fetch_->incremental)
        chunkArrived();
      return true;
    default:
      return false;
  }
}

// ---- reading another owner's copy ----

void X11Pasteboard::ownerChanged(Window owner, Time time) {
  if (owner == window_) return;  // counted when written
  // A notice about an owner we have replaced since is stale.
  if (ownsClipboard_ && XGetSelectionOwner(xdisplay(), clipboardAtom()) == window_) return;
  ownsClipboard_ = false;
  // A newer copy abandons the read under way; its late answers are turned away in
  // selectionArrived().
  fetch_.reset();
  if (owner == None) {
    // The owner went away: the clipboard is empty now.
    contents_ = {};
    ++changeCount_;
    return;
  }
  // The queue starts with TARGETS alone, and targetsArrived() adds what is worth reading.
  // contents_ and changeCount_ stay as they are until finishFetch(), so a reader never sees half a
  // copy.
  fetch_ = Fetch{time, {{atom("TARGETS"), ""}}, false, {}, {}};
  requestNext();
}

void X11Pasteboard::requestNext() {
  // The front of the queue is the conversion under way, removed once it is answered. An empty
  // queue ends the fetch, so a waiting fetch has a front to compare with.
  if (fetch_->queue.empty()) {
    finishFetch(true);
    return;
  }
  // Conversions run one at a time because they share this property; a value left from an earlier
  // one must not pass for the new answer.
  XDeleteProperty(xdisplay(), window_, transferProperty());
  XConvertSelection(xdisplay(), clipboardAtom(), fetch_->queue.front().first, transferProperty(),
                    window_, fetch_->time);
  XFlush(xdisplay());
  armStallTimer();
}

void X11Pasteboard::selectionArrived(const XEvent& notice) {
  const XSelectionEvent& event = notice.xselection;
  // Late answers to an abandoned read carry another target or time.
  if (!fetch_ || fetch_->incremental || event.selection != clipboardAtom() ||
      event.target != fetch_->queue.front().first || event.time != fetch_->time)
    return;
  // The owner cannot or will not convert to this target.
  if (event.property == None) {
    targetDone(std::nullopt);
    return;
  }
  auto property = readProperty(window_, event.property);
  if (!property) {
    targetDone(std::nullopt);
  } else if (property->type == atom("INCR")) {
    // Deleting the property (done by the read) asks the owner for the first chunk.
    fetch_->incremental = true;
    fetch_->buffer.clear();
    // The wait starts afresh, here and after each chunk, so a slow but steady transfer is not cut
    // off.
    armStallTimer();
  } else if (event.target == atom("TARGETS")) {
    targetsArrived(atomsOf(*property));
  } else {
    targetDone(std::move(property->bytes));
  }
}

void X11Pasteboard::chunkArrived() {
  auto chunk = readProperty(window_, transferProperty());
  if (!chunk) return;
  // An empty chunk is the owner's sign that the transfer is complete.
  if (chunk->items == 0) {
    // Cleared first, because targetDone() may request the next target, whose SelectionNotify is
    // ignored while this is set.
    fetch_->incremental = false;
    targetDone(std::move(fetch_->buffer));
    return;
  }
  // Checked before the append, so the buffer stays within 128 << 20 = 134217728 bytes. Giving up
  // also drops the text already read from this copy.
  if (fetch_->buffer.size() + chunk->bytes.size() > kMaxTransferBytes) {
    finishFetch(false);
    return;
  }
  fetch_->buffer.insert(fetch_->buffer.end(), chunk->bytes.begin(), chunk->bytes.end());
  armStallTimer();
}

void X11Pasteboard::targetsArrived(const std::vector<Atom>& targets) {
  auto& fetch = *fetch_;
  // Removes the TARGETS entry itself. An owner offering STRING, UTF8_STRING and a PNG then leaves
  // two reads in the queue, UTF8_STRING as text and the PNG.
  fetch.queue.erase(fetch.queue.begin());
  std::vector<std::string> names;
  for (Atom target : targets) {
    std::string name = atomName(target);
    if (!name.empty() && !isProtocolTarget(name)) names.push_back(name);
  }
  auto offered = [&](const std::string& name) { return std::ranges::find(names, name) != names.end(); };
  fetch.contents.types = names;
  for (const char* name : textTargets()) {
    if (!offered(name)) continue;
    fetch.queue.emplace_back(atom(name), kPasteboardText);
    // Readers look for text under this one name, whichever target supplied it; the test keeps it
    // from being listed twice.
    if (!offered(kPasteboardText)) fetch.contents.types.push_back(kPasteboardText);
    break;
  }
  if (offered(kPasteboardPNG))
    fetch.queue.emplace_back(atom(kPasteboardPNG), kPasteboardPNG);
  else if (offered(kPasteboardTIFF))
    fetch.queue.emplace_back(atom(kPasteboardTIFF), kPasteboardTIFF);
  // With nothing queued this finishes the fetch and destroys it, so `fetch` must not be used
  // afterwards.
  requestNext();
}

void X11Pasteboard::targetDone(std::optional<Bytes> bytes) {
  auto& fetch = *fetch_;
  // An owner that refuses TARGETS offers nothing we can name.
  if (fetch.queue.front().first == atom("TARGETS")) {
    targetsArrived({});
    return;
  }
  // Copies, not references: the erase below destroys the entry.
  auto [target, type] = fetch.queue.front();
  fetch.queue.erase(fetch.queue.begin());
  // A refused target leaves its type listed without data, and the read goes on with the rest.
  if (bytes) {
    // Latin-1 has "é" as the byte E9, UTF-8 as C3 A9.
    if (target == XA_STRING) bytes = toBytes(convert(*bytes, "UTF-8", "ISO-8859-1"));
    if (type == kPasteboardText) bytes = validText(*bytes);
    fetch.contents.data[type] = std::move(*bytes);
  }
  requestNext();
}

void X11Pasteboard::finishFetch(bool complete) {
  if (stallTimer_) g_source_remove(stallTimer_);
  stallTimer_ = 0;
  // Taken out before the reset below destroys the fetch.
  Contents contents = std::move(fetch_->contents);
  // A copy that could not be read whole brings no contents, only what it said it offers.
  if (!complete) contents.data.clear();
  fetch_.reset();
  XDeleteProperty(xdisplay(), window_, transferProperty());
  contents_ = std::move(contents);
  // Raised last, so whoever sees the new count finds the new contents.
  ++changeCount_;
}

void X11Pasteboard::armStallTimer() {
  if (stallTimer_) g_source_remove(stallTimer_);
  // 2.5 seconds become 2500 ms. A timer still running is removed above, so there is one at most.
  stallTimer_ = g_timeout_add(static_cast<guint>(stallSeconds_ * 1000), stalled, this);
}

gboolean X11Pasteboard::stalled(gpointer self) {
  auto* board = static_cast<X11Pasteboard*>(self);
  // Forgotten first: the return value removes this source, and finishFetch() would otherwise
  // remove it as well.
  board->stallTimer_ = 0;
  // The fetch may be gone already, when the owner vanished while the timer ran.
  if (board->fetch_) board->finishFetch(false);
  return G_SOURCE_REMOVE;
}

// ---- own writes ----

void X11Pasteboard::clearContents() {
  // Starts an own copy and must come before setText() or setData(), which only fill contents_ and
  // neither take the selection nor raise the count. Dropping the fetch keeps another program's
  // late data from overwriting the new contents.
  if (stallTimer_) g_source_remove(stallTimer_);
  stallTimer_ = 0;
  fetch_.reset();
  contents_ = {};
  takeOwnership(clipboardAtom());
  ++changeCount_;
}

void X11Pasteboard::setText(const std::string& text) { contents_.put(kPasteboardText, toBytes(text)); }

void X11Pasteboard::setData(const std::string& type, const Bytes& data) {
  contents_.put(type, data);
  // Linux clipboard managers know secrets by this hint.
  if (type == kConcealedType) contents_.put(kPasswordManagerHint, toBytes("secret"));
}

void X11Pasteboard::writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) {
  for (const auto& [type, bytes] : representations) setData(type, bytes);
}

void X11Pasteboard::mirrorToPrimary() {
  // A copy of its own, so later clipboard writes do not change what PRIMARY serves.
  primary_ = contents_;
  takeOwnership(XA_PRIMARY);
}

void X11Pasteboard::takeOwnership(Atom selection) {
  // A real server time rather than CurrentTime, as ICCCM requires of owners; it is also the answer
  // to TIMESTAMP requests.
  Time time = serverTime();
  XSetSelectionOwner(xdisplay(), selection, window_, time);
  // The server silently ignores a request older than the selection's last change, so only asking
  // back tells whether it worked.
  bool owned = XGetSelectionOwner(xdisplay(), selection) == window_;
  if (selection == XA_PRIMARY) {
    ownsPrimary_ = owned;
    primarySince_ = time;
  } else {
    ownsClipboard_ = owned;
    ownedSince_ = time;
  }
  if (!owned) g_warning("the X server refused the selection to this program");
}

Time X11Pasteboard::serverTime() {
  // An empty append to a property of our own window: its notice carries the server's time.
  Atom stamp = atom("QUILLMAR_TIMESTAMP");
  // Adding zero bytes changes nothing in the property but still raises PropertyNotify.
  XChangeProperty(xdisplay(), window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  auto isStamp = [](Display*, XEvent* e, XPointer arg) -> Bool {
    return e->type == PropertyNotify && e->xproperty.atom == *reinterpret_cast<Atom*>(arg);
  };
  // Flushes the request and blocks until the notice comes. Only that event leaves the queue; the
  // others wait there in order for GDK.
  XIfEvent(xdisplay(), &event, isStamp, reinterpret_cast<XPointer>(&stamp));
  return event.xproperty.time;
}

// ---- serving own writes ----

std::vector<Atom> X11Pasteboard::offeredTargets(const Contents& contents) const {
  std::vector<Atom> targets{atom("TARGETS"), atom("TIMESTAMP")};
  for (const auto& type : contents.types) {
    // One text type is offered under four names, so a copy of plain text lists six targets with
    // TARGETS and TIMESTAMP.
    if (type == kPasteboardText) {
      for (const char* name : textTargets()) targets.push_back(atom(name));
      targets.push_back(atom("TEXT"));
    } else {
      targets.push_back(atom(type.c_str()));
    }
  }
  return targets;
}

std::optional<std::pair<Atom, Bytes>> X11Pasteboard::representation(const Contents& contents,
                                                                    Atom target) const {
  std::string name = atomName(target);
  bool textTarget = name == "TEXT" || std::ranges::find_if(textTargets(), [&](const char* t) {
                                        return name == t;
                                      }) != textTargets().end();
  // The text names all lead to the one UTF-8 entry; another target must match a stored type
  // exactly.
  auto found = contents.data.find(textTarget ? std::string(kPasteboardText) : name);
  if (found == contents.data.end()) return std::nullopt;
  if (target == XA_STRING) return std::pair{target, toBytes(convert(found->second, "ISO-8859-1", "UTF-8"))};
  // TEXT leaves the encoding to the owner, so the reply names the type actually sent.
  if (name == "TEXT") return std::pair{atom("UTF8_STRING"), found->second};
  return std::pair{target, found->second};
}

void X11Pasteboard::serve(const XEvent& event) {
  const XSelectionRequestEvent& request = event.xselectionrequest;
  const Contents* contents = nullptr;
  Time since = CurrentTime;
  // A selection lost meanwhile leaves `contents` null, and the request is refused below.
  if (request.selection == clipboardAtom() && ownsClipboard_) {
    contents = &contents_;
    since = ownedSince_;
  } else if (request.selection == XA_PRIMARY && ownsPrimary_ && primary_) {
    contents = &*primary_;
    since = primarySince_;
  }
  // Obsolete clients name no property: the target's name stands in.
  Atom property = request.property != None ? request.property : request.target;
  bool answered = false;
  XErrorTrap trap;
  if (contents && request.target == atom("TARGETS")) {
    auto targets = offeredTargets(*contents);
    // Xlib takes format 32 data as an array of C longs, whatever their size.
    std::vector<long> items(targets.begin(), targets.end());
    XChangeProperty(xdisplay(), request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(items.data()), static_cast<int>(items.size()));
    answered = true;
  } else if (contents && request.target == atom("TIMESTAMP")) {
    long time = static_cast<long>(since);
    XChangeProperty(xdisplay(), request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&time), 1);
    answered = true;
  } else if (contents) {
    auto served = representation(*contents, request.target);
    // Larger copies than one request can carry are refused rather than sent in pieces.
    if (served && served->second.size() <= maxPropertyBytes()) {
      XChangeProperty(xdisplay(), request.requestor, property, served->first, 8, PropModeReplace,
                      served->second.data(), static_cast<int>(served->second.size()));
      answered = true;
    }
  }
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  // None tells the requestor it was refused. A reply goes out either way, so it need not wait for
  // a timeout.
  reply.xselection.property = answered ? property : None;
  reply.xselection.time = request.time;
  // With no event mask the event goes to the client that created the requestor window.
  XSendEvent(xdisplay(), request.requestor, False, NoEventMask, &reply);
  // A requestor that went away meanwhile only costs its own request.
  trap.check();
}

}  // namespace quillmar::gtk
