"""What the calendar- and contacts-folder tests share: one Radicale on
127.0.0.1 with a calendar test/termine and an address book test/kontakte (the
real Debian package, started on a free port and stopped by its PID), a
vdirsyncer pair per data folder, the commands run with their failures
collected, and save.csv read as rimbel may have written it."""
import base64
import contextlib
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

RADICALE = shutil.which("radicale") or "/usr/bin/radicale"
VDIRSYNCER = shutil.which("vdirsyncer") or "/usr/bin/vdirsyncer"


def freier_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def radicale(wurzel):
    """Yields (url, anmeldung, kalender): the calendar's URL, the value of the
    Authorization header, and the folder Radicale keeps the calendar's items in.
    The address book is beside the calendar (ADRESSBUCH_URL of the calendar's)."""
    port = freier_port()
    speicher = wurzel / "radicale"
    kalender = speicher / "collection-root" / "test" / "termine"
    kalender.mkdir(parents=True)
    (kalender / ".Radicale.props").write_text('{"tag": "VCALENDAR"}')
    kontakte = speicher / "collection-root" / "test" / "kontakte"
    kontakte.mkdir()
    (kontakte / ".Radicale.props").write_text('{"tag": "VADDRESSBOOK"}')
    (wurzel / "users").write_text("test:geheim\n")
    (wurzel / "radicale.conf").write_text(
        f"[server]\nhosts = 127.0.0.1:{port}\n"
        f"[auth]\ntype = htpasswd\nhtpasswd_filename = {wurzel / 'users'}\nhtpasswd_encryption = plain\n"
        f"[rights]\ntype = owner_only\n"
        f"[storage]\nfilesystem_folder = {speicher}\n"
        f"[logging]\nlevel = warning\n")
    server = subprocess.Popen([RADICALE, "--config", str(wurzel / "radicale.conf")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    break
            except OSError:
                time.sleep(0.1)
        yield (f"http://127.0.0.1:{port}/test/termine/", "Basic " + base64.b64encode(b"test:geheim").decode(),
               kalender)
    finally:
        os.kill(server.pid, signal.SIGTERM)
        server.wait(timeout=10)


def adressbuch_url(kalender_url):
    return kalender_url.replace("/test/termine/", "/test/kontakte/")


# A data folder's vdirsyncer pair, as the README shows it: the calendar folder
# "kalender" with a CalDAV calendar, or the contacts folder "kontakte" with a
# CardDAV address book.
PAARE = {
    "kalender": ("termine", "lokal", "server", "caldav", ".ics"),
    "kontakte": ("kontakte", "kontakte_lokal", "kontakte_server", "carddav", ".vcf"),
}


def vdirsyncer_paar(ordner, url, art="kalender"):
    """The data folder's vdirsyncer.conf for `art` ("kalender" or "kontakte"),
    conflict_resolution = null so that any conflict fails."""
    paar, lokal, server, typ, endung = PAARE[art]
    (ordner / "vdirsyncer.conf").write_text(
        f'[general]\nstatus_path = "{ordner / "status"}/"\n\n'
        f'[pair {paar}]\na = "{lokal}"\nb = "{server}"\ncollections = null\nconflict_resolution = null\n\n'
        f'[storage {lokal}]\ntype = "filesystem"\npath = "{ordner / art}/"\nfileext = "{endung}"\n\n'
        f'[storage {server}]\ntype = "{typ}"\nurl = "{url}"\nusername = "test"\npassword = "geheim"\n')
    (ordner / art).mkdir(exist_ok=True)


class Pruefung:
    """Runs rimbel and vdirsyncer in a data folder and collects what failed,
    so that one run reports every failure."""

    def __init__(self, rimbel):
        self.rimbel_pfad = os.path.abspath(rimbel)
        self.fehler = []

    def pruefe(self, bedingung, text):
        if not bedingung:
            self.fehler.append(text)
            print("FEHLER:", text, file=sys.stderr)

    def rimbel(self, ordner, *argumente):
        r = subprocess.run([self.rimbel_pfad, *argumente], cwd=ordner, capture_output=True, text=True,
                           timeout=60)
        self.pruefe(r.returncode == 0, f"rimbel {' '.join(argumente)} in {ordner.name}: {r.returncode} {r.stderr}")
        return r.stdout + r.stderr

    def vdirsyncer(self, ordner, *befehl):
        r = subprocess.run([VDIRSYNCER, "-c", str(ordner / "vdirsyncer.conf"), *befehl], cwd=ordner,
                           capture_output=True, text=True, timeout=120, input="y\n" * 5)
        self.pruefe(r.returncode == 0,
                    f"vdirsyncer {' '.join(befehl)} in {ordner.name}: {r.returncode}\n{r.stdout}{r.stderr}")
        return r.stdout + r.stderr

    def ende(self):
        """The exit code: 1 after any failure."""
        if self.fehler:
            print(f"{len(self.fehler)} Fehler", file=sys.stderr)
            return 1
        print("ok")
        return 0


def lies_csv(ordner):
    """The header and the sorted rows of the folder's save.csv."""
    roh = (ordner / "save.csv").read_bytes()
    try:
        text = roh.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = roh.decode("cp1252")
    zeilen = text.replace("\r\n", "\n").split("\n")
    return zeilen[0], sorted(z for z in zeilen[1:] if z)
