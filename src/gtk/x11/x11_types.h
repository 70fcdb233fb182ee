// X11 identifiers for headers, without Xlib's macros (None, Bool, Status...) leaking into every
// file that includes them. The aliases are the very types Xlib declares.
#pragma once

union _XEvent;

namespace quillmar::gtk {

using XWindowId = unsigned long;   // Window
using XAtomId = unsigned long;     // Atom
using XTimestamp = unsigned long;  // Time

}  // namespace quillmar::gtk
