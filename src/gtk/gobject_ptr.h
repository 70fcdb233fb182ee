// Small owners for GLib memory and GObject references, so that no early return leaks one.
#pragma once

#include <memory>
#include <utility>

#include <glib-object.h>
#include <glib.h>

namespace quillmar::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

// Owns a string or buffer allocated by GLib.
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

// Owns one reference to a GVariant. A floating variant made to be passed on (g_variant_new) is
// not held here: the call it is passed to sinks it.
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Owns one GLib main-loop source by id: removed when replaced, cleared or destroyed. The callback
// of a one-shot source that has fired must call released() so the id is not removed twice.
class GSourceId {
 public:
  GSourceId() = default;
  explicit GSourceId(guint id) : id_(id) {}
  ~GSourceId() { clear(); }
  GSourceId(const GSourceId&) = delete;
  GSourceId& operator=(const GSourceId&) = delete;
  GSourceId(GSourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  GSourceId& operator=(GSourceId&& other) noexcept {
    if (this != &other) {
      clear();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }

  void clear() {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }
  void released() { id_ = 0; }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

}  // namespace quillmar::gtk
