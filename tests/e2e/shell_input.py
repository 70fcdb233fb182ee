"""Input through the shells' own remote-input interfaces, as a user's keyboard and pointer would
give it: Mutter's remote-desktop D-Bus API under GNOME (which also gives GNOME's headless seat its
keyboard) and the RemoteDesktop portal's session under KDE."""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

KEYSYMS = {"Shift": 0xFFE1, "Super": 0xFFEB, "Escape": 0xFF1B, "v": 0x76}
BUTTON_LEFT = 0x110  # BTN_LEFT
# A shell that is still starting (or a loaded machine) can take seconds to answer.
CALL_TIMEOUT_MS = 30000


class MutterRemoteDesktop:
    """A session of org.gnome.Mutter.RemoteDesktop: open while this object lives on its own bus
    connection (closing the connection ends the session and takes the seat's keyboard away)."""

    def __init__(self):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.session = self._call("/org/gnome/Mutter/RemoteDesktop",
                                  "org.gnome.Mutter.RemoteDesktop", "CreateSession", None)[0]
        self._session_call("Start", None)

    def _call(self, path, interface, method, parameters):
        return self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method,
                                  parameters, None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS,
                                  None).unpack()

    def _session_call(self, method, parameters):
        return self._call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", method,
                          parameters)

    def key(self, name, pressed):
        self._session_call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (KEYSYMS[name], pressed)))

    def chord(self, *names):
        for name in names:
            self.key(name, True)
        for name in reversed(names):
            self.key(name, False)

    def click(self, x, y, screen=(1280, 800)):
        """A left click at (x, y) of the screen: relative motion from its bottom-right corner
        (absolute motion needs a screen-cast stream; the top-left corner opens the overview)."""
        far = GLib.Variant("(dd)", (100000, 100000))
        self._session_call("NotifyPointerMotionRelative", far)
        back = (x - (screen[0] - 1), y - (screen[1] - 1))
        self._session_call("NotifyPointerMotionRelative", GLib.Variant("(dd)", back))
        for pressed in (True, False):
            self._session_call("NotifyPointerButton", GLib.Variant("(ib)", (BUTTON_LEFT, pressed)))

    def leave_overview(self):
        """Escape until the shell says its overview (where GNOME starts) is closed."""
        def overview_active():
            return self.bus.call_sync(
                "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")), None,
                Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None).unpack()[0]
        for _ in range(20):
            if not overview_active():
                return True
            self.chord("Escape")
            GLib.usleep(250000)
        return False

    def close(self):
        try:
            self._session_call("Stop", None)
        except GLib.Error:
            pass
        self.bus.close_sync(None)


class PortalKeyboard:
    """A RemoteDesktop portal session of the test's own, for its keyboard (KDE's portal asks
    nothing of an unsandboxed program): keys typed there reach the compositor, and its global
    shortcuts, as a user's would."""

    PORTAL = ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
              "org.freedesktop.portal.RemoteDesktop")

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.sender = self.bus.get_unique_name()[1:].replace(".", "_")
        self.tokens = 0
        self.session = self._request("CreateSession", "(a{sv})", options={
            "session_handle_token": GLib.Variant("s", "shells_test")})["session_handle"]
        self._request("SelectDevices", "(oa{sv})", self.session,
                      options={"types": GLib.Variant("u", 1)})
        self._request("Start", "(osa{sv})", self.session, "")

    def _request(self, method, signature, *arguments, options=None, timeout=10.0):
        """A portal call answered by its Request's Response: the results, or an error."""
        self.tokens += 1
        token = f"shells{self.tokens}"
        path = f"/org/freedesktop/portal/desktop/request/{self.sender}/{token}"
        answer = []
        subscription = self.bus.signal_subscribe(
            None, "org.freedesktop.portal.Request", "Response", path, None,
            Gio.DBusSignalFlags.NONE, lambda *signal: answer.append(signal[5].unpack()))
        try:
            parameters = (*arguments, dict(options or {}, handle_token=GLib.Variant("s", token)))
            self.bus.call_sync(*self.PORTAL, method, GLib.Variant(signature, parameters), None,
                               Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
            deadline = GLib.get_monotonic_time() + int(timeout * 1e6)
            context = GLib.MainContext.default()
            while not answer and GLib.get_monotonic_time() < deadline:
                context.iteration(False) or GLib.usleep(10000)
        finally:
            self.bus.signal_unsubscribe(subscription)
        if not answer or answer[0][0] != 0:
            raise RuntimeError(f"the RemoteDesktop portal refused {method}: {answer}")
        return answer[0][1]

    def key(self, name, pressed):
        self.bus.call_sync(*self.PORTAL, "NotifyKeyboardKeysym",
                           GLib.Variant("(oa{sv}iu)", (self.session, {}, KEYSYMS[name],
                                                       int(pressed))),
                           None, Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)

    chord = MutterRemoteDesktop.chord

    def close(self):
        self.bus.call_sync("org.freedesktop.portal.Desktop", self.session,
                           "org.freedesktop.portal.Session", "Close", None, None,
                           Gio.DBusCallFlags.NONE, CALL_TIMEOUT_MS, None)
