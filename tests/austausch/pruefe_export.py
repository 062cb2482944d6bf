#!/usr/bin/python3
"""Reads rimbel's calendar export with another iCalendar implementation
(python3-icalendar, dateutil for the recurrence) and checks what calendar
programs will see: dates, yearly rules, 29 February, alarms, UIDs.

Use: pruefe_export.py PFAD-ZU-austausch_export
"""
import datetime
import os
import subprocess
import sys
import tempfile

from dateutil.rrule import rrulestr
from icalendar import Calendar

WERKZEUG = sys.argv[1]
fehler = []


def pruefe(bedingung, text):
    if not bedingung:
        fehler.append(text)


def exportiere(ordner, name, zeilen, jetzt):
    pfad = os.path.join(ordner, name)
    inhalt = "%d;Zeilen;7;TageFrist\r\n" % (len(zeilen) + 1)
    inhalt += "".join(";".join(z) + "\r\n" for z in zeilen)
    with open(pfad, "wb") as f:
        f.write(b"\xef\xbb\xbf" + inhalt.encode("utf-8"))
    ergebnis = subprocess.run([WERKZEUG, pfad, str(jetzt)], capture_output=True, check=True)
    kalender = Calendar.from_ical(ergebnis.stdout)
    return kalender, [k for k in kalender.walk("VEVENT")]


LANG = ("Heiligabend mit Geschenken für Groß und Klein, Bäume schmücken, Plätzchen backen "
        "und Lieder singen – öäüß")
TABELLE = [
    ["04.05.1970", "*", "7", "Jörg Müller"],
    ["29.02.1992", "*", "3", "Zoë am Schalttag"],
    ["01.03.2024", "#", "0", "Zahnarzt; Kontrolle"],
    ["24.12.2024", "#", "14", LANG],
    ["07.01.2025", "w", "7", "Serie"],
    ["07.01.2025", "w", "7", "Serie"],
    ["31.12.2025", "#", "-1", "ohne Erinnerung"],
]

with tempfile.TemporaryDirectory() as ordner:
    kalender, ereignisse = exportiere(ordner, "eins.csv", TABELLE, 1765800000)
    pruefe(str(kalender.get("VERSION")) == "2.0", "VERSION ist nicht 2.0")
    pruefe(kalender.get("PRODID") is not None, "PRODID fehlt")
    pruefe(len(ereignisse) == len(TABELLE), "%d Ereignisse statt %d" % (len(ereignisse), len(TABELLE)))

    for zeile, e in zip(TABELLE, ereignisse):
        name = zeile[3]
        tag, monat, jahr = (int(t) for t in zeile[0].split("."))
        start = e.get("DTSTART").dt
        pruefe(start == datetime.date(jahr, monat, tag) and not isinstance(start, datetime.datetime),
               "%s: DTSTART %r ist kein ganztägiges %s" % (name, start, zeile[0]))
        pruefe(str(e.get("SUMMARY")) == name, "%s: SUMMARY %r" % (name, str(e.get("SUMMARY"))))
        pruefe(e.get("DTSTAMP") is not None, "%s: DTSTAMP fehlt" % name)

        regel = e.get("RRULE")
        kategorien = e.get("CATEGORIES")
        kategorien = kategorien.to_ical().decode() if kategorien is not None else ""
        if zeile[1] == "*":
            pruefe(regel is not None and regel["FREQ"] == ["YEARLY"], "%s: nicht jährlich" % name)
            pruefe("Geburtstag" in kategorien, "%s: keine Geburtstagskategorie (%r)" % (name, kategorien))
            # The birthday as a calendar program expands it.
            folge = rrulestr(regel.to_ical().decode(), dtstart=datetime.datetime(jahr, monat, tag))
            naechste = [folge.after(datetime.datetime(j, 1, 1)).date() for j in (2025, 2027, 2028)]
            if (monat, tag) == (2, 29):
                pruefe(regel.get("BYMONTHDAY") == [-1] and regel.get("BYMONTH") == [2],
                       "%s: Regel %r" % (name, regel.to_ical()))
                erwartet = [datetime.date(2025, 2, 28), datetime.date(2027, 2, 28), datetime.date(2028, 2, 29)]
            else:
                erwartet = [datetime.date(j, monat, tag) for j in (2025, 2027, 2028)]
            pruefe(naechste == erwartet, "%s: Jahrestage %r statt %r" % (name, naechste, erwartet))
        else:
            pruefe(regel is None, "%s: Termin mit Wiederholung" % name)
            pruefe("Geburtstag" not in kategorien, "%s: Termin als Geburtstag markiert" % name)

        alarme = [k for k in e.subcomponents if k.name == "VALARM"]
        frist = int(zeile[2])
        if frist < 0:
            pruefe(not alarme, "%s: Alarm trotz negativer Frist" % name)
        else:
            pruefe(len(alarme) == 1, "%s: %d Alarme" % (name, len(alarme)))
            if alarme:
                pruefe(str(alarme[0].get("ACTION")) == "DISPLAY", "%s: ACTION nicht DISPLAY" % name)
                pruefe(alarme[0].get("TRIGGER").dt == datetime.timedelta(days=-frist),
                       "%s: TRIGGER %r statt -%d Tage" % (name, alarme[0].get("TRIGGER").dt, frist))

    uids = [str(e.get("UID")) for e in ereignisse]
    pruefe(len(set(uids)) == len(uids), "UIDs doppelt: %r" % uids)

    # A day later, rows reordered, one changed: unchanged rows keep their UID.
    spaeter = list(reversed(TABELLE))
    spaeter[0] = ["31.12.2025", "#", "-1", "geändert"]
    _, zweite = exportiere(ordner, "zwei.csv", spaeter, 1765800000 + 86400)
    zweite_uids = [str(e.get("UID")) for e in zweite]
    for alt, neu in zip(reversed(uids[:-1]), zweite_uids[1:]):
        pruefe(alt == neu or {alt, neu} == set(uids[4:6]), "UID %s wurde zu %s" % (alt, neu))
    pruefe(zweite_uids[0] not in uids, "geänderter Eintrag behält seine UID")
    pruefe(zweite[1].get("DTSTAMP").dt != ereignisse[-2].get("DTSTAMP").dt, "DTSTAMP nicht vom Aufruf")

for f in fehler:
    print(f)
print("%d Fehler" % len(fehler))
sys.exit(1 if fehler else 0)
