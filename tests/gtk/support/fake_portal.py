#!/usr/bin/python3
"""A fake desktop portal on the session bus for the portal clients' tests: it owns
org.freedesktop.portal.Desktop and implements the RemoteDesktop and GlobalShortcuts interfaces as
documented (requests answered through Request objects' Response signal), writing every call it
receives as one JSON line to LOG. RemoteDesktop: Start tokens are "token-1", "token-2", ...; a
SelectDevices that brings back the last token handed out is logged with "restored": true.
GlobalShortcuts: each bound shortcut is described as "Portal " + its preferred trigger; the
test-only method org.quillmar.FakePortal.Press(id) emits Activated for the last session, and
Reassign(id, description) emits ShortcutsChanged for it, as when the user changes the assignment in
the desktop's settings; Close(session) closes a session as the portal would (its Closed signal),
after which keys sent through it fail.
As the real portals do, a session_handle_token a connection used before is refused, and the open
session that holds it is closed.
Options: --refuse (every RemoteDesktop Start is refused), --kde (GlobalShortcuts binds only the
shortcuts passed in CreateSession's "shortcuts" option, as KDE Plasma 5.27 does), --decline
(BindShortcuts answers with no shortcut bound, as when the user declines them), --version1
(RemoteDesktop version 1: no persist mode, no restore token, every Start asks), --unordered (keys
that arrive while others wait are typed first, as a portal that handles each call in a thread of
its own may do).
Usage: fake_portal.py LOG [--refuse] [--kde] [--decline] [--version1] [--unordered]"""

import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="session_handle" direction="in"/><arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" name="session_handle" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keycode" direction="in"/><arg type="u" name="state" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/><arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.quillmar.FakePortal">
    <method name="Press"><arg type="s" name="id" direction="in"/></method>
    <method name="Reassign">
      <arg type="s" name="id" direction="in"/><arg type="s" name="description" direction="in"/>
    </method>
    <method name="Close"><arg type="o" name="session" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}" name="details"/></signal>
  </interface>
</node>
"""

PATH = "/org/freedesktop/portal/desktop"
log_path = sys.argv[1]
refuse = "--refuse" in sys.argv
kde = "--kde" in sys.argv
decline = "--decline" in sys.argv
version = 1 if "--version1" in sys.argv else 2
unordered = "--unordered" in sys.argv
waiting_keys = 0  # with --unordered: keys received and not yet typed
tokens = 0
sessions = {}  # open session handle -> whether SelectDevices came with the last token handed out
created = {}  # open session handle -> the options of its CreateSession
registrations = {}  # open session handle -> its object's registration id
bound_session = None


def log(entry):
    with open(log_path, "a", encoding="utf-8") as out:
        out.write(json.dumps(entry) + "\n")


def request_path(sender, options):
    return f"{PATH}/request/{sender[1:].replace('.', '_')}/{options['handle_token']}"


def respond(connection, path, code, results):
    def emit():
        connection.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", (code, results)))
        return False
    GLib.timeout_add(20, emit)  # after the method's reply, as a real portal answers


def close(connection, session):
    connection.unregister_object(registrations.pop(session))
    sessions.pop(session, None)
    created.pop(session, None)


def closed_by_portal(connection, session):
    close(connection, session)
    log({"call": "Closed", "session": session})
    connection.emit_signal(None, session, "org.freedesktop.portal.Session", "Closed",
                           GLib.Variant("(a{sv})", ({},)))


def bound(session, shortcuts):
    """The shortcuts a BindShortcuts binds: KDE binds only those CreateSession named."""
    if decline:
        return []
    if not kde:
        return shortcuts
    named = {id for id, _ in created[session].get("shortcuts", [])}
    return [(id, details) for id, details in shortcuts if id in named]


def call(connection, sender, path, interface, method, parameters, invocation):
    global tokens, bound_session
    args = parameters.unpack()
    if interface == "org.freedesktop.portal.Session":
        log({"call": "Close", "session": path})
        close(connection, path)
        invocation.return_value(None)
    elif method == "Close":
        closed_by_portal(connection, args[0])
        invocation.return_value(None)
    elif method == "Press":
        connection.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                               GLib.Variant("(osta{sv})", (bound_session, args[0], 0, {})))
        invocation.return_value(None)
    elif method == "Reassign":
        id, description = args
        changed = [(id, {"trigger_description": GLib.Variant("s", description)})]
        connection.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts",
                               "ShortcutsChanged",
                               GLib.Variant("(oa(sa{sv}))", (bound_session, changed)))
        invocation.return_value(None)
    elif method == "BindShortcuts":
        session, shortcuts, parent, options = args
        bound_session = session
        log({"call": method, "session": session, "shortcuts": shortcuts})
        handle = request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        described = [(id, {"description": GLib.Variant("s", details["description"]),
                           "trigger_description": GLib.Variant("s", "Portal " + details["preferred_trigger"])})
                     for id, details in bound(session, shortcuts)]
        respond(connection, handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", described)})
    elif method == "CreateSession":
        options = args[0]
        session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{options['session_handle_token']}"
        log({"call": method, "interface": interface, "options": options})
        if session in registrations:
            closed_by_portal(connection, session)
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                         "the session token is in use")
            return
        registrations[session] = connection.register_object(session, node.interfaces[3], call,
                                                            None, None)
        sessions[session] = False
        created[session] = options
        handle = request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        respond(connection, handle, 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "SelectDevices":
        session, options = args
        restored = version > 1 and tokens > 0 and options.get("restore_token") == f"token-{tokens}"
        sessions[session] = restored
        log({"call": method, "session": session, "options": options, "restored": restored})
        handle = request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        respond(connection, handle, 0, {})
    elif method == "Start":
        session, parent, options = args
        log({"call": method, "session": session, "dialog": not sessions.get(session)})
        handle = request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        if refuse:
            respond(connection, handle, 1, {})
            return
        results = {"devices": GLib.Variant("u", 1)}
        if version > 1:
            tokens += 1
            results["restore_token"] = GLib.Variant("s", f"token-{tokens}")
        respond(connection, handle, 0, results)
    elif method == "NotifyKeyboardKeycode":
        session, options, keycode, state = args
        if session not in sessions:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied",
                                         "no such session")
            return
        entry = {"call": method, "session": session, "keycode": keycode, "state": state}
        if not unordered:
            log(entry)
            invocation.return_value(None)
            return
        global waiting_keys

        def typed():
            global waiting_keys
            waiting_keys -= 1
            log(entry)
            invocation.return_value(None)
            return GLib.SOURCE_REMOVE
        # A key that finds others waiting overtakes them.
        GLib.timeout_add(max(200 - 50 * waiting_keys, 10), typed)
        waiting_keys += 1


def get_property(connection, sender, path, interface, name):
    if name == "AvailableDeviceTypes":
        return GLib.Variant("u", 7)
    return GLib.Variant("u", version if interface.endswith("RemoteDesktop") else 1)


def acquired(connection, name):
    log({"ready": True})


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
node = Gio.DBusNodeInfo.new_for_xml(XML)
for interface in node.interfaces[:3]:
    bus.register_object(PATH, interface, call, get_property, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, None)
GLib.MainLoop().run()
