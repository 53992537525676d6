#!/usr/bin/env python3
"""A desktop portal's file chooser for the file dialog tests.

    fake_portal.py RECORD MODE

Owns org.freedesktop.portal.Desktop on the session bus (unless MODE is
"absent"), prints the bus's address on standard output once it is ready, and
ends when standard input closes. Each OpenFile or SaveFile call is recorded
in RECORD as lines "call NAME", "parent_window X", "title X", "filter NAME|KIND:PATTERN|...",
"current_name X", "token X", and answered by MODE: a URI (Response 0 with
that URI), "cancel" (Response 1) or "hold" (no Response until Close, which is
recorded as "Close PATH").
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

RECORD, MODE = sys.argv[1], sys.argv[2]
REQUEST = "org.freedesktop.portal.Request"
CHOOSER = "org.freedesktop.portal.FileChooser"


def record(*lines):
    with open(RECORD, "a", encoding="utf-8") as out:
        for line in lines:
            out.write(line + "\n")


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        record("Close " + self.path)
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Chooser(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent_window, title, options, sender=None):
        return self.chooser("OpenFile", parent_window, title, options, sender)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent_window, title, options, sender=None):
        return self.chooser("SaveFile", parent_window, title, options, sender)

    def chooser(self, name, parent_window, title, options, sender):
        token = str(options.get("handle_token", "t"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        lines = ["call " + name, "parent_window " + parent_window, "title " + title, "token " + token]
        for filter_name, patterns in options.get("filters", []):
            lines.append("filter " + "|".join([str(filter_name)] + ["%d:%s" % (k, p) for k, p in patterns]))
        if "current_name" in options:
            lines.append("current_name " + str(options["current_name"]))
        record(*lines)
        request = Request(self.bus, path)
        if MODE == "cancel":
            GLib.idle_add(lambda: request.Response(dbus.UInt32(1), {}) and False)
        elif MODE != "hold":
            uris = dbus.Array([MODE], signature="s")
            GLib.idle_add(lambda: request.Response(dbus.UInt32(0), {"uris": uris}) and False)
        return dbus.ObjectPath(path)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if MODE != "absent":
        name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)  # noqa: F841 (kept while running)
        chooser = Chooser(bus)  # noqa: F841
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, lambda *_: loop.quit())
    print(os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
    loop.run()


main()
