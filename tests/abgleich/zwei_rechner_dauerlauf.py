#!/usr/bin/python3
"""Two machines A and B with their data folders kept in step through one
Radicale calendar by vdirsyncer (the real Debian packages on 127.0.0.1), under
a seeded random mix of edits on both sides: steps that name their entry
(--import), save.csv written by hand in careless codings, .ics files edited in
place, a phone's events put to the server, and concurrent episodes, among them
the same change on both machines. A model says what must exist; after every
episode both sides must hold exactly that: nothing lost, doubled or
resurrected. vdirsyncer runs with conflict_resolution = null: a conflict fails
the test.

Usage: zwei_rechner_dauerlauf.py RIMBEL
Seeds: RIMBEL_DAUERLAUF_SAATEN="1 2 3" (default: one fixed seed);
episodes per seed: RIMBEL_DAUERLAUF_EPISODEN (default 12).
"""
import datetime
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import urllib.request

from radicale_server import VDIRSYNCER, lies_csv, radicale, vdirsyncer_paar

RIMBEL = os.path.abspath(sys.argv[1])
HEUTE = datetime.date.today()
WOERTER = ["Zahnarzt", "Öl", "Übung", "Käse", "Straße", "Chor", "Anruf", "Miete", "Jörg", "Ärztin", "Feier", "TÜV"]


class Fehlschlag(Exception):
    pass


def schreibe_csv(ordner, zeilen, kodierung):
    """As a spreadsheet or an editor might: UTF-8 with BOM and CRLF, Windows-1252,
    or UTF-8 without BOM with bare line feeds."""
    kopf = f"{len(zeilen) + 1};Zeilen;7;TageFrist"
    if kodierung == "utf8":
        daten = b"\xef\xbb\xbf" + "".join(z + "\r\n" for z in [kopf, *zeilen]).encode("utf-8")
    elif kodierung == "cp1252":
        daten = "".join(z + "\r\n" for z in [kopf, *zeilen]).encode("cp1252")
    else:
        daten = "".join(z + "\n" for z in [kopf, *zeilen]).encode("utf-8")
    (ordner / "save.csv").write_bytes(daten)


def ausfuehren(befehl, ordner, zeit=120):
    r = subprocess.run(befehl, cwd=ordner, capture_output=True, text=True, timeout=zeit, input="y\n" * 5)
    if r.returncode != 0:
        raise Fehlschlag(f"{' '.join(befehl)} in {ordner.name}: {r.returncode}\n{r.stdout}{r.stderr}")
    return r.stdout + r.stderr


def rimbel(ordner, *argumente):
    return ausfuehren([RIMBEL, *argumente], ordner)


def vdirsyncer(ordner, *befehl):
    return ausfuehren([VDIRSYNCER, "-c", str(ordner / "vdirsyncer.conf"), *befehl], ordner)


def sync(*ordner):
    for o in ordner:
        rimbel(o, "--abgleich", "kalender")
        vdirsyncer(o, "sync")
    for o in ordner:
        rimbel(o, "--abgleich", "kalender")


def datum(zufall):
    return (HEUTE + datetime.timedelta(days=zufall.randint(5, 300))).strftime("%d.%m.%Y")


def neuer_text(zufall, modell):
    while True:
        text = f"{zufall.choice(WOERTER)} {zufall.choice(WOERTER)} {zufall.randint(1, 999)}"
        if not any(z.endswith(";" + text) for z in modell):
            return text


def import_datei(ordner, zeile):
    tag, _, frist, text = zeile.split(";", 3)
    d = datetime.datetime.strptime(tag, "%d.%m.%Y").date()
    (ordner / "neu.ics").write_text(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\nBEGIN:VEVENT\r\n"
        f"UID:import-{abs(hash(zeile))}\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:{d:%Y%m%d}\r\n"
        f"SUMMARY:{text}\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P{frist}D\r\nDESCRIPTION:x\r\n"
        "END:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", encoding="utf-8")
    rimbel(ordner, "--import", "neu.ics")


def im_ics_aendern(ordner, alt, neu):
    """Overwrites the SUMMARY of the item in place, as an editor does (same inode)."""
    for p in (ordner / "kalender").iterdir():
        if p.suffix != ".ics":
            continue
        inhalt = p.read_bytes()
        if f"\r\nSUMMARY:{alt}\r\n".encode() in inhalt:
            with open(p, "r+b") as f:
                f.write(inhalt.replace(f"SUMMARY:{alt}".encode(), f"SUMMARY:{neu}".encode()))
                f.truncate()
            return True
    return False


def lauf(saat, episoden, wurzel, url, anmeldung, kalender):
    zufall = random.Random(saat)
    a, b = wurzel / f"A{saat}", wurzel / f"B{saat}"
    for o in (a, b):
        o.mkdir()
        vdirsyncer_paar(o, url)
    modell = [f"{datum(zufall)};#;{zufall.randint(0, 9)};{neuer_text(zufall, [])}" for _ in range(6)]
    schreibe_csv(a, modell, "utf8")
    schreibe_csv(b, [], "utf8")
    for o in (a, b):
        rimbel(o, "--abgleich", "kalender")
        vdirsyncer(o, "discover")
        vdirsyncer(o, "sync")
    sync(a, b)

    for episode in range(episoden):
        art = zufall.choice(["neu_csv", "neu_import", "loeschen", "text", "datum", "ics", "telefon",
                             "gleich_beide", "verschieden_beide", "loeschen_und_neu"])
        hier, dort = zufall.sample([a, b], 2)
        _, zeilen = lies_csv(hier)
        kodierung = zufall.choice(["utf8", "cp1252", "lf"])
        ziel = zufall.choice(zeilen) if zeilen else None
        beschreibung = f"Saat {saat}, Episode {episode}: {art} in {hier.name}"
        if art == "neu_csv" or ziel is None:
            zeile = f"{datum(zufall)};#;{zufall.randint(0, 9)};{neuer_text(zufall, modell)}"
            schreibe_csv(hier, zeilen + [zeile], kodierung)
            modell.append(zeile)
        elif art == "neu_import":
            zeile = f"{datum(zufall)};#;{zufall.randint(1, 9)};{neuer_text(zufall, modell)}"
            import_datei(hier, zeile)
            modell.append(zeile)
        elif art == "loeschen":
            schreibe_csv(hier, [z for z in zeilen if z != ziel], kodierung)
            modell.remove(ziel)
        elif art in ("text", "gleich_beide"):
            neu = ziel.rsplit(";", 1)[0] + ";" + neuer_text(zufall, modell)
            schreibe_csv(hier, [neu if z == ziel else z for z in zeilen], kodierung)
            if art == "gleich_beide":
                # The same fix on the other machine before either syncs.
                _, andere = lies_csv(dort)
                schreibe_csv(dort, [neu if z == ziel else z for z in andere], zufall.choice(["utf8", "lf"]))
            modell[modell.index(ziel)] = neu
        elif art == "datum":
            teile = ziel.split(";", 1)
            neu = datum(zufall) + ";" + teile[1]
            schreibe_csv(hier, [neu if z == ziel else z for z in zeilen], kodierung)
            modell[modell.index(ziel)] = neu
        elif art == "ics":
            alt_text = ziel.split(";", 3)[3]
            neu_text = neuer_text(zufall, modell)
            if im_ics_aendern(hier, alt_text, neu_text):
                modell[modell.index(ziel)] = ziel.rsplit(";", 1)[0] + ";" + neu_text
        elif art == "telefon":
            text = neuer_text(zufall, modell)
            tag = HEUTE + datetime.timedelta(days=zufall.randint(5, 300))
            uid = f"telefon-{saat}-{episode}"
            ereignis = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\n"
                        f"UID:{uid}\r\nDTSTAMP:20261201T090000Z\r\nDTSTART;VALUE=DATE:{tag:%Y%m%d}\r\n"
                        f"SUMMARY:{text}\r\nLOCATION:Büro\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            anfrage = urllib.request.Request(url + uid + ".ics", data=ereignis.encode(), method="PUT",
                                             headers={"Authorization": anmeldung, "Content-Type": "text/calendar"})
            urllib.request.urlopen(anfrage, timeout=10).close()
            modell.append(f"{tag:%d.%m.%Y};#;7;{text}")
        elif art == "verschieden_beide":
            # Two different texts for one entry: both are kept.
            _, andere = lies_csv(dort)
            if ziel in andere:
                neu_hier = ziel.rsplit(";", 1)[0] + ";" + neuer_text(zufall, modell)
                neu_dort = ziel.rsplit(";", 1)[0] + ";" + neuer_text(zufall, modell + [neu_hier])
                schreibe_csv(hier, [neu_hier if z == ziel else z for z in zeilen], kodierung)
                schreibe_csv(dort, [neu_dort if z == ziel else z for z in andere], "utf8")
                modell.remove(ziel)
                modell += [neu_hier, neu_dort]
        elif art == "loeschen_und_neu":
            # One edit: a row goes, an unrelated one comes.
            zeile = f"{datum(zufall)};#;{zufall.randint(0, 9)};{neuer_text(zufall, modell)}"
            schreibe_csv(hier, [z for z in zeilen if z != ziel] + [zeile], kodierung)
            modell.remove(ziel)
            modell.append(zeile)
        sync(hier, dort)
        sync(hier, dort)
        erwartet = sorted(modell)
        for o in (a, b):
            if lies_csv(o)[1] != erwartet:
                raise Fehlschlag(f"{beschreibung}: {o.name} weicht ab\n  hat:      {lies_csv(o)[1]}\n"
                                 f"  erwartet: {erwartet}")
    # The server holds every entry once.
    auf_dem_server = [p for p in kalender.iterdir() if p.suffix == ".ics"]
    if len(auf_dem_server) != len(modell):
        raise Fehlschlag(f"Saat {saat}: {len(auf_dem_server)} Termine auf dem Server, {len(modell)} erwartet")
    for o in (a, b):
        dateien = [p for p in (o / "kalender").iterdir() if p.suffix == ".ics"]
        if len(dateien) != len(modell):
            raise Fehlschlag(f"Saat {saat}: {o.name} hat {len(dateien)} Dateien, {len(modell)} erwartet")
    for p in auf_dem_server:
        p.unlink()


def main():
    saaten = [int(s) for s in os.environ.get("RIMBEL_DAUERLAUF_SAATEN", "24").split()]
    episoden = int(os.environ.get("RIMBEL_DAUERLAUF_EPISODEN", "12"))
    wurzel = pathlib.Path(tempfile.mkdtemp(prefix="rimbel-dauerlauf-"))
    try:
        with radicale(wurzel) as (url, anmeldung, kalender):
            for saat in saaten:
                lauf(saat, episoden, wurzel, url, anmeldung, kalender)
                print(f"Saat {saat}: {episoden} Episoden ok")
    except Fehlschlag as f:
        print("FEHLER:", f, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(wurzel, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
