// Owners for Wayland objects, so that no early return or replaced member leaks one: a proxy is
// destroyed with its protocol's own destructor (which also tells the compositor where the
// protocol has a destroy request), the display is disconnected.
#pragma once

#include <wayland-client-core.h>

#include <memory>

namespace quillmar::gtk {

template <typename T, auto Destroy>
struct WaylandDestroy {
  void operator()(T* object) const { Destroy(object); }
};

// WaylandPtr<zwp_virtual_keyboard_manager_v1, zwp_virtual_keyboard_manager_v1_destroy>: owns one
// proxy of type T. The generated destructors have internal linkage: for use in source files.
template <typename T, auto Destroy>
using WaylandPtr = std::unique_ptr<T, WaylandDestroy<T, Destroy>>;

struct WaylandProxyFree {
  void operator()(void* proxy) const { wl_proxy_destroy(static_cast<wl_proxy*>(proxy)); }
};

// Owns one proxy of an interface without a destroy request (wl_registry, wl_seat before version
// 5): the proxy is only let go on this side. Usable in headers.
template <typename T>
using WaylandProxyPtr = std::unique_ptr<T, WaylandProxyFree>;

}  // namespace quillmar::gtk
