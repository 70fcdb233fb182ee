// A native Wayland clipboard owner for the tests: sets the selection through wlr-data-control with
// every TYPE VALUE pair given, prints "ready" once the compositor has it, and serves it until
// another client takes the selection. wl-copy offers one type only; copies with markers need
// several. Usage: wl_offer_peer TYPE VALUE [TYPE VALUE...]
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

std::map<std::string, std::string> offered;
wl_seat* seat = nullptr;
zwlr_data_control_manager_v1* manager = nullptr;
bool done = false;

void announced(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
    manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}
void removed(void*, wl_registry*, uint32_t) {}

void send(void*, zwlr_data_control_source_v1*, const char* type, int32_t fd) {
  const std::string& value = offered[type];
  if (write(fd, value.data(), value.size()) < 0) std::perror("write");
  close(fd);
}
void cancelled(void*, zwlr_data_control_source_v1*) { done = true; }

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) offered[argv[i]] = argv[i + 1];
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  static const wl_registry_listener registryListener{announced, removed};
  wl_registry_add_listener(wl_display_get_registry(display), &registryListener, nullptr);
  wl_display_roundtrip(display);
  if (!seat || !manager) return 1;
  static const zwlr_data_control_source_v1_listener sourceListener{send, cancelled};
  auto* source = zwlr_data_control_manager_v1_create_data_source(manager);
  zwlr_data_control_source_v1_add_listener(source, &sourceListener, nullptr);
  for (const auto& [type, value] : offered) zwlr_data_control_source_v1_offer(source, type.c_str());
  auto* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
  zwlr_data_control_device_v1_set_selection(device, source);
  wl_display_roundtrip(display);
  std::puts("ready");
  std::fflush(stdout);
  while (!done && wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
