#!/usr/bin/python3
# What a screen reader finds in one window of an application: role and name
# of every object below the window, one per line, read through the
# accessibility bus (at-spi) of the session in DBUS_SESSION_BUS_ADDRESS.
#
#   vorlesen.py ANWENDUNG FENSTERTITEL-MUSTER
#
# Waits up to 20 s for the window; exit status 1 when it does not appear.
import re
import sys
import time

import pyatspi


def ablaufen(objekt, zeilen, tiefe=0):
    if objekt is None or tiefe > 40:
        return
    try:
        zeilen.append(f"{objekt.getRoleName()}\t{objekt.name}")
        for i in range(objekt.childCount):
            ablaufen(objekt.getChildAtIndex(i), zeilen, tiefe + 1)
    except Exception as fehler:  # an object that went away meanwhile
        zeilen.append(f"?\t{fehler}")


def main():
    anwendung, muster = sys.argv[1], re.compile(sys.argv[2])
    ende = time.monotonic() + 20
    while time.monotonic() < ende:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or app.name != anwendung:
                continue
            for j in range(app.childCount):
                fenster = app.getChildAtIndex(j)
                if fenster is not None and muster.search(fenster.name or ""):
                    zeilen = []
                    ablaufen(fenster, zeilen)
                    print("\n".join(zeilen))
                    return 0
        time.sleep(0.2)
    print(f"Kein Fenster '{sys.argv[2]}' von '{anwendung}' im Barrierefreiheitsbaum", file=sys.stderr)
    return 1


sys.exit(main())
