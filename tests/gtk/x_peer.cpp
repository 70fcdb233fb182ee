// x_peer: a small X client the backend tests use as another program on the display.
//   x_peer own [--stall | --die-on-data] TARGET=TEXT ... : owns CLIPBOARD offering the targets;
//     --stall never answers a request, --die-on-data exits when asked for contents.
//   x_peer grab KEYSYM MODMASK : holds a passive grab of the combination on the root window.
// Prints "ready" once in place, then runs until it loses the selection or is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

int own(Display* display, int argc, char** argv) {
  bool stall = false, dieOnData = false;
  std::map<Atom, std::string> targets;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--stall") { stall = true; continue; }
    if (arg == "--die-on-data") { dieOnData = true; continue; }
    auto equals = arg.find('=');
    targets[XInternAtom(display, arg.substr(0, equals).c_str(), False)] = arg.substr(equals + 1);
  }
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom targetsAtom = XInternAtom(display, "TARGETS", False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
    if (event.type != SelectionRequest || stall) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection = {SelectionNotify, 0, True, display, request.requestor, request.selection,
                        request.target, None, request.time};
    if (request.target == targetsAtom) {
      std::vector<long> atoms{static_cast<long>(targetsAtom)};
      for (const auto& [target, text] : targets) atoms.push_back(static_cast<long>(target));
      XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
      reply.xselection.property = request.property;
    } else if (dieOnData) {
      std::_Exit(0);
    } else if (auto found = targets.find(request.target); found != targets.end()) {
      XChangeProperty(display, request.requestor, request.property, request.target, 8,
                      PropModeReplace,
                      reinterpret_cast<const unsigned char*>(found->second.data()),
                      static_cast<int>(found->second.size()));
      reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }
}

int grab(Display* display, const char* keysym, const char* mask) {
  KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
  XGrabKey(display, keycode, static_cast<unsigned>(std::strtoul(mask, nullptr, 0)),
           DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display || argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "own") return own(display, argc - 2, argv + 2);
  if (mode == "grab" && argc == 4) return grab(display, argv[2], argv[3]);
  return 2;
}
