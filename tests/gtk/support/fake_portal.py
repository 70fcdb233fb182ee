#!/usr/bin/python3
"""A fake desktop portal on the session bus for the portal clients' tests: it owns
org.freedesktop.portal.Desktop and implements the RemoteDesktop interface as documented
(requests answered through Request objects' Response signal), writing every call it receives
as one JSON line to LOG. Start tokens are "token-1", "token-2", ...; a SelectDevices that brings
back the last token handed out is logged with "restored": true.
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
</node>
"""

PATH = "/org/freedesktop/portal/desktop"
log_path = sys.argv[1]
refuse = "--refuse" in sys.argv
tokens = 0
sessions = {}  # session handle -> whether SelectDevices came with the last token handed out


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
    global tokens
    args = parameters.unpack()
    if method == "CreateSession":
        options = args[0]
        session = f"{PATH}/session/{sender[1:].replace('.', '_')}/{options['session_handle_token']}"
        sessions[session] = False
        log({"call": method, "options": options})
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
bus.register_object(PATH, node.interfaces[0], call, get_property, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, None)
GLib.MainLoop().run()
