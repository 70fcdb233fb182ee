// x_peer: a small X client the backend tests use as another program on the display, polite or not.
//   x_peer own [OPTION...] TARGET=VALUE ... : owns CLIPBOARD offering the targets; a VALUE of
//     "#N" stands for N filler bytes, and values over 256 KiB are sent in INCR chunks.
//     --stall               never answers a request
//     --die-on-data         exits when asked for contents
//     --targets-only        answers TARGETS, never the contents
//     --incr-stall          announces every transfer as INCR and never sends a chunk
//     --trickle=SECONDS     sends every transfer by INCR, one byte each SECONDS
//     --junk-targets=N      offers N values that name no atom after its own targets
//     --junk-first          offers the junk values before its own targets instead
//     --delay=TARGET:SECONDS answers that target only after SECONDS
//   x_peer manager [--stall] : a session clipboard manager (CLIPBOARD_MANAGER); on SAVE_TARGETS
//     it reads the owner's UTF8_STRING, then owns CLIPBOARD with that text.
//   x_peer grab KEYSYM MODMASK : holds a passive grab of the combination on the root window.
// Prints "ready" once in place, then runs until it loses the selection or is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunk = 256 * 1024;

struct Options {
  bool stall = false, dieOnData = false, targetsOnly = false, incrStall = false, junkFirst = false;
  double trickle = 0;
  long junkTargets = 0;
  std::map<Atom, double> delays;
  std::map<Atom, std::string> targets;
};

struct Outgoing {
  Window requestor;
  Atom property, type;
  std::string data;
  std::size_t sent = 0;
};

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

Options parse(Display* display, int argc, char** argv) {
  Options options;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    auto equals = arg.find('=');
    std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    if (arg == "--stall")
      options.stall = true;
    else if (arg == "--die-on-data")
      options.dieOnData = true;
    else if (arg == "--junk-first")
      options.junkFirst = true;
    else if (arg == "--targets-only")
      options.targetsOnly = true;
    else if (arg == "--incr-stall")
      options.incrStall = true;
    else if (startsWith(arg, "--trickle="))
      options.trickle = std::atof(value.c_str());
    else if (startsWith(arg, "--junk-targets="))
      options.junkTargets = std::atol(value.c_str());
    else if (startsWith(arg, "--delay=")) {
      auto colon = value.rfind(':');
      options.delays[XInternAtom(display, value.substr(0, colon).c_str(), False)] =
          std::atof(value.substr(colon + 1).c_str());
    } else {
      if (startsWith(value, "#")) value = std::string(std::stoul(value.substr(1)), 'x');
      options.targets[XInternAtom(display, arg.substr(0, equals).c_str(), False)] = value;
    }
  }
  return options;
}

void sendChunk(Display* display, Outgoing& out, const Options& options) {
  if (options.trickle > 0) usleep(static_cast<useconds_t>(options.trickle * 1e6));
  std::size_t size = std::min(options.trickle > 0 ? 1 : kChunk, out.data.size() - out.sent);
  XChangeProperty(display, out.requestor, out.property, out.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(out.data.data() + out.sent),
                  static_cast<int>(size));
  out.sent += size;
  XFlush(display);
}

// Serves `options.targets` until another client takes the selection.
int serve(Display* display, const Options& options) {
  Atom targetsAtom = XInternAtom(display, "TARGETS", False);
  Atom incr = XInternAtom(display, "INCR", False);
  std::list<Outgoing> outgoing;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
        !options.incrStall) {
      for (auto out = outgoing.begin(); out != outgoing.end(); ++out) {
        if (out->requestor != event.xproperty.window || out->property != event.xproperty.atom)
          continue;
        bool last = out->sent == out->data.size();
        sendChunk(display, *out, options);
        if (last) outgoing.erase(out);
        break;
      }
      continue;
    }
    if (event.type != SelectionRequest || options.stall) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection = {
        SelectionNotify, 0,    True,        display, request.requestor, request.selection,
        request.target,  None, request.time};
    if (request.target == targetsAtom) {
      std::vector<long> atoms{static_cast<long>(targetsAtom)};
      for (const auto& [target, text] : options.targets) atoms.push_back(static_cast<long>(target));
      std::vector<long> junk;
      for (long n = 0; n < options.junkTargets; ++n) junk.push_back(0x2000000 + n);
      atoms.insert(options.junkFirst ? atoms.begin() + 1 : atoms.end(), junk.begin(), junk.end());
      XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(atoms.data()),
                      static_cast<int>(atoms.size()));
      reply.xselection.property = request.property;
    } else if (options.dieOnData) {
      std::_Exit(0);
    } else if (options.targetsOnly) {
      continue;
    } else if (auto found = options.targets.find(request.target); found != options.targets.end()) {
      if (auto delay = options.delays.find(request.target); delay != options.delays.end())
        usleep(static_cast<useconds_t>(delay->second * 1e6));
      const std::string& data = found->second;
      if (data.size() > kChunk || options.incrStall || options.trickle > 0) {
        XSelectInput(display, request.requestor, PropertyChangeMask);
        long size = static_cast<long>(data.size());
        XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        outgoing.push_back({request.requestor, request.property, request.target, data});
      } else {
        XChangeProperty(display, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
      }
      reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }
}

Window ownSelection(Display* display, Atom selection) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, selection, window, CurrentTime);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);
  return window;
}

int own(Display* display, int argc, char** argv) {
  Options options = parse(display, argc, argv);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  ownSelection(display, clipboard);
  return serve(display, options);
}

// Reads the clipboard's text into this client, as a manager does when asked to save it.
std::string readClipboardText(Display* display, Window window) {
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom property = XInternAtom(display, "X_PEER_SAVED", False);
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XEvent event;
  XIfEvent(
      display, &event,
      [](Display*, XEvent* e, XPointer) -> Bool { return e->type == SelectionNotify; }, nullptr);
  if (event.xselection.property == None) return {};
  Atom type;
  int format;
  unsigned long items, remaining;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                     &items, &remaining, &data);
  std::string text(reinterpret_cast<char*>(data), items);
  XFree(data);
  return text;
}

int manager(Display* display, bool stall) {
  Atom managerAtom = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
  Window window = ownSelection(display, managerAtom);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionRequest || stall) continue;
    XSelectionRequestEvent request = event.xselectionrequest;
    if (request.target != saveTargets) continue;
    Options options;
    options.targets[XInternAtom(display, "UTF8_STRING", False)] =
        readClipboardText(display, window);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XEvent reply{};
    reply.xselection = {SelectionNotify,
                        0,
                        True,
                        display,
                        request.requestor,
                        request.selection,
                        request.target,
                        request.property,
                        request.time};
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
    return serve(display, options);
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
  if (mode == "manager") return manager(display, argc > 2 && std::string(argv[2]) == "--stall");
  if (mode == "grab" && argc == 4) return grab(display, argv[2], argv[3]);
  return 2;
}
