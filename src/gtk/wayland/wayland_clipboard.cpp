// WaylandClipboard on ext-data-control-v1 or wlr-data-control: the two protocols carry the same
// requests and events under different names, so one template drives either.
#include "gtk/wayland/wayland_clipboard.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "ext-data-control-v1-client-protocol.h"
#include "gtk/glib_run_loop.h"
#include "gtk/wayland/wayland_ptr.h"
#include "gtk/wayland/wayland_session.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace quillmar::gtk {
namespace {

// A single copy larger than this is given up rather than held in memory.
constexpr std::size_t kMaxTransferBytes = 128u << 20;
// Size of the stack buffer in readable(), which reads piece after piece of at most 65536 bytes
// until the pipe is empty for now.
constexpr std::size_t kChunkBytes = 64u << 10;
// A reader of own contents may pause this many times the read deadline before it is dropped.
constexpr double kSendingPatience = 5.0;

// Text types in the order they are read; all of them carry UTF-8 on Wayland.
const std::vector<std::string>& textTypes() {
  // The order decides what startFetch() asks for: a client offering "STRING" and "UTF8_STRING" is
  // read as "UTF8_STRING". publish() offers all five names for own text, and send() maps each of
  // them back to kClipboardText.
  static const std::vector<std::string> names{"text/plain;charset=utf-8", "UTF8_STRING",
                                              "text/plain", "TEXT", "STRING"};
  return names;
}

bool isTextType(const std::string& name) {
  return std::ranges::find(textTypes(), name) != textTypes().end();
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

wl_proxy* proxy(void* object) { return static_cast<wl_proxy*>(object); }

}  // namespace

// ---- the protocols ----

class WaylandClipboard::Protocol {
 public:
  // Sources and offers cross this interface as plain wl_proxy pointers, so the clipboard can keep
  // either protocol's objects in the same maps without knowing their types.
  virtual ~Protocol() = default;
  virtual const char* name() const = 0;
  // False when the bound version is too old for the primary selection; mirrorToPrimary() asks
  // before it publishes there.
  virtual bool hasPrimary() const = 0;
  virtual void listen(WaylandClipboard& board) = 0;
  // Replaces the device with a new one on the same seat, which announces the selection held now.
  virtual void rearm(WaylandClipboard& board) = 0;
  // The caller owns the returned source and must give it back through destroySource(), which
  // SourceRelease does.
  virtual wl_proxy* createSource(WaylandClipboard& board) = 0;
  virtual void offer(wl_proxy* source, const char* mimeType) = 0;
  virtual void setSelection(wl_proxy* source) = 0;
  virtual void setPrimarySelection(wl_proxy* source) = 0;
  virtual void destroySource(wl_proxy* source) = 0;
  // The descriptor stays the caller's: readNext() closes its write end itself after the request
  // has gone out.
  virtual void receive(wl_proxy* offer, const char* mimeType, int fd) = 0;
  virtual void destroyOffer(wl_proxy* offer) = 0;
};

namespace {

// Compile-time table that maps one protocol's types, interface and generated functions to common
// names. DataControl and bindProtocol() use nothing else of the protocol, so the members here and
// in WlrNames must stay the same set.
struct ExtNames {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offer = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  using OfferListener = ext_data_control_offer_v1_listener;
  static constexpr const wl_interface* manager = &ext_data_control_manager_v1_interface;
  static constexpr std::uint32_t version = 1;
  static constexpr std::uint32_t primarySince = 1;
  static constexpr auto getDevice = ext_data_control_manager_v1_get_data_device;
  static constexpr auto createSource = ext_data_control_manager_v1_create_data_source;
  static constexpr auto destroyManager = ext_data_control_manager_v1_destroy;
  static constexpr auto addDeviceListener = ext_data_control_device_v1_add_listener;
  static constexpr auto setSelection = ext_data_control_device_v1_set_selection;
  static constexpr auto setPrimarySelection = ext_data_control_device_v1_set_primary_selection;
  static constexpr auto destroyDevice = ext_data_control_device_v1_destroy;
  static constexpr auto addSourceListener = ext_data_control_source_v1_add_listener;
  static constexpr auto offer = ext_data_control_source_v1_offer;
  static constexpr auto destroySource = ext_data_control_source_v1_destroy;
  static constexpr auto addOfferListener = ext_data_control_offer_v1_add_listener;
  static constexpr auto receive = ext_data_control_offer_v1_receive;
  static constexpr auto destroyOffer = ext_data_control_offer_v1_destroy;
};

struct WlrNames {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offer = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  using OfferListener = zwlr_data_control_offer_v1_listener;
  static constexpr const wl_interface* manager = &zwlr_data_control_manager_v1_interface;
  static constexpr std::uint32_t version = 2;
  // With a compositor that announces version 1, bindProtocol() stores min(1, 2) = 1, and
  // hasPrimary() is false because 1 < 2.
  static constexpr std::uint32_t primarySince = 2;
  static constexpr auto getDevice = zwlr_data_control_manager_v1_get_data_device;
  static constexpr auto createSource = zwlr_data_control_manager_v1_create_data_source;
  static constexpr auto destroyManager = zwlr_data_control_manager_v1_destroy;
  static constexpr auto addDeviceListener = zwlr_data_control_device_v1_add_listener;
  static constexpr auto setSelection = zwlr_data_control_device_v1_set_selection;
  static constexpr auto setPrimarySelection = zwlr_data_control_device_v1_set_primary_selection;
  static constexpr auto destroyDevice = zwlr_data_control_device_v1_destroy;
  static constexpr auto addSourceListener = zwlr_data_control_source_v1_add_listener;
  static constexpr auto offer = zwlr_data_control_source_v1_offer;
  static constexpr auto destroySource = zwlr_data_control_source_v1_destroy;
  static constexpr auto addOfferListener = zwlr_data_control_offer_v1_add_listener;
  static constexpr auto receive = zwlr_data_control_offer_v1_receive;
  static constexpr auto destroyOffer = zwlr_data_control_offer_v1_destroy;
};

// Every callback hands its event to the clipboard, keeping exceptions out of libwayland.
void deliver(const RunLoop::Task& task) { runGuarded(task, "a clipboard event"); }

// Implements Protocol for one table of names. Events arrive in captureless lambdas whose `data` is
// the WaylandClipboard given at registration, so the clipboard must outlive the device and its
// sources; its destructor releases them for that reason.
template <typename P>
class DataControl final : public WaylandClipboard::Protocol {
 public:
  // Takes over the manager and asks it for the device at once; no events are handled until
  // listen() has attached the listener.
  DataControl(typename P::Manager* manager, wl_seat* seat, std::uint32_t version)
      : manager_(manager), seat_(seat), device_(P::getDevice(manager, seat)), version_(version) {}

  const char* name() const override { return P::manager->name; }
  bool hasPrimary() const override { return version_ >= P::primarySince; }

  void listen(WaylandClipboard& board) override {
    // Static because libwayland keeps only the pointer to a listener, which must stay valid as
    // long as the proxies using it. The lambdas stand in the order of the protocol's events: new
    // offer, selection, finished, primary selection.
    static const typename P::DeviceListener listener{
        [](void* data, typename P::Device*, typename P::Offer* offer) {
          deliver([&] { static_cast<WaylandClipboard*>(data)->introduced(proxy(offer)); });
          static const typename P::OfferListener offerListener{[](void* data,
                                                                  typename P::Offer* offer,
                                                                  const char* mimeType) {
            deliver([&] { static_cast<WaylandClipboard*>(data)->offered(proxy(offer), mimeType); });
          }};
          // Must be attached inside this callback: the offer's MIME types follow as events of
          // their own, and events for a proxy without a listener are dropped. By then introduced()
          // has made the entry that offered() fills.
          P::addOfferListener(offer, &offerListener, data);
        },
        [](void* data, typename P::Device*, typename P::Offer* offer) {
          deliver([&] { static_cast<WaylandClipboard*>(data)->selection(proxy(offer)); });
        },
        [](void* data, typename P::Device*) {
          deliver([&] { static_cast<WaylandClipboard*>(data)->finished(); });
        },
        [](void* data, typename P::Device*, typename P::Offer* offer) {
          deliver([&] { static_cast<WaylandClipboard*>(data)->primarySelection(proxy(offer)); });
        }};
    P::addDeviceListener(device_.get(), &listener, &board);
  }

  void rearm(WaylandClipboard& board) override {
    device_.reset();  // the withdrawn device goes before its replacement is asked for
    device_.reset(P::getDevice(manager_.get(), seat_));
    listen(board);
  }

  wl_proxy* createSource(WaylandClipboard& board) override {
    static const typename P::SourceListener listener{
        [](void* data, typename P::Source* source, const char* mimeType, std::int32_t fd) {
          deliver([&] { static_cast<WaylandClipboard*>(data)->send(proxy(source), mimeType, fd); });
        },
        [](void* data, typename P::Source* source) {
          deliver([&] { static_cast<WaylandClipboard*>(data)->cancelled(proxy(source)); });
        }};
    typename P::Source* source = P::createSource(manager_.get());
    P::addSourceListener(source, &listener, &board);
    return proxy(source);
  }
  void offer(wl_proxy* source, const char* mimeType) override {
    P::offer(cast<typename P::Source>(source), mimeType);
  }
  void setSelection(wl_proxy* source) override {
    P::setSelection(device_.get(), cast<typename P::Source>(source));
  }
  void setPrimarySelection(wl_proxy* source) override {
    P::setPrimarySelection(device_.get(), cast<typename P::Source>(source));
  }
  void destroySource(wl_proxy* source) override {
    P::destroySource(cast<typename P::Source>(source));
  }
  void receive(wl_proxy* offer, const char* mimeType, int fd) override {
    P::receive(cast<typename P::Offer>(offer), mimeType, fd);
  }
  void destroyOffer(wl_proxy* offer) override { P::destroyOffer(cast<typename P::Offer>(offer)); }

 private:
  // The generated protocol types are opaque names for a wl_proxy, so the cast changes only the
  // static type. The caller must pass an object made by this same protocol.
  template <typename T>
  static T* cast(wl_proxy* object) {
    return reinterpret_cast<T*>(object);
  }

  WaylandPtr<typename P::Manager, P::destroyManager> manager_;
  wl_seat* seat_;                                            // the session's, which outlives this
  WaylandPtr<typename P::Device, P::destroyDevice> device_;  // after the manager: destroyed first
  std::uint32_t version_;
};

// Returns null when the compositor does not announce the manager or the session has no seat, which
// lets create() go on to the next protocol. The version kept is the lower of the announced one and
// the one the table supports.
template <typename P>
std::unique_ptr<WaylandClipboard::Protocol> bindProtocol(WaylandSession& session) {
  auto version = session.version(P::manager->name);
  if (!version || !session.seat()) return nullptr;
  auto* manager = static_cast<typename P::Manager*>(session.bind(*P::manager, P::version));
  return std::make_unique<DataControl<P>>(manager, session.seat(), std::min(*version, P::version));
}

}  // namespace

// ---- the clipboard ----

std::unique_ptr<WaylandClipboard> WaylandClipboard::create(WaylandSession& session,
                                                           double stallSeconds) {
  // The ext protocol is preferred; wlr is bound only when the first attempt gave nothing.
  auto protocol = bindProtocol<ExtNames>(session);
  if (!protocol) protocol = bindProtocol<WlrNames>(session);
  if (!protocol) return nullptr;
  std::unique_ptr<WaylandClipboard> board(
      new WaylandClipboard(session, std::move(protocol), stallSeconds));
  // The compositor announces the selection it holds now: read as the starting state.
  session.roundtrip();
  // From here on a selection counts as a change. One announced during the roundtrip was marked
  // `initial` in its fetch, so it stays uncounted even if its bytes arrive later from the main
  // loop.
  board->started_ = true;
  return board;
}

WaylandClipboard::WaylandClipboard(WaylandSession& session, std::unique_ptr<Protocol> protocol,
                                   double stallSeconds)
    : session_(session), protocol_(std::move(protocol)), stallSeconds_(stallSeconds) {
  // A reader that closes its end early must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // Comes before create()'s roundtrip, so that the listener is in place when the first selection
  // is announced.
  protocol_->listen(*this);
}

WaylandClipboard::~WaylandClipboard() {
  // The order matters: offers and sources are released through the raw Protocol pointer in their
  // deleters, so both maps must be empty before protocol_ goes. The flush then sends the destroy
  // requests still buffered.
  abandonFetch();
  sendings_.clear();
  offers_.clear();
  sources_.clear();
  protocol_.reset();
  session_.flush();
}

const char* WaylandClipboard::protocolName() const { return protocol_->name(); }

SharedBytes WaylandClipboard::data(const std::string& type) { return contents_.find(type); }

void WaylandClipboard::OfferRelease::operator()(wl_proxy* offer) const {
  protocol->destroyOffer(offer);
}

void WaylandClipboard::SourceRelease::operator()(wl_proxy* source) const {
  protocol->destroySource(source);
}

// ---- the selection of other clients ----

// Each offer is owned from its announcement until it is replaced, whether or not it ever becomes
// the selection.
void WaylandClipboard::introduced(wl_proxy* offer) {
  // The entry starts without types; offered() adds them one event at a time, before the offer is
  // named as a selection.
  offers_.try_emplace(offer, Offer{{offer, {protocol_.get()}}, {}});
}

void WaylandClipboard::offered(wl_proxy* offer, const char* mimeType) {
  if (auto found = offers_.find(offer); found != offers_.end())
    found->second.types.emplace_back(mimeType);
}

void WaylandClipboard::selection(wl_proxy* offer) {
  withdrawn_ = false;  // the device works
  if (current_) {
    // A fetch still reading the replaced offer has to stop before the offer is destroyed;
    // otherwise readNext() could ask a dead proxy for the next queued type.
    if (fetch_ && fetch_->offer == current_) abandonFetch();
    offers_.erase(current_);
  }
  current_ = offer;
  // Our own write coming back: counted when it was written.
  if (source_ && ownAnnouncements_ > 0) {
    // contents_ already holds what was written, so nothing is fetched. Two quick writes raise the
    // counter to 2 and their two announcements bring it back to 0; the first source's cancellation
    // in between leaves it alone, since source_ is already the second.
    --ownAnnouncements_;
    return;
  }
  // A null offer means that nothing is selected: the contents become empty, which counts as a
  // change once start-up is over, but ready_ is not called.
  if (!offer) {
    abandonFetch();
    contents_ = {};
    if (started_) ++changeCount_;
    return;
  }
  startFetch(offer, !started_);
}

// The primary selection of other clients is not read, so its offer is released at once. For a null
// offer the erase finds nothing.
void WaylandClipboard::primarySelection(wl_proxy* offer) { offers_.erase(offer); }

// The compositor withdrew the device (its seat went, its clipboard restarted): a new one takes
// over at once, so no copy goes unseen. One withdrawn before it announced anything is not
// replaced again until the next recheck, so a compositor that refuses does not keep us busy.
void WaylandClipboard::finished() {
  if (withdrawn_) {
    g_warning("the compositor ended clipboard control: copies are not seen until it is back");
    return;
  }
  // Set before rearm() and cleared only by selection(). If the new device is withdrawn as well
  // before it announces a selection, the next finished() ends in the warning instead of another
  // replacement.
  withdrawn_ = true;
  rearm();
}

void WaylandClipboard::rearm() {
  // The new device announces the selection held now; when that is our own, it is no copy.
  if (source_) ++ownAnnouncements_;
  protocol_->rearm(*this);
  session_.flush();
}

// The compositor announces every selection to the device: nothing to look at, unless the device
// was withdrawn and could not be replaced.
void WaylandClipboard::recheck() {
  if (withdrawn_) rearm();
}

// Plans the reading of one offer: at most one text type and one picture type are queued, while
// contents.types lists everything offered, including types whose bytes are not read. An earlier
// fetch is dropped, as only one runs at a time.
void WaylandClipboard::startFetch(wl_proxy* offer, bool initial) {
  abandonFetch();
  const auto found = offers_.find(offer);
  const auto names = found != offers_.end() ? found->second.types : std::vector<std::string>{};
  auto isOffered = [&](const std::string& name) {
    return std::ranges::find(names, name) != names.end();
  };
  fetch_.emplace();
  fetch_->offer = offer;
  fetch_->initial = initial;
  fetch_->contents.types = names;
  auto text = std::ranges::find_if(textTypes(), isOffered);
  if (text != textTypes().end()) {
    // Each queue entry pairs the name to ask the owner for with the name to store under. Text
    // offered only as "UTF8_STRING" is requested by that name but kept as kClipboardText, which is
    // then added to the types so that callers find it.
    fetch_->queue.emplace_back(*text, kClipboardText);
    if (!isOffered(kClipboardText)) fetch_->contents.types.push_back(kClipboardText);
  }
  // The first match in the order of kClipboardPictures wins; further picture formats stay listed
  // but unread.
  auto picture = std::ranges::find_if(kClipboardPictures, isOffered, &ClipboardPictureType::type);
  if (picture != std::ranges::end(kClipboardPictures))
    fetch_->queue.emplace_back(picture->type, picture->type);
  readNext();
}

// Opens a pipe for the front of the queue and returns; readable() takes the bytes from the main
// loop, and typeDone() comes back here until the queue is empty. fetch_ must be set.
void WaylandClipboard::readNext() {
  if (fetch_->queue.empty()) {
    finishFetch(true);
    return;
  }
  int ends[2];
  // Non-blocking, so that readable() can drain the pipe and return to the main loop;
  // close-on-exec, so that a child process does not inherit the write end and hold off the end of
  // file.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_warning("cannot read the clipboard: %s", std::strerror(errno));
    finishFetch(false);
    return;
  }
  protocol_->receive(fetch_->offer, fetch_->queue.front().first.c_str(), ends[1]);
  // The owner writes nothing until it gets this request, and the stall timer starts below, so the
  // request must not wait in the buffer.
  session_.flush();
  close(ends[1]);  // the compositor has passed it on: the owner's end closes when it is done
  fetch_->fd.reset(ends[0]);
  fetch_->received =
      ReceivedBytes(fetch_->queue.front().second == kClipboardText ? ReceivedBytes::Kind::UTF8
                                                                   : ReceivedBytes::Kind::Binary);
  fetch_->watch = GSourceId(
      g_unix_fd_add(ends[0], GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, this));
  armStallTimer();
}

// Drains the pipe until it would block. End of file completes the type; a read error skips just
// this type and goes on with the queue; too much data ends the whole fetch.
gboolean WaylandClipboard::readable(gint fd, GIOCondition, gpointer self) {
  auto* board = static_cast<WaylandClipboard*>(self);
  Fetch& fetch = *board->fetch_;
  std::uint8_t chunk[kChunkBytes];
  for (;;) {
    ssize_t count = read(fd, chunk, sizeof chunk);
    if (count > 0) {
      // Checked before the piece is taken and counted in bytes as sent, for each type anew:
      // exactly 134217728 bytes still pass, one more gives up.
      if (fetch.received.received() + count > kMaxTransferBytes) break;
      fetch.received.append(chunk, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) {
      // Restarted whenever the pipe runs dry, so the limit applies to a pause between pieces and
      // not to the whole transfer.
      board->armStallTimer();
      return G_SOURCE_CONTINUE;
    }
    // Returning G_SOURCE_REMOVE makes GLib remove this source, so the handle must give up its id
    // before typeDone() replaces the watch or drops the fetch.
    fetch.watch.released();
    board->typeDone(count == 0);
    return G_SOURCE_REMOVE;
  }
  fetch.watch.released();
  board->finishFetch(false);
  return G_SOURCE_REMOVE;
}

void WaylandClipboard::typeDone(bool complete) {
  Fetch& fetch = *fetch_;
  fetch.fd.reset();
  // Copies, not references: the entry they come from is erased on the next line.
  auto [mimeType, type] = fetch.queue.front();
  fetch.queue.erase(fetch.queue.begin());
  // After a read error the type gets no data but stays in contents.types; the types read before it
  // are kept.
  if (complete) fetch.contents.data[type] = std::make_shared<const Bytes>(fetch.received.take());
  readNext();
}

// Contents and flag are taken out first because abandonFetch() destroys the fetch. ready_ runs
// last, when contents_ and changeCount_ already show the new copy.
void WaylandClipboard::finishFetch(bool complete) {
  Contents contents = std::move(fetch_->contents);
  // A copy that could not be read whole brings no contents, only what it said it offers.
  if (!complete) contents.data.clear();
  const bool initial = fetch_->initial;
  abandonFetch();
  contents_ = std::move(contents);
  if (initial) return;
  ++changeCount_;
  if (ready_) ready_();
}

// Ends a fetch without reporting anything: the old contents and the change count stay as they are.
// Does no harm when no fetch is running.
void WaylandClipboard::abandonFetch() {
  stallTimer_.clear();
  if (!fetch_) return;
  fetch_.reset();
}

// Gives the owner stallSeconds_ from now to send something: with 2.0 the timer fires after 2000
// ms, and the fetch ends as incomplete.
void WaylandClipboard::armStallTimer() {
  stallTimer_ = GSourceId(g_timeout_add(
      static_cast<guint>(stallSeconds_ * 1000),
      [](gpointer self) -> gboolean {
        auto* board = static_cast<WaylandClipboard*>(self);
        board->stallTimer_.released();
        if (board->fetch_) board->finishFetch(false);
        return G_SOURCE_REMOVE;
      },
      this));
}

// ---- own writes ----

void WaylandClipboard::clearContents() {
  // Without this, a slow copy from another client could finish later and replace what is being
  // written now.
  abandonFetch();
  contents_ = {};
  // The one place where an own write is counted; the setters that follow only add to it, so
  // clearing and then setting three types is a single change.
  ++changeCount_;
  schedulePublish();
}

void WaylandClipboard::setText(const std::string& text) {
  contents_.put(kClipboardText, toBytes(text));
  schedulePublish();
}

void WaylandClipboard::setData(const std::string& type, const Bytes& data) {
  contents_.put(type, data);
  schedulePublish();
}

void WaylandClipboard::promiseData(const std::string& type, DataMaker make) {
  contents_.promise(type, std::move(make));
  schedulePublish();
}

void WaylandClipboard::writeItem(
    const std::vector<std::pair<std::string, Bytes>>& representations) {
  for (const auto& [type, bytes] : representations) setData(type, bytes);
}

// The setters of one write run back to back: the selection is set once, with all of them, when
// the main loop is next idle, so no reader ever sees half a write (a secret without its marker).
void WaylandClipboard::schedulePublish() {
  if (publishSoon_) return;
  publishSoon_ = GSourceId(g_idle_add(
      [](gpointer self) -> gboolean {
        auto* board = static_cast<WaylandClipboard*>(self);
        // Given up before publishing: while publishSoon_ holds an id, schedulePublish() returns
        // early, and later writes would not be published.
        board->publishSoon_.released();
        runGuarded([board] { board->publish(false); }, "a clipboard write");
        return G_SOURCE_REMOVE;
      },
      this));
}

void WaylandClipboard::mirrorToPrimary() {
  // A write still waiting for the idle callback is published now, so that the clipboard is set
  // before the primary selection gets the same contents.
  if (publishSoon_) {
    publishSoon_.clear();
    publish(false);
  }
  if (protocol_->hasPrimary()) publish(true);
}

// Announces the present contents as a new source, for the clipboard or for the primary selection.
// The source keeps its own copy of Contents, so a paste from it is not changed by later writes.
void WaylandClipboard::publish(bool primary) {
  wl_proxy* source = protocol_->createSource(*this);
  sources_.try_emplace(source,
                       Source{{source, {protocol_.get()}}, std::make_shared<Contents>(contents_)});
  for (const auto& type : contents_.types) {
    if (type == kClipboardText) {
      // Offered under every text name, so that a reader knowing only "STRING" finds the text too.
      for (const auto& name : textTypes()) protocol_->offer(source, name.c_str());
    } else {
      protocol_->offer(source, type.c_str());
    }
  }
  if (primary) {
    protocol_->setPrimarySelection(source);
  } else {
    protocol_->setSelection(source);
    // Only the clipboard's source is remembered and its echo awaited; a primary announcement goes
    // to primarySelection(), which does not look at the counter.
    source_ = source;
    ++ownAnnouncements_;
  }
  session_.flush();
}

// The compositor no longer uses this source. Transfers under way go on, since each Sending shares
// the contents. When it is the current clipboard source, no echo is awaited any more, and the next
// selection is read as another client's.
void WaylandClipboard::cancelled(wl_proxy* source) {
  sources_.erase(source);
  if (source == source_) {
    source_ = nullptr;
    ownAnnouncements_ = 0;
  }
}

void WaylandClipboard::send(wl_proxy* source, const char* mimeType, int fd) {
  auto sending = std::make_unique<Sending>();
  // Owned before any lookup, so that both early returns below close it.
  sending->fd.reset(fd);
  sending->board = this;
  auto found = sources_.find(source);
  if (found == sources_.end()) return;  // closes the descriptor: the reader gets nothing
  sending->contents = found->second.contents;
  const std::string type = isTextType(mimeType) ? kClipboardText : mimeType;
  sending->bytes = sending->contents->find(type);
  if (!sending->bytes) return;
  // A slow reader then yields EAGAIN in writable() instead of blocking the main loop.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The raw pointer stays valid after the move into sendings_, because the Sending itself stays
  // where it is on the heap.
  sending->watch = GSourceId(
      g_unix_fd_add(fd, GIOCondition(G_IO_OUT | G_IO_ERR | G_IO_HUP), writable, sending.get()));
  armSendingStall(*sending);
  sendings_.push_back(std::move(sending));
}

// Writes as much as the pipe takes and remembers the position in `sent`, so the next call goes on
// from there. Empty data skips the loop and ends at once, which the reader sees as end of file.
gboolean WaylandClipboard::writable(gint fd, GIOCondition, gpointer data) {
  auto* sending = static_cast<Sending*>(data);
  const Bytes& bytes = *sending->bytes;
  while (sending->sent < bytes.size()) {
    ssize_t count = write(fd, bytes.data() + sending->sent, bytes.size() - sending->sent);
    if (count > 0) {
      sending->sent += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      sending->board->armSendingStall(*sending);
      return G_SOURCE_CONTINUE;
    } else {
      break;  // the reader went away
    }
  }
  sending->watch.released();
  // Destroys `sending`, so nothing may use it afterwards; its watch has been given up just before,
  // as GLib removes that source on return.
  sending->board->endSending(sending);
  return G_SOURCE_REMOVE;
}

// A reader that stops reading is dropped after a while, so it cannot hold a copy forever.
void WaylandClipboard::armSendingStall(Sending& sending) {
  // Restarted each time the pipe is full, so it measures a pause, not the whole transfer: with
  // stallSeconds_ at 2.0 a reader has 2.0 * 5.0 * 1000 = 10000 ms to take more.
  sending.stall = GSourceId(g_timeout_add(
      static_cast<guint>(stallSeconds_ * kSendingPatience * 1000),
      [](gpointer data) -> gboolean {
        auto* sending = static_cast<Sending*>(data);
        sending->stall.released();
        sending->board->endSending(sending);
        return G_SOURCE_REMOVE;
      },
      &sending));
}

// Finds the entry by address and destroys it, which closes the descriptor and gives up its share
// of the contents.
void WaylandClipboard::endSending(Sending* sending) {
  sendings_.remove_if([sending](const auto& held) { return held.get() == sending; });
}

}  // namespace quillmar::gtk
