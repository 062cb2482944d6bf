#!/usr/bin/python3
"""A contact travels from a phone's folder through one Radicale address book
(CardDAV, the real Debian package on 127.0.0.1) and vdirsyncer into the
contacts folder of a data folder B, and from there into B's save.csv: added,
its birthday changed, deleted. rimbel only reads the folder: vdirsyncer runs
with conflict_resolution = null, and B's contact files stay byte for byte
what vdirsyncer wrote.

Usage: adressbuch_radicale.py RIMBEL
"""
import os
import pathlib
import sys
import tempfile

from radicale_server import Pruefung, adressbuch_url, lies_csv, radicale, vdirsyncer_paar

pruefung = Pruefung(sys.argv[1])
pruefe, rimbel, vdirsyncer = pruefung.pruefe, pruefung.rimbel, pruefung.vdirsyncer


def karte(uid, name, bday):
    return (f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:{uid}\r\nFN:{name}\r\nN:{name.split()[-1]};{name.split()[0]};;;\r\n"
            f"BDAY:{bday}\r\nTEL;TYPE=CELL:+49 170 1234567\r\nEND:VCARD\r\n")


def ablegen(pfad, inhalt):
    """As a phone's sync writes: a new file renamed into place."""
    tmp = pfad.with_name("." + pfad.name + ".tmp")
    tmp.write_bytes(inhalt.encode("utf-8"))
    os.replace(tmp, pfad)


def stand(ordner):
    return {p.name: p.read_bytes() for p in sorted(ordner.iterdir())}


def sync(telefon, b):
    vdirsyncer(telefon, "sync")
    vdirsyncer(b, "sync")


def pruefen(wurzel, url):
    telefon, b = wurzel / "telefon", wurzel / "B"
    for o in (telefon, b):
        o.mkdir()
        vdirsyncer_paar(o, url, "kontakte")
        vdirsyncer(o, "discover")
    (b / "save.csv").write_bytes("2;Zeilen;30;TageFrist\r\n24.12.2030;#;3;Bescherung\r\n".encode("utf-8"))

    ablegen(telefon / "kontakte" / "joerg.vcf", karte("joerg-1", "Jörg Müller", "1980-02-29"))
    ablegen(telefon / "kontakte" / "clara.vcf", karte("clara-2", "Clara Zett", "--0307"))
    sync(telefon, b)
    pruefe(len(list((b / "kontakte").glob("*.vcf"))) == 2, f"B hat nicht beide Kontakte: {stand(b / 'kontakte')}")
    vorher = stand(b / "kontakte")
    ausgabe = rimbel(b, "--adressbuch", "kontakte")
    pruefe("2 Geburtstage hinzugefügt" in ausgabe and "bleibt weg, bis sich sein Kontakt ändert" in ausgabe,
           f"Bericht: {ausgabe}")
    pruefe(lies_csv(b)[1] == ["07.03.1900;*;7;Clara Zett", "24.12.2030;#;3;Bescherung", "29.02.1980;*;7;Jörg Müller"],
           f"nach dem Einlesen: {lies_csv(b)}")
    pruefe(stand(b / "kontakte") == vorher, "rimbel hat im Adressbuchordner etwas verändert")

    # A corrected birthday on the phone reaches B's list by itself.
    ablegen(telefon / "kontakte" / "joerg.vcf", karte("joerg-1", "Jörg Müller", "1981-03-01"))
    sync(telefon, b)
    ausgabe = rimbel(b, "--list")
    pruefe(lies_csv(b)[1] == ["01.03.1981;*;7;Jörg Müller", "07.03.1900;*;7;Clara Zett", "24.12.2030;#;3;Bescherung"],
           f"nach der Änderung: {lies_csv(b)} {ausgabe}")

    # Deleted on the phone: its row goes, the others stay.
    (telefon / "kontakte" / "clara.vcf").unlink()
    sync(telefon, b)
    rimbel(b, "--list")
    pruefe(lies_csv(b)[1] == ["01.03.1981;*;7;Jörg Müller", "24.12.2030;#;3;Bescherung"],
           f"nach dem Löschen: {lies_csv(b)}")

    # Nothing changed: a second list starts no reading and writes nothing.
    zustand = (b / "save.csv.adressbuch").stat().st_mtime_ns
    daten = (b / "save.csv").stat().st_mtime_ns
    rimbel(b, "--list")
    pruefe((b / "save.csv.adressbuch").stat().st_mtime_ns == zustand and (b / "save.csv").stat().st_mtime_ns == daten,
           "eine Liste ohne Änderung hat geschrieben")
    # Both sides still agree with the server: rimbel wrote nothing there.
    sync(telefon, b)


def main():
    with tempfile.TemporaryDirectory(prefix="rimbel-adressbuch-") as t:
        wurzel = pathlib.Path(t)
        with radicale(wurzel) as (url, _anmeldung, _kalender):
            pruefen(wurzel, adressbuch_url(url))
    return pruefung.ende()


if __name__ == "__main__":
    sys.exit(main())
