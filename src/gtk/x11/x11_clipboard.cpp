// X11Clipboard: XFixes owner notices, ICCCM conversions (INCR both ways for large transfers), an
// unmapped window of our own that owns CLIPBOARD (and PRIMARY on a paste) to serve own writes,
// and the hand-over of the own copy to the session's clipboard manager at exit.
#include "gtk/x11/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <algorithm>
#include <climits>

#include "gtk/x11/x11_util.h"

namespace quillmar::gtk {
namespace {

// A single copy larger than this is given up rather than held in memory.
constexpr std::size_t kMaxTransferBytes = 128u << 20;
// Owners offer a few dozen targets. A list of up to this many is searched whole for the targets
// this program reads or heeds; of a longer one, made only to stall us, only this many.
constexpr long kMaxTargets = 1 << 16;
// Only this many of them are named (one round trip per name would let a peer stall us).
constexpr std::size_t kNamedTargets = 256;
// Own representations larger than this go out in INCR chunks of this size, so that neither the
// requestor's limit on one request nor one long write holds anything up.
constexpr std::size_t kChunkBytes = 1u << 20;
// A requestor that takes no chunk for this long has gone or stalled: its transfer ends.
constexpr double kServeStallSeconds = 5.0;

// Text targets in the order they are read; STRING is Latin-1.
const std::vector<const char*>& textTargets() {
  static const std::vector<const char*> names{"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};
  return names;
}

// Targets looked for across the whole list, wherever an owner puts them.
const std::vector<const char*>& heededTargets() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> all = textTargets();
    for (const auto& picture : kClipboardPictures) all.push_back(picture.type);
    all.insert(all.end(), {kClipboardConcealed, kClipboardPasswordHint});
    return all;
  }();
  return names;
}

bool isTextTarget(const std::string& name) {
  return std::ranges::any_of(textTargets(), [&](const char* text) { return name == text; });
}

// Protocol targets that say nothing about the contents.
bool isProtocolTarget(const std::string& name) {
  static const std::vector<std::string> names{"TARGETS",         "TIMESTAMP",       "MULTIPLE",
                                              "SAVE_TARGETS",    "DELETE",          "INCR",
                                              "INSERT_PROPERTY", "INSERT_SELECTION"};
  return std::ranges::find(names, name) != names.end();
}

Atom clipboardAtom() { return atom("CLIPBOARD"); }

// How the bytes of a target being read are taken in: text made valid UTF-8 as it arrives.
ReceivedBytes::Kind receivedKind(const std::pair<Atom, std::string>& target) {
  if (target.first == XA_STRING) return ReceivedBytes::Kind::Latin1;
  if (target.second == kClipboardText) return ReceivedBytes::Kind::UTF8;
  return ReceivedBytes::Kind::Binary;
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

guint milliseconds(double seconds) { return static_cast<guint>(seconds * 1000); }

std::string convert(const Bytes& bytes, const char* to, const char* from) {
  gsize written = 0;
  GCharPtr converted(g_convert_with_fallback(reinterpret_cast<const gchar*>(bytes.data()),
                                             static_cast<gssize>(bytes.size()), to, from, "?",
                                             nullptr, &written, nullptr));
  if (!converted) return {};
  return std::string(converted.get(), written);
}

struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  Bytes bytes;  // format 32 items are held as C longs, the way Xlib returns them
};

// Reads a property of ours, at most `maxUnits` 32-bit units of it, and deletes it when it was
// read whole (which asks an INCR sender for its next chunk).
std::optional<Property> readProperty(Window window, Atom name, long maxUnits = LONG_MAX / 4) {
  Property property;
  unsigned long remaining = 0;
  unsigned char* raw = nullptr;
  XErrorTrap trap;
  int status =
      XGetWindowProperty(xdisplay(), window, name, 0, maxUnits, True, AnyPropertyType,
                         &property.type, &property.format, &property.items, &remaining, &raw);
  XPtr<unsigned char> data(raw);
  if (trap.check() != 0 || status != Success) return std::nullopt;
  std::size_t unit = property.format == 32 ? sizeof(long) : property.format == 16 ? 2 : 1;
  if (data) property.bytes.assign(data.get(), data.get() + property.items * unit);
  return property;
}

std::vector<Atom> atomsOf(const Property& property) {
  if (property.format != 32) return {};
  const auto* items = reinterpret_cast<const long*>(property.bytes.data());
  return std::vector<Atom>(items, items + property.items);
}

// The names of the offered targets: the first ones as the server names them, in one round trip,
// then the heeded ones found among the rest by their atoms.
std::vector<std::string> offeredTargetNames(const std::vector<Atom>& offered) {
  const auto named =
      offered.begin() + static_cast<std::ptrdiff_t>(std::min(offered.size(), kNamedTargets));
  std::vector<std::string> names = atomNames({offered.begin(), named});
  if (named == offered.end()) return names;
  for (const char* name : heededTargets()) {
    if (std::ranges::find(names, name) == names.end() &&
        std::find(named, offered.end(), atom(name)) != offered.end())
      names.emplace_back(name);
  }
  return names;
}

void setAtoms(Window window, Atom property, const std::vector<Atom>& atoms) {
  std::vector<long> items(atoms.begin(), atoms.end());
  XChangeProperty(xdisplay(), window, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(items.data()), static_cast<int>(items.size()));
}

}  // namespace

X11Clipboard::X11Clipboard(double stallSeconds, double readSeconds)
    : stallSeconds_(stallSeconds),
      readSeconds_(readSeconds),
      transferProperty_(atom("QUILLMAR_SELECTION")) {
  Display* display = xdisplay();
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  window_ = XCreateWindow(display, xroot(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWEventMask, &attributes);
  int errorBase = 0, major = 5, minor = 0;
  if (XFixesQueryExtension(display, &fixesEventBase_, &errorBase) &&
      XFixesQueryVersion(display, &major, &minor)) {
    watchOwners();
  } else {
    fixesEventBase_ = -1;
    g_warning("the X server has no XFixes: copies of other programs are only found by looking");
  }
  owner_ = XGetSelectionOwner(display, clipboardAtom());  // what is on it at start is not news
  gdk_window_add_filter(nullptr, filterEvent, this);
  XFlush(display);
}

void X11Clipboard::watchOwners() {
  XFixesSelectSelectionInput(xdisplay(), xroot(), clipboardAtom(),
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
}

// The notices of a live connection are not lost, but this costs one round trip: asking again
// (a repeated selection is harmless) and comparing the owner with the one last read covers a
// notice that never came, and is all a server without XFixes offers. A new copy by the same
// owner window is not told apart this way; XFixes reports those.
void X11Clipboard::recheck() {
  if (fixesEventBase_ >= 0) watchOwners();
  const Window owner = XGetSelectionOwner(xdisplay(), clipboardAtom());
  if (fetch_ || owner == owner_ || owner == window_) return;
  ownerChanged(owner, CurrentTime);
}

X11Clipboard::~X11Clipboard() {
  gdk_window_remove_filter(nullptr, filterEvent, this);
  XDestroyWindow(xdisplay(), window_);
  XFlush(xdisplay());
}

SharedBytes X11Clipboard::data(const std::string& type) { return contents_.find(type); }

// ---- events ----

GdkFilterReturn X11Clipboard::filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  try {
    return static_cast<X11Clipboard*>(self)->handle(*static_cast<XEvent*>(xevent))
               ? GDK_FILTER_REMOVE
               : GDK_FILTER_CONTINUE;
  } catch (const std::exception& e) {
    g_warning("clipboard event failed: %s", e.what());
    return GDK_FILTER_CONTINUE;
  }
}

bool X11Clipboard::handle(XEvent& event) {
  if (fixesEventBase_ >= 0 && event.type == fixesEventBase_ + XFixesSelectionNotify) {
    auto& notice = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
    if (notice.selection == clipboardAtom()) ownerChanged(notice.owner, notice.selection_timestamp);
    return false;  // GDK follows the clipboard owner too
  }
  switch (event.type) {
    case SelectionNotify:
      if (event.xselection.requestor != window_) return false;
      selectionArrived(event);
      return true;
    case SelectionRequest:
      if (event.xselectionrequest.owner != window_) return false;
      serve(event);
      return true;
    case SelectionClear:
      if (event.xselectionclear.window != window_) return false;
      if (event.xselectionclear.selection == clipboardAtom()) ownsClipboard_ = false;
      if (event.xselectionclear.selection == XA_PRIMARY) ownsPrimary_ = false;
      return true;
    case PropertyNotify:
      return propertyChanged(event);
    default:
      return false;
  }
}

bool X11Clipboard::propertyChanged(const XEvent& event) {
  const XPropertyEvent& change = event.xproperty;
  // Chunks are handled from the loop, one per turn: a fast peer would otherwise keep GDK's
  // event dispatch, and so the whole loop, busy until the transfer ends.
  if (change.window == window_) {
    if (change.atom == transferProperty_ && change.state == PropertyNewValue && fetch_ &&
        fetch_->incremental && !chunkReader_) {
      auto read = [](gpointer self) -> gboolean {
        auto* board = static_cast<X11Clipboard*>(self);
        board->chunkReader_.released();
        if (board->fetch_ && board->fetch_->incremental) board->chunkArrived();
        return G_SOURCE_REMOVE;
      };
      chunkReader_ = GSourceId(g_idle_add_full(G_PRIORITY_DEFAULT, read, this, nullptr));
    }
    return true;
  }
  // A requestor has taken a chunk of a transfer: the next one goes out.
  if (change.state != PropertyDelete) return false;
  auto transfer = std::ranges::find_if(transfers_, [&](const Transfer& t) {
    return t.requestor == change.window && t.property == change.atom;
  });
  if (transfer == transfers_.end()) return false;
  if (handingOver_) {
    sendChunk(transfer);  // the loop no longer runs
    return true;
  }
  auto send = [](gpointer data) -> gboolean {
    auto* taken = static_cast<Transfer*>(data);
    taken->chunkSender.released();
    taken->board->sendChunk(taken->board->transferAt(taken));
    return G_SOURCE_REMOVE;
  };
  transfer->chunkSender = GSourceId(g_idle_add_full(G_PRIORITY_DEFAULT, send, &*transfer, nullptr));
  return true;
}

std::list<X11Clipboard::Transfer>::iterator X11Clipboard::transferAt(const Transfer* transfer) {
  return std::ranges::find_if(transfers_, [&](const Transfer& t) { return &t == transfer; });
}

// ---- reading another owner's copy ----

void X11Clipboard::ownerChanged(Window owner, Time time) {
  if (owner == window_) return;  // counted when written
  // A notice about an owner we have replaced since is stale.
  if (ownsClipboard_ && XGetSelectionOwner(xdisplay(), clipboardAtom()) == window_) return;
  ownsClipboard_ = false;
  owner_ = owner;
  stopFetch();
  if (owner == None) {
    // The owner went away: the clipboard is empty now.
    contents_ = {};
    ++changeCount_;
    return;
  }
  fetch_ = Fetch{time, {{atom("TARGETS"), ""}}, false, ReceivedBytes(), {}};
  auto tooLong = [](gpointer self) -> gboolean {
    auto* board = static_cast<X11Clipboard*>(self);
    board->deadlineTimer_.released();
    board->finishFetch();
    return G_SOURCE_REMOVE;
  };
  deadlineTimer_ = GSourceId(g_timeout_add(milliseconds(readSeconds_), tooLong, this));
  requestNext();
}

void X11Clipboard::requestNext() {
  if (fetch_->queue.empty()) {
    finishFetch();
    return;
  }
  XDeleteProperty(xdisplay(), window_, transferProperty_);
  XConvertSelection(xdisplay(), clipboardAtom(), fetch_->queue.front().first, transferProperty_,
                    window_, fetch_->time);
  XFlush(xdisplay());
  armStallTimer();
}

void X11Clipboard::armStallTimer() {
  auto stalled = [](gpointer self) -> gboolean {
    auto* board = static_cast<X11Clipboard*>(self);
    board->stallTimer_.released();
    board->finishFetch();
    return G_SOURCE_REMOVE;
  };
  stallTimer_ = GSourceId(g_timeout_add(milliseconds(stallSeconds_), stalled, this));
}

void X11Clipboard::selectionArrived(const XEvent& notice) {
  const XSelectionEvent& event = notice.xselection;
  // Late answers to an abandoned read carry another target or time.
  if (!fetch_ || fetch_->incremental || event.selection != clipboardAtom() ||
      event.target != fetch_->queue.front().first || event.time != fetch_->time)
    return;
  if (event.property == None) {
    targetDone(std::nullopt);
    return;
  }
  const bool targets = event.target == atom("TARGETS");
  auto property = readProperty(window_, event.property, targets ? kMaxTargets : LONG_MAX / 4);
  if (!property) {
    targetDone(std::nullopt);
  } else if (property->type == atom("INCR")) {
    // Deleting the property (done by the read) asks the owner for the first chunk. Its size, a
    // lower bound, saves growing the buffer by copies.
    fetch_->incremental = true;
    fetch_->received = ReceivedBytes(receivedKind(fetch_->queue.front()));
    if (auto announced = atomsOf(*property); !announced.empty())
      fetch_->received.reserve(std::min<std::size_t>(announced.front(), kMaxTransferBytes));
    armStallTimer();
  } else if (targets) {
    targetsArrived(offeredTargetNames(atomsOf(*property)));
  } else {
    ReceivedBytes received(receivedKind(fetch_->queue.front()));
    received.append(property->bytes.data(), property->bytes.size());
    targetDone(std::move(received));
  }
}

void X11Clipboard::chunkArrived() {
  auto chunk = readProperty(window_, transferProperty_);
  if (!chunk) return;
  if (chunk->items == 0) {
    fetch_->incremental = false;
    targetDone(std::move(fetch_->received));
    return;
  }
  if (fetch_->received.received() + chunk->bytes.size() > kMaxTransferBytes) {
    finishFetch();
    return;
  }
  fetch_->received.append(chunk->bytes.data(), chunk->bytes.size());
  // Progress: the stall limit counts from this chunk; the read's own deadline still holds.
  armStallTimer();
}

void X11Clipboard::targetsArrived(const std::vector<std::string>& names) {
  auto& fetch = *fetch_;
  fetch.queue.erase(fetch.queue.begin());
  auto& types = fetch.contents.types;
  for (const auto& name : names) {
    if (!name.empty() && !isProtocolTarget(name)) types.push_back(name);
  }
  auto offered = [&](const std::string& name) {
    return std::ranges::find(types, name) != types.end();
  };
  // Text wins: a picture offered beside it is not fetched, so a slow picture never costs the text.
  auto text = std::ranges::find_if(textTargets(), offered);
  if (text != textTargets().end()) {
    fetch.queue.emplace_back(atom(*text), kClipboardText);
    if (!offered(kClipboardText)) types.push_back(kClipboardText);
  } else if (auto picture =
                 std::ranges::find_if(kClipboardPictures, offered, &ClipboardPictureType::type);
             picture != std::ranges::end(kClipboardPictures)) {
    fetch.queue.emplace_back(atom(picture->type), picture->type);
  }
  requestNext();
}

void X11Clipboard::targetDone(std::optional<ReceivedBytes> received) {
  auto& fetch = *fetch_;
  // An owner that refuses TARGETS offers nothing we can name.
  if (fetch.queue.front().first == atom("TARGETS")) {
    targetsArrived({});
    return;
  }
  auto [target, type] = fetch.queue.front();
  fetch.queue.erase(fetch.queue.begin());
  if (received) fetch.contents.data[type] = std::make_shared<const Bytes>(received->take());
  requestNext();
}

// Ends the read, complete or not: what arrived before a target was cut short is kept.
void X11Clipboard::finishFetch() {
  Contents contents = std::move(fetch_->contents);
  stopFetch();
  XDeleteProperty(xdisplay(), window_, transferProperty_);
  contents_ = std::move(contents);
  ++changeCount_;
  if (ready_) ready_();
}

void X11Clipboard::stopFetch() {
  if (fetch_ && fetch_->incremental) {
    const std::string fresh = "QUILLMAR_SELECTION_" + std::to_string(++retiredProperties_);
    transferProperty_ = atom(fresh.c_str());
  }
  fetch_.reset();
  chunkReader_.clear();
  stallTimer_.clear();
  deadlineTimer_.clear();
}

// ---- own writes ----

void X11Clipboard::clearContents() {
  stopFetch();
  contents_ = {};
  takeOwnership(clipboardAtom());
  ++changeCount_;
}

void X11Clipboard::setText(const std::string& text) {
  contents_.put(kClipboardText, toBytes(text));
}

void X11Clipboard::setData(const std::string& type, const Bytes& data) {
  contents_.put(type, data);
}

void X11Clipboard::writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) {
  for (const auto& [type, bytes] : representations) setData(type, bytes);
}

void X11Clipboard::promiseData(const std::string& type, DataMaker make) {
  contents_.promise(type, std::move(make));
}

void X11Clipboard::mirrorToPrimary() {
  primary_ = contents_;
  takeOwnership(XA_PRIMARY);
}

void X11Clipboard::takeOwnership(Atom selection) {
  Time time = serverTime();
  XSetSelectionOwner(xdisplay(), selection, window_, time);
  bool owned = XGetSelectionOwner(xdisplay(), selection) == window_;
  if (selection == XA_PRIMARY) {
    ownsPrimary_ = owned;
    primarySince_ = time;
  } else {
    ownsClipboard_ = owned;
    ownedSince_ = time;
    owner_ = window_;
  }
  if (!owned) g_warning("the X server refused the selection to this program");
}

Time X11Clipboard::serverTime() {
  // An empty append to a property of our own window: its notice carries the server's time.
  Atom stamp = atom("QUILLMAR_TIMESTAMP");
  XChangeProperty(xdisplay(), window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  auto isStamp = [](Display*, XEvent* e, XPointer arg) -> Bool {
    return e->type == PropertyNotify && e->xproperty.atom == *reinterpret_cast<Atom*>(arg);
  };
  XIfEvent(xdisplay(), &event, isStamp, reinterpret_cast<XPointer>(&stamp));
  return event.xproperty.time;
}

// ---- serving own writes ----

std::vector<Atom> X11Clipboard::offeredTargets(const Contents& contents) const {
  std::vector<Atom> targets{atom("TARGETS"), atom("TIMESTAMP")};
  for (const auto& type : contents.types) {
    if (type == kClipboardText) {
      for (const char* name : textTargets()) targets.push_back(atom(name));
      targets.push_back(atom("TEXT"));
    } else {
      targets.push_back(atom(type.c_str()));
    }
  }
  return targets;
}

std::optional<std::pair<Atom, SharedBytes>> X11Clipboard::representation(Contents& contents,
                                                                         Atom target) {
  std::string name = atomName(target);
  const bool textTarget = name == "TEXT" || isTextTarget(name);
  SharedBytes found = contents.find(textTarget ? std::string(kClipboardText) : name);
  if (!found) return std::nullopt;
  if (target == XA_STRING) {
    return std::pair{
        target, std::make_shared<const Bytes>(toBytes(convert(*found, "ISO-8859-1", "UTF-8")))};
  }
  if (name == "TEXT") return std::pair{atom("UTF8_STRING"), found};
  return std::pair{target, found};
}

void X11Clipboard::serve(const XEvent& event) {
  const XSelectionRequestEvent& request = event.xselectionrequest;
  Contents* contents = nullptr;
  Time since = CurrentTime;
  if (request.selection == clipboardAtom() && ownsClipboard_) {
    contents = &contents_;
    since = ownedSince_;
  } else if (request.selection == XA_PRIMARY && ownsPrimary_ && primary_) {
    contents = &*primary_;
    since = primarySince_;
  }
  // Obsolete clients name no property: the target's name stands in.
  Atom property = request.property != None ? request.property : request.target;
  XErrorTrap trap;
  const bool answered = contents && answer(event, *contents, since, property);
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = answered ? property : None;
  reply.xselection.time = request.time;
  XSendEvent(xdisplay(), request.requestor, False, NoEventMask, &reply);
  // A requestor that went away meanwhile only costs its own request.
  trap.check();
}

bool X11Clipboard::answer(const XEvent& event, Contents& contents, Time since, Atom property) {
  const XSelectionRequestEvent& request = event.xselectionrequest;
  Display* display = xdisplay();
  if (request.target == atom("TARGETS")) {
    setAtoms(request.requestor, property, offeredTargets(contents));
    return true;
  }
  if (request.target == atom("TIMESTAMP")) {
    long time = static_cast<long>(since);
    XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&time), 1);
    return true;
  }
  auto served = representation(contents, request.target);
  if (!served) return false;
  auto& [type, bytes] = *served;
  if (bytes->size() > kChunkBytes) {
    startTransfer(request.requestor, property, type, std::move(bytes));
  } else {
    XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace, bytes->data(),
                    static_cast<int>(bytes->size()));
  }
  return true;
}

// ICCCM's INCR: the reply names the size; each time the requestor deletes the property, the next
// chunk goes out, and an empty one ends the transfer.
void X11Clipboard::startTransfer(Window requestor, Atom property, Atom type, SharedBytes bytes) {
  Display* display = xdisplay();
  auto other =
      std::ranges::find_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor; });
  long mask = 0;
  if (other != transfers_.end()) {
    mask = other->requestorMask;
  } else {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, requestor, &attributes)) mask = attributes.your_event_mask;
    XSelectInput(display, requestor, mask | PropertyChangeMask);
  }
  long size = static_cast<long>(bytes->size());
  XChangeProperty(display, requestor, property, atom("INCR"), 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&size), 1);
  auto& transfer = transfers_.emplace_back();
  transfer.board = this;
  transfer.requestor = requestor;
  transfer.property = property;
  transfer.type = type;
  transfer.bytes = std::move(bytes);
  transfer.requestorMask = mask;
  armTransferTimer(transfer);
}

void X11Clipboard::armTransferTimer(Transfer& transfer) {
  auto stalled = [](gpointer data) -> gboolean {
    auto* transfer = static_cast<Transfer*>(data);
    transfer->stallTimer.released();
    transfer->board->endTransfer(transfer->board->transferAt(transfer));
    return G_SOURCE_REMOVE;
  };
  transfer.stallTimer =
      GSourceId(g_timeout_add(milliseconds(kServeStallSeconds), stalled, &transfer));
}

void X11Clipboard::sendChunk(std::list<Transfer>::iterator transfer) {
  std::size_t size = std::min(kChunkBytes, transfer->bytes->size() - transfer->sent);
  XErrorTrap trap;
  XChangeProperty(xdisplay(), transfer->requestor, transfer->property, transfer->type, 8,
                  PropModeReplace, transfer->bytes->data() + transfer->sent,
                  static_cast<int>(size));
  const bool gone = trap.check() != 0;
  transfer->sent += size;
  if (size == 0 || gone) {
    endTransfer(transfer);
  } else {
    armTransferTimer(*transfer);
  }
}

void X11Clipboard::endTransfer(std::list<Transfer>::iterator transfer) {
  const Window requestor = transfer->requestor;
  const long mask = transfer->requestorMask;
  transfers_.erase(transfer);
  if (std::ranges::any_of(transfers_, [&](const Transfer& t) { return t.requestor == requestor; }))
    return;
  XErrorTrap trap;
  XSelectInput(xdisplay(), requestor, mask);
  trap.check();
}

// ---- the hand-over at exit ----

std::vector<Atom> X11Clipboard::targetsToSave() {
  std::vector<Atom> targets;
  for (Atom target : offeredTargets(contents_)) {
    std::string name = atomName(target);
    // Forms made on request could take longer than the hand-over may.
    if (!isProtocolTarget(name) && !contents_.promised.contains(name)) targets.push_back(target);
  }
  return targets;
}

void X11Clipboard::handOver(double seconds) {
  Display* display = xdisplay();
  const Atom manager = atom("CLIPBOARD_MANAGER");
  if (!ownsClipboard_ || XGetSelectionOwner(display, manager) == None) return;
  const Atom request = atom("QUILLMAR_SAVE_TARGETS");
  setAtoms(window_, request, targetsToSave());
  XConvertSelection(display, manager, atom("SAVE_TARGETS"), request, window_, CurrentTime);
  XFlush(display);
  // The manager now reads the copy from us: serve it here, outside the main loop, which may
  // already be gone; events meant for others stay queued.
  auto ours = [](Display*, XEvent* event, XPointer self) -> Bool {
    const auto& board = *reinterpret_cast<X11Clipboard*>(self);
    switch (event->type) {
      case SelectionNotify:
        return event->xselection.requestor == board.window_;
      case SelectionRequest:
        return event->xselectionrequest.owner == board.window_;
      case SelectionClear:
        return event->xselectionclear.window == board.window_;
      case PropertyNotify:
        return event->xproperty.window == board.window_ ||
               std::ranges::any_of(board.transfers_, [&](const Transfer& t) {
                 return t.requestor == event->xproperty.window;
               });
      default:
        return False;
    }
  };
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  handingOver_ = true;
  for (;;) {
    XEvent event;
    while (XCheckIfEvent(display, &event, ours, reinterpret_cast<XPointer>(this))) {
      if (event.type == SelectionNotify && event.xselection.selection == manager) return;
      handle(event);
    }
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) {
      g_warning("the clipboard manager did not take the copy within %.1f s", seconds);
      return;
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left / 1000) + 1);
  }
}

}  // namespace quillmar::gtk
