// wl_peer: a minimal Wayland compositor for the backend tests, offering what the headless sway of
// the end-to-end tests lacks. It listens on SOCKET (in $XDG_RUNTIME_DIR), prints "ready", then
// runs until killed.
//   wl_peer toplevels SOCKET APP_ID... : ext_foreign_toplevel_list_v1 listing one toplevel per
//     APP_ID to every client that binds it; SIGUSR1 closes the first toplevel still open, SIGUSR2
//     withdraws the list's global.
//   wl_peer plasma SOCKET APP_ID... : KWin's org_kde_plasma_window_management listing one window
//     per APP_ID (the first one active) to every client that binds it; SIGUSR1 makes the next
//     window the active one.
//   wl_peer clipboard SOCKET OUT TEXT... : a seat and ext_data_control_manager_v1. The selection
//     starts as the first TEXT (text/plain;charset=utf-8, owned by the compositor); each SIGUSR1
//     makes the next TEXT the selection. A selection a client sets is read at once and its text
//     written to the file OUT.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "ext-data-control-v1-server-protocol.h"
#include "ext-foreign-toplevel-list-v1-server-protocol.h"
#include "plasma-window-management-server-protocol.h"

namespace {

// The type offered for the compositor's own text, and also the one readSelection asks a client's
// source for, whatever types that source listed.
constexpr const char* kText = "text/plain;charset=utf-8";

// Destroying the resource runs the destructor it was registered with, so an explicit destroy
// request and a client that disconnects go through the same bookkeeping, such as forgetHandle or
// forgetSource.
void destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// ---- toplevels ----

struct Toplevel {
  std::string appId;
  // Not owned: libwayland frees a handle with its client, and forgetHandle must take it out here
  // first, or closeFirstToplevel would send to a dead resource.
  std::list<wl_resource*> handles;  // one per bound list
  bool open = true;
};

std::vector<Toplevel> toplevels;
unsigned identifiers = 0;

const struct ext_foreign_toplevel_handle_v1_interface kHandle { destroy };

// The entries follow the protocol's request order: stop, then destroy. Stop can be answered with
// finished at once because toplevels are announced while binding and at no later time.
const struct ext_foreign_toplevel_list_v1_interface kList {
  [](wl_client*, wl_resource* list) { ext_foreign_toplevel_list_v1_send_finished(list); }, destroy,
};

// The handle carries no user data naming its toplevel, so every list is searched; remove does
// nothing where the handle is absent.
void forgetHandle(wl_resource* handle) {
  for (auto& toplevel : toplevels) toplevel.handles.remove(handle);
}

// Id 0 lets the server pick the new object's id. The client learns of the handle through the
// toplevel event, so that must go out before the handle's own events; done closes the batch.
void announceToplevel(wl_client* client, wl_resource* list, Toplevel& toplevel) {
  wl_resource* handle = wl_resource_create(client, &ext_foreign_toplevel_handle_v1_interface,
                                           wl_resource_get_version(list), 0);
  wl_resource_set_implementation(handle, &kHandle, nullptr, forgetHandle);
  toplevel.handles.push_back(handle);
  ext_foreign_toplevel_list_v1_send_toplevel(list, handle);
  ext_foreign_toplevel_handle_v1_send_identifier(handle, std::to_string(++identifiers).c_str());
  ext_foreign_toplevel_handle_v1_send_app_id(handle, toplevel.appId.c_str());
  ext_foreign_toplevel_handle_v1_send_done(handle);
}

void bindList(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* list = wl_resource_create(client, &ext_foreign_toplevel_list_v1_interface,
                                         static_cast<int>(version), id);
  wl_resource_set_implementation(list, &kList, nullptr, nullptr);
  for (auto& toplevel : toplevels) {
    // A client that binds after a SIGUSR1 sees just the toplevels still open.
    if (toplevel.open) announceToplevel(client, list, toplevel);
  }
}

// With toplevels A and B, the first signal closes A, the second skips A and closes B, and a third
// changes nothing. The event loop delivers the signal as an ordinary callback, so sending events
// from here is allowed, which it would not be in a raw signal handler.
int closeFirstToplevel(int, void*) {
  for (auto& toplevel : toplevels) {
    if (!toplevel.open) continue;
    toplevel.open = false;
    for (wl_resource* handle : toplevel.handles) ext_foreign_toplevel_handle_v1_send_closed(handle);
    break;
  }
  return 0;
}

int withdrawGlobal(int, void* global) {
  // Removing, unlike destroying, announces the withdrawal but keeps the global alive, so a bind
  // already on its way from a client still succeeds. Lists bound earlier keep working.
  wl_global_remove(static_cast<wl_global*>(global));
  return 0;
}

// ---- KWin's window management ----

struct PlasmaWindow {
  std::string appId;
  std::list<wl_resource*> resources;  // one per get_window
};

std::vector<PlasmaWindow> plasmaWindows;
std::size_t activeWindow = 0;

// The state is a whole bit mask, so 0 is what tells a client that a window is no longer active.
std::uint32_t plasmaState(std::size_t index) {
  return index == activeWindow ? ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE : 0;
}

// Only the requests the program makes; the others stay null.
const struct org_kde_plasma_window_interface kPlasmaWindow = [] {
  struct org_kde_plasma_window_interface window {};
  window.destroy = destroy;
  return window;
}();

void getPlasmaWindow(wl_client* client, wl_resource* manager, std::uint32_t id,
                     std::uint32_t internal) {
  wl_resource* resource = wl_resource_create(client, &org_kde_plasma_window_interface,
                                             wl_resource_get_version(manager), id);
  // Undoes the i + 1 of bindPlasma: id 1 is index 0. Id 0 wraps round to 4294967295 and so fails
  // the range check below like any other unknown id.
  const std::size_t index = internal - 1;
  wl_resource_set_implementation(resource, &kPlasmaWindow, nullptr, [](wl_resource* r) {
    for (auto& window : plasmaWindows) window.resources.remove(r);
  });
  // The client has already allocated the object, so an unknown window still gets a resource, which
  // is told at once that it is unmapped. It joins no window's list and gets no state changes
  // later.
  if (index >= plasmaWindows.size()) {
    org_kde_plasma_window_send_unmapped(resource);
    return;
  }
  plasmaWindows[index].resources.push_back(resource);
  org_kde_plasma_window_send_app_id_changed(resource, plasmaWindows[index].appId.c_str());
  org_kde_plasma_window_send_state_changed(resource, plasmaState(index));
  org_kde_plasma_window_send_initial_state(resource);
}

const struct org_kde_plasma_window_management_interface kPlasmaManagement = [] {
  struct org_kde_plasma_window_management_interface management {};
  management.get_window = getPlasmaWindow;
  return management;
}();

void bindPlasma(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* manager = wl_resource_create(client, &org_kde_plasma_window_management_interface,
                                            static_cast<int>(version), id);
  wl_resource_set_implementation(manager, &kPlasmaManagement, nullptr, nullptr);
  for (std::size_t i = 0; i < plasmaWindows.size(); ++i)
    org_kde_plasma_window_management_send_window(manager, static_cast<std::uint32_t>(i + 1));
}

// With three windows the active index goes 0, 1, 2, 0. Every window's state is sent again, so the
// one that was active learns it has lost the flag. The modulo needs at least one window, which
// main ensures by requiring an APP_ID in this mode.
int activateNextWindow(int, void*) {
  activeWindow = (activeWindow + 1) % plasmaWindows.size();
  for (std::size_t i = 0; i < plasmaWindows.size(); ++i) {
    for (wl_resource* resource : plasmaWindows[i].resources)
      org_kde_plasma_window_send_state_changed(resource, plasmaState(i));
  }
  return 0;
}

// ---- clipboard ----

struct Source {
  std::vector<std::string> types;
};

wl_event_loop* loop = nullptr;
std::list<wl_resource*> devices;
std::vector<std::string> texts;
std::size_t nextText = 0;
std::string ownText;               // the selection when the compositor owns it
// When set, it takes precedence over ownText, both for the types offered and for the data sent.
wl_resource* selection = nullptr;  // the client source holding the selection, if any
std::filesystem::path out;

std::vector<std::string> selectionTypes() {
  if (selection) return static_cast<Source*>(wl_resource_get_user_data(selection))->types;
  return {kText};
}

// An offer keeps no data of its own: a receive is answered from whatever holds the selection at
// that moment. For a client's source the descriptor is passed on, and libwayland duplicates it
// when queuing the event, so closing it here is right in both cases. The reader sees the end of
// the data once no write end is left open.
const struct ext_data_control_offer_v1_interface kOffer {
  [](wl_client*, wl_resource*, const char* type, std::int32_t fd) {
    if (selection) {
      ext_data_control_source_v1_send_send(selection, type, fd);
    } else if (write(fd, ownText.data(), ownText.size()) < 0) {
      std::perror("wl_peer: write");
    }
    close(fd);
  },
      destroy,
};

// The order is fixed by the protocol: data_offer introduces the new object, its types follow, and
// selection then names it as the current one. Each device gets a fresh offer for each change.
void announceSelection(wl_resource* device) {
  wl_resource* offer =
      wl_resource_create(wl_resource_get_client(device), &ext_data_control_offer_v1_interface,
                         wl_resource_get_version(device), 0);
  wl_resource_set_implementation(offer, &kOffer, nullptr, nullptr);
  ext_data_control_device_v1_send_data_offer(device, offer);
  for (const auto& type : selectionTypes())
    ext_data_control_offer_v1_send_offer(offer, type.c_str());
  ext_data_control_device_v1_send_selection(device, offer);
}

void announceToAll() {
  for (wl_resource* device : devices) announceSelection(device);
}

// Serves both as the SIGUSR1 callback and as main's way to install the first text, when no device
// exists to be told. With texts a and b, main's call takes a, the first signal b, and later
// signals leave the selection as it is.
int nextSelection(int, void*) {
  if (nextText >= texts.size()) return 0;
  if (selection) ext_data_control_source_v1_send_cancelled(selection);
  // Must be cleared before announceToAll, since selectionTypes would otherwise still list the old
  // source's types.
  selection = nullptr;
  ownText = texts[nextText++];
  announceToAll();
  return 0;
}

// Reads a client's selection as another application pasting it would.
struct Reading {
  std::string text;
  wl_event_source* source = nullptr;
};

// Does one read per wake-up, so the loop goes on serving clients between pieces, including the one
// writing. Once read returns no more data, the collected text goes to OUT and the Reading is
// freed.
int readSome(int fd, std::uint32_t, void* data) {
  auto* reading = static_cast<Reading*>(data);
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    reading->text.append(buffer, static_cast<std::size_t>(got));
    return 0;
  }
  const auto partial = out.string() + ".part";
  // The temporary stream is flushed and closed at the end of this statement, before the rename.
  // Renaming a finished file means a test waiting for OUT never finds it half written.
  std::ofstream(partial, std::ios::binary) << reading->text;
  std::filesystem::rename(partial, out);
  wl_event_source_remove(reading->source);
  close(fd);
  delete reading;
  return 0;
}

void readSelection(wl_resource* source) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  ext_data_control_source_v1_send_send(source, kText, ends[1]);
  // The event holds its own duplicate. Were this end left open, the pipe would never report its
  // end and readSome would never finish.
  close(ends[1]);
  auto* reading = new Reading;
  // The source is stored after registration, which is early enough: readSome runs from the loop,
  // not from inside this call. It owns the Reading from here on.
  reading->source = wl_event_loop_add_fd(loop, ends[0], WL_EVENT_READABLE, readSome, reading);
}

// Runs when the client destroys the source or disconnects. One already replaced is just freed; the
// current one must also be dropped from selection, whose types would otherwise be read from
// deleted memory. ownText is emptied so that an earlier compositor text does not come back.
void forgetSource(wl_resource* source) {
  delete static_cast<Source*>(wl_resource_get_user_data(source));
  if (selection != source) return;
  selection = nullptr;
  ownText.clear();
}

const struct ext_data_control_source_v1_interface kSource {
  [](wl_client*, wl_resource* source, const char* type) {
    static_cast<Source*>(wl_resource_get_user_data(source))->types.emplace_back(type);
  },
      destroy,
};

void setSelection(wl_client*, wl_resource*, wl_resource* source) {
  // The previous holder is told it has lost the selection, but a client setting the same source
  // again must not have it cancelled.
  if (selection && selection != source) ext_data_control_source_v1_send_cancelled(selection);
  selection = source;
  if (source) readSelection(source);
  announceToAll();
}

const struct ext_data_control_device_v1_interface kDevice {
  setSelection, destroy, [](wl_client*, wl_resource*, wl_resource*) {},  // set_primary_selection
};

const struct ext_data_control_manager_v1_interface kManager {
  [](wl_client* client, wl_resource* manager, std::uint32_t id) {
    wl_resource* source = wl_resource_create(client, &ext_data_control_source_v1_interface,
                                             wl_resource_get_version(manager), id);
    wl_resource_set_implementation(source, &kSource, new Source, forgetSource);
  },
      [](wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource*) {
        wl_resource* device = wl_resource_create(client, &ext_data_control_device_v1_interface,
                                                 wl_resource_get_version(manager), id);
        // The destructor takes the device out of the list, so announceToAll never sends to one
        // that is gone.
        wl_resource_set_implementation(device, &kDevice, nullptr,
                                       [](wl_resource* device) { devices.remove(device); });
        devices.push_back(device);
        // A new device hears of the present selection at once instead of at the next change.
        announceSelection(device);
      },
      destroy,
};

const struct wl_seat_interface kSeat {
  [](wl_client*, wl_resource*, std::uint32_t) {},      // get_pointer
      [](wl_client*, wl_resource*, std::uint32_t) {},  // get_keyboard
      [](wl_client*, wl_resource*, std::uint32_t) {},  // get_touch
      destroy,                                         // release
};

// The seat is there for clients to name when they ask for a data control device. No capabilities
// event is sent, so it announces no pointer, keyboard or touch.
void bindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(seat, &kSeat, nullptr, nullptr);
}

void bindManager(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* manager = wl_resource_create(client, &ext_data_control_manager_v1_interface,
                                            static_cast<int>(version), id);
  wl_resource_set_implementation(manager, &kManager, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 stands for wrong arguments, 1 for a display or socket that could not be set up.
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  wl_display* display = wl_display_create();
  if (!display || wl_display_add_socket(display, argv[2]) != 0) return 1;
  loop = wl_display_get_event_loop(display);
  if (mode == "toplevels") {
    for (int i = 3; i < argc; ++i) toplevels.push_back({argv[i], {}, true});
    wl_global* list =
        wl_global_create(display, &ext_foreign_toplevel_list_v1_interface, 1, nullptr, bindList);
    // Until this call SIGUSR1 has its default action, which ends the process; from here on the
    // loop receives it.
    wl_event_loop_add_signal(loop, SIGUSR1, closeFirstToplevel, nullptr);
    wl_event_loop_add_signal(loop, SIGUSR2, withdrawGlobal, list);
  } else if (mode == "plasma" && argc >= 4) {
    for (int i = 3; i < argc; ++i) plasmaWindows.push_back({argv[i], {}});
    wl_global_create(display, &org_kde_plasma_window_management_interface, 12, nullptr, bindPlasma);
    wl_event_loop_add_signal(loop, SIGUSR1, activateNextWindow, nullptr);
  } else if (mode == "clipboard" && argc >= 5) {
    out = argv[3];
    texts.assign(argv + 4, argv + argc);
    // The first text is in place before the globals exist, so the first device bound already finds
    // a selection.
    nextSelection(0, nullptr);
    wl_global_create(display, &wl_seat_interface, 1, nullptr, bindSeat);
    wl_global_create(display, &ext_data_control_manager_v1_interface, 1, nullptr, bindManager);
    wl_event_loop_add_signal(loop, SIGUSR1, nextSelection, nullptr);
  } else {
    return 2;
  }
  // Printed after the globals and signal callbacks are set up, so whoever waits for this line may
  // connect or signal straight away. The flush is needed because stdout is buffered when it is a
  // pipe, and wl_display_run keeps the process from reaching a normal exit.
  std::puts("ready");
  std::fflush(stdout);
  wl_display_run(display);
  wl_display_destroy(display);
}
