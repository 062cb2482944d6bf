"""What the calendar-folder tests share: one Radicale on 127.0.0.1 with a
calendar test/termine (the real Debian package, started on a free port and
stopped by its PID), a vdirsyncer pair per data folder, and save.csv read as
rimbel may have written it."""
import base64
import contextlib
import os
import shutil
import signal
import socket
import subprocess
import time

RADICALE = shutil.which("radicale") or "/usr/bin/radicale"


def freier_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def radicale(wurzel):
    """Yields (url, anmeldung, kalender): the calendar's URL, the value of the
    Authorization header, and the folder Radicale keeps the calendar's items in."""
    port = freier_port()
    speicher = wurzel / "radicale"
    kalender = speicher / "collection-root" / "test" / "termine"
    kalender.mkdir(parents=True)
    (kalender / ".Radicale.props").write_text('{"tag": "VCALENDAR"}')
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


def vdirsyncer_paar(ordner, url):
    """The data folder's vdirsyncer.conf: its calendar folder "kalender" and the
    server's calendar, conflict_resolution = null so that any conflict fails."""
    (ordner / "vdirsyncer.conf").write_text(
        f'[general]\nstatus_path = "{ordner / "status"}/"\n\n'
        '[pair termine]\na = "lokal"\nb = "server"\ncollections = null\nconflict_resolution = null\n\n'
        f'[storage lokal]\ntype = "filesystem"\npath = "{ordner / "kalender"}/"\nfileext = ".ics"\n\n'
        f'[storage server]\ntype = "caldav"\nurl = "{url}"\nusername = "test"\npassword = "geheim"\n')


def lies_csv(ordner):
    """The header and the sorted rows of the folder's save.csv."""
    roh = (ordner / "save.csv").read_bytes()
    try:
        text = roh.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = roh.decode("cp1252")
    zeilen = text.replace("\r\n", "\n").split("\n")
    return zeilen[0], sorted(z for z in zeilen[1:] if z)
