#!/usr/bin/python3
"""Two data folders A and B kept in step through one Radicale calendar by
vdirsyncer, with the real Debian packages on 127.0.0.1. vdirsyncer runs with
conflict_resolution = null: any conflict the mirror causes fails the test.

Usage: vdirsyncer_radicale.py RIMBEL
"""
import datetime
import pathlib
import shutil
import sys
import tempfile
import urllib.request

from radicale_server import Pruefung, lies_csv, radicale, vdirsyncer_paar

HEUTE = datetime.date.today()
pruefung = Pruefung(sys.argv[1])
pruefe, rimbel, vdirsyncer = pruefung.pruefe, pruefung.rimbel, pruefung.vdirsyncer


def schreibe_csv(ordner, kopf_tage, zeilen):
    text = f"{len(zeilen) + 1};Zeilen;{kopf_tage};TageFrist\r\n" + "".join(z + "\r\n" for z in zeilen)
    (ordner / "save.csv").write_bytes(b"\xef\xbb\xbf" + text.encode("utf-8"))


def stand(ordner):
    """Every file of the folder with name, inode and content."""
    dateien = {}
    for p in sorted(ordner.rglob("*")):
        if p.is_file() and "status" not in p.parts:
            dateien[str(p.relative_to(ordner))] = (p.stat().st_ino, p.read_bytes())
    return dateien


def runde(*ordner):
    """rimbel, then vdirsyncer, folder by folder."""
    for o in ordner:
        rimbel(o, "--list")
        vdirsyncer(o, "sync")
    for o in ordner:
        rimbel(o, "--list")


def pruefen(wurzel, url, anmeldung, kalender):
    a, b = wurzel / "A", wurzel / "B"
    for o in (a, b):
        o.mkdir()
        vdirsyncer_paar(o, url)

    # A's entries reach B exactly: a 29 February birthday, umlauts.
    schreibe_csv(a, 12, ["29.02.1980;*;7;Jörg Müller", "20.12.2030;#;3;Ärztin Übelkeit ß"])
    schreibe_csv(b, 30, [])
    for o in (a, b):
        ausgabe = rimbel(o, "--abgleich", "kalender")
        pruefe("Abgleich mit" in ausgabe, f"Zusammenfassung fehlt: {ausgabe}")
        vdirsyncer(o, "discover")
        vdirsyncer(o, "sync")
    runde(a, b)
    pruefe(lies_csv(b)[1] == lies_csv(a)[1], f"B hat nicht A's Einträge: {lies_csv(b)} / {lies_csv(a)}")

    # Another client puts an all-day event with an alarm 3 days before.
    tag = HEUTE + datetime.timedelta(days=10)
    ereignis = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:telefon-1\r\n"
                "DTSTAMP:20261201T090000Z\r\n"
                f"DTSTART;VALUE=DATE:{tag:%Y%m%d}\r\nSUMMARY:Anruf Telefon\r\nLOCATION:Büro\r\n"
                "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P3D\r\nDESCRIPTION:Anruf\r\nEND:VALARM\r\n"
                "END:VEVENT\r\nEND:VCALENDAR\r\n")
    anfrage = urllib.request.Request(url + "telefon-1.ics", data=ereignis.encode(), method="PUT",
                                     headers={"Authorization": anmeldung, "Content-Type": "text/calendar"})
    urllib.request.urlopen(anfrage, timeout=10).close()
    runde(a, b)
    telefon = f"{tag:%d.%m.%Y};#;3;Anruf Telefon"
    for o in (a, b):
        pruefe(telefon in lies_csv(o)[1], f"{o.name} fehlt der Termin vom Server: {lies_csv(o)}")

    # A change of text in B reaches A, with no duplicate.
    kopf, zeilen = lies_csv(b)
    schreibe_csv(b, 30, [z.replace("Ärztin Übelkeit ß", "Ärztin Übelkeit ß, neu") for z in zeilen])
    runde(b, a)
    pruefe("20.12.2030;#;3;Ärztin Übelkeit ß, neu" in lies_csv(a)[1], f"A fehlt die Änderung: {lies_csv(a)}")
    pruefe(sum("Ärztin" in z for z in lies_csv(a)[1]) == 1, f"A hat einen doppelten Eintrag: {lies_csv(a)}")

    # A deletion in A reaches B and leaves the server.
    kopf, zeilen = lies_csv(a)
    schreibe_csv(a, 12, [z for z in zeilen if "Jörg" not in z])
    runde(a, b)
    pruefe(not any("Jörg" in z for z in lies_csv(b)[1]), f"B hat den gelöschten Eintrag noch: {lies_csv(b)}")
    auf_dem_server = [p.read_text(errors="replace") for p in kalender.iterdir() if p.suffix == ".ics"]
    pruefe(not any("Jörg" in t for t in auf_dem_server), "Der gelöschte Eintrag ist noch auf dem Server")

    # Concurrent edits of one entry in A and B keep both texts.
    for o, text in ((a, "Anruf von A"), (b, "Anruf von B")):
        kopf, zeilen = lies_csv(o)
        schreibe_csv(o, 12 if o == a else 30, [z.replace("Anruf Telefon", text) for z in zeilen])
    runde(a, b)
    runde(a, b)
    for o in (a, b):
        texte = lies_csv(o)[1]
        pruefe(any(z.endswith("Anruf von A") for z in texte) and any(z.endswith("Anruf von B") for z in texte)
               and not any(z.endswith("Anruf Telefon") for z in texte), f"{o.name}: {texte}")
    pruefe(lies_csv(a)[1] == lies_csv(b)[1], f"A und B verschieden: {lies_csv(a)} / {lies_csv(b)}")
    # The location from the phone stays with both edited copies.
    for o in (a, b):
        orte = sum("LOCATION:Büro" in p.read_text() for p in (o / "kalender").iterdir())
        pruefe(orte == 2, f"{o.name}: LOCATION in {orte} Dateien")

    # Each folder keeps its own days setting.
    pruefe(lies_csv(a)[0].startswith(f"{len(lies_csv(a)[1]) + 1};Zeilen;12;"), f"A: {lies_csv(a)[0]}")
    pruefe(lies_csv(b)[0].startswith(f"{len(lies_csv(b)[1]) + 1};Zeilen;30;"), f"B: {lies_csv(b)[0]}")

    for o in (a, b):
        print(o.name, *lies_csv(o), sep="\n  ")

    # An idle round changes no file and vdirsyncer copies nothing.
    vorher = {o: stand(o) for o in (a, b)}
    for o in (a, b):
        rimbel(o, "--list")
        ausgabe = vdirsyncer(o, "sync")
        pruefe("Copying" not in ausgabe and "Deleting" not in ausgabe, f"{o.name}: vdirsyncer: {ausgabe}")
        rimbel(o, "--list")
    for o in (a, b):
        pruefe(stand(o) == vorher[o], f"{o.name}: die ruhige Runde hat Dateien geändert")


def main():
    wurzel = pathlib.Path(tempfile.mkdtemp(prefix="rimbel-vdirsyncer-"))
    try:
        with radicale(wurzel) as (url, anmeldung, kalender):
            pruefen(wurzel, url, anmeldung, kalender)
    finally:
        shutil.rmtree(wurzel, ignore_errors=True)
    return pruefung.ende()


if __name__ == "__main__":
    sys.exit(main())
