#!/usr/bin/python3
"""A fake desktop portal on the session bus for the portal clients' tests: it owns
org.freedesktop.portal.Desktop and implements the RemoteDesktop and GlobalShortcuts interfaces as
documented (requests answered through Request objects' Response signal), writing every call it
receives as one JSON line to LOG. RemoteDesktop: Start tokens are "token-1", "token-2", ...; a
SelectDevices that brings back the last token handed out is logged with "restored": true.
GlobalShortcuts: each bound shortcut is described as "Portal " + its preferred trigger; the
test-only method org.quillmar.FakePortal.Press(id) emits Activated for the last session, and
Reassign(id, description) emits ShortcutsChanged for it, as when the user changes the assignment in
the desktop's settings.
Usage: fake_portal.py LOG [--refuse]"""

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
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>
"""

PATH = "/org/freedesktop/portal/desktop"
log_path = sys.argv[1]
refuse = "--refuse" in sys.argv
tokens = 0
sessions = {}  # session handle -> whether SelectDevices came with the last token handed out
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


def call(connection, sender, path, interface, method, parameters, invocation):
    global tokens, bound_session
    args = parameters.unpack()
    if interface == "org.freedesktop.portal.Session":
        log({"call": "Close", "session": path})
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
                     for id, details in shortcuts]
        respond(connection, handle, 0, {"shortcuts": GLib.Variant("a(sa{sv})", described)})
    elif method == "CreateSession":
        options = args[0]
        session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{options['session_handle_token']}"
        connection.register_object(session, node.interfaces[3], call, None, None)
        sessions[session] = False
        log({"call": method, "interface": interface, "options": options})
        handle = request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        respond(connection, handle, 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "SelectDevices":
        session, options = args
        restored = tokens > 0 and options.get("restore_token") == f"token-{tokens}"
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
        tokens += 1
        respond(connection, handle, 0, {"devices": GLib.Variant("u", 1),
                                        "restore_token": GLib.Variant("s", f"token-{tokens}")})
    elif method == "NotifyKeyboardKeycode":
        session, options, keycode, state = args
        log({"call": method, "session": session, "keycode": keycode, "state": state})
        invocation.return_value(None)


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 7 if name == "AvailableDeviceTypes" else 2)


def acquired(connection, name):
    log({"ready": True})


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
node = Gio.DBusNodeInfo.new_for_xml(XML)
for interface in node.interfaces[:3]:
    bus.register_object(PATH, interface, call, get_property, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, None)
GLib.MainLoop().run()
