// The launcher. It links the core only, so `--list`, `--help` and an `-auto`
// start with nothing due work on machines without a display and never load Qt.
// Everything else is handed to the window program `rimbel-fenster`.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/kommandozeile.h"
#include "app/terminalliste.h"
#include "data/datendatei.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "data/uhr.h"
#include "faelle/faellig.h"
#include "faelle/selbststart.h"
#include "reminders/benachrichtigung.h"
#include "reminders/erinnerung.h"
#include "system/anzeige.h"
#include "system/dateien.h"
#include "system/installation.h"
#include "system/systemfehler.h"

extern char **environ;

namespace {

using namespace rimbel;

std::optional<std::string> BegleitprogrammFinden(const std::string &name);
void ListeNachEinnahme(Tag tag);

// Without the exchange program the folders stay as they are; the list still
// comes from the data file.
constexpr const char *OhneAustauschprogramm =
    "Das Austauschprogramm rimbel-austausch ist nicht installiert; "
    "Adressbuch und Kalenderordner wurden nicht abgeglichen.";

// The exchange program builds its tables from some ten thousand small
// strings and ends a moment later: most of its time went into the kernel
// handing it fresh 4 KiB pages one fault at a time. Its heap therefore
// grows in large steps that the kernel may back with huge pages, and the
// few big buffers come from the heap too. A user's own GLIBC_TUNABLES is
// left as it is.
std::vector<char *> AustauschUmgebung()
{
    static char einstellung[] = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:"
                                "glibc.malloc.mmap_threshold=67108864:glibc.malloc.top_pad=33554432";
    std::vector<char *> umgebung;
    bool eigene = false;
    for (char **e = environ; *e != nullptr; ++e) {
        eigene = eigene || std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0;
        umgebung.push_back(*e);
    }
    if (!eigene)
        umgebung.push_back(einstellung);
    umgebung.push_back(nullptr);
    return umgebung;
}

// The exchange program takes the remembered address book and calendar
// folder in: vCard and iCalendar need libical, which the launcher must not
// load. What it has to tell it prints itself; what keeps it from running is
// thrown, for the use case to tell.
void AustauschprogrammEinnehmen()
{
    const std::optional<std::string> programm = BegleitprogrammFinden("rimbel-austausch");
    if (!programm)
        throw Dateifehler(OhneAustauschprogramm);
    std::string name = *programm;
    std::string option = "--abgleichen";
    char *argv[] = {name.data(), option.data(), nullptr};
    std::fflush(stdout);
    pid_t pid = 0;
    std::vector<char *> umgebung = AustauschUmgebung();
    if (const int fehler = posix_spawn(&pid, programm->c_str(), nullptr, nullptr, argv, umgebung.data());
        fehler != 0)
        throw Dateifehler(*programm + " konnte nicht gestartet werden: " + SystemfehlerText(fehler));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void Melden(const std::string &meldung)
{
    std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(meldung).c_str());
}

// Every command that decides what is due (--list, -auto,
// --benachrichtigen) takes the remembered folders in first, through the
// exchange program.
Startliste StartlisteBerechnen(Tag tag)
{
    return Faellig(Dateiname, tag, Systemuhr().heute(), AustauschprogrammEinnehmen, Melden);
}

int ListeAusgeben(std::optional<Tag> datum)
{
    // The window would begin with an invented first entry; the list in the
    // terminal shows only what is stored.
    struct stat st {};
    if (::stat(Dateiname, &st) != 0 && errno == ENOENT)
        return Ausgeben("Im aktuellen Verzeichnis gibt es keine " + std::string(Dateiname) +
                        ": es sind keine Termine gespeichert.\n");
    const Tag heute = Systemuhr().heute();
    const Tag tag = datum ? *datum : heute;
    // Folders to take in: the exchange program does it and prints the list
    // from the table it then holds, so the data file is read once.
    if (OrdnerNoetig(Dateiname, heute))
        ListeNachEinnahme(tag);
    return ListeZeigen([&] { return StartlisteAusDatei(Dateiname, tag); });
}

// A start at log-in with nothing due needs no window. Any error goes on to
// the window, which reports it.
bool AutoOhneFenster()
{
    try {
        return !EtwasFaellig(StartlisteBerechnen(Systemuhr().heute()).ergebnis);
    } catch (const std::exception &) {
        return false;
    }
}

// No PATH lookup: the window program and the exchange program belong to this
// installation, either beside the launcher (build tree) or where
// `cmake --install` puts them.
std::optional<std::string> BegleitprogrammFinden(const std::string &name)
{
    const std::string pfad = EigenerPfad();
    if (pfad.empty())
        return std::nullopt;
    return ErsterAusfuehrbarer(BegleitprogrammKandidaten(Verzeichnis(pfad), name));
}

// Replaces this process by `programm`; returns the errno when it could not.
int Ersetzen(const std::string &programm, std::vector<std::string> argumente, char **umgebung)
{
    std::vector<char *> argv;
    for (std::string &a : argumente)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    execve(programm.c_str(), argv.data(), umgebung);
    return errno;
}

[[noreturn]] void Ausfuehren(const std::string &programm, std::vector<std::string> argumente,
                             char **umgebung = environ)
{
    const int fehler = Ersetzen(programm, std::move(argumente), umgebung);
    std::fprintf(stderr, "rimbel: %s konnte nicht gestartet werden: %s\n", Anzeigbar(programm).c_str(),
                 SystemfehlerText(fehler).c_str());
    std::exit(ExitFehler);
}

// `--list` with folders to take in: the exchange program takes them in and
// prints the list for `tag`. Returns only when it could not be started,
// after saying why; the list then comes from the data file as it is.
void ListeNachEinnahme(Tag tag)
{
    const std::optional<std::string> programm = BegleitprogrammFinden("rimbel-austausch");
    if (!programm) {
        Melden(OhneAustauschprogramm);
        return;
    }
    const int fehler = Ersetzen(*programm, {*programm, "--liste", DatumText(tag)}, AustauschUmgebung().data());
    Melden(*programm + " konnte nicht gestartet werden: " + SystemfehlerText(fehler));
}

// vCard and iCalendar need libical and with it ICU, which would slow down
// every --list: the exchange runs in a program of its own.
int Austauschen(const char *option, const std::string &datei)
{
    const std::optional<std::string> programm = BegleitprogrammFinden("rimbel-austausch");
    if (!programm) {
        std::fprintf(stderr, "rimbel: Das Austauschprogramm rimbel-austausch ist nicht installiert.\n");
        return ExitFehler;
    }
    Ausfuehren(*programm, {*programm, option, datei}, AustauschUmgebung().data());
}

// The notification needs libnotify, GLib and the session bus, which
// --list and -auto must not load: it runs in a program of its own, on the
// data file as --list sees it.
int Benachrichtigen(const std::string &verzeichnis)
{
    if (!verzeichnis.empty() && ::chdir(verzeichnis.c_str()) != 0) {
        std::fprintf(stderr, "rimbel: In das Verzeichnis '%s' lässt sich nicht wechseln: %s\n",
                     Anzeigbar(verzeichnis).c_str(), SystemfehlerText(errno).c_str());
        return ExitFehler;
    }
    OrdnerEinnehmen(Dateiname, Systemuhr().heute(), AustauschprogrammEinnehmen, Melden);
    const std::optional<std::string> programm = BegleitprogrammFinden("rimbel-benachrichtigen");
    if (!programm) {
        std::fprintf(stderr, "rimbel: Das Benachrichtigungsprogramm rimbel-benachrichtigen ist nicht "
                             "installiert.\n");
        return ExitFehler;
    }
    Ausfuehren(*programm, {*programm});
}

int FensterStarten(int argc, char **argv)
{
    const std::optional<std::string> fenster = BegleitprogrammFinden("rimbel-fenster");
    if (!fenster) {
        std::fprintf(stderr, "rimbel: Das Fensterprogramm rimbel-fenster ist nicht installiert. "
                             "Die Erinnerungen im Terminal zeigt: rimbel --list\n");
        return ExitFehler;
    }
    if (!AnzeigeVorhanden()) {
        std::fprintf(stderr, "rimbel: Keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt). "
                             "Die Erinnerungen im Terminal zeigt: rimbel --list\n");
        return ExitFehler;
    }

    std::vector<std::string> argumente(argv, argv + argc);
    argumente[0] = *fenster;
    Ausfuehren(*fenster, std::move(argumente));
}

// The entry or the timer runs this very launcher, by its absolute path, for
// the current directory, where the data file lives. Paths are shown through
// Anzeigbar: a directory name may hold any byte; the message's own line
// breaks stay.
int Umschalten(Selbststart art, const std::string &wahl)
{
    std::string meldung;
    try {
        const std::string verzeichnis = Arbeitsverzeichnis();
        const bool ein = wahl == "ein";
        const Schaltbericht bericht = SelbststartSchalten(art, ein, ein ? EigenerPfad() : "", verzeichnis);
        if (bericht.ohneProgramm)
            throw Dateifehler(Terminalbericht(bericht, Anzeigbar));
        meldung = Terminalbericht(bericht, Anzeigbar);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitFehler;
    }
    return Ausgeben(meldung);
}

} // namespace

int main(int argc, char **argv)
{
    // Over a file-size limit a write must fail with EFBIG and be reported,
    // not kill the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);

    const Aufruf aufruf = AufrufLesen(argc, argv);
    if (!aufruf.fehler.empty()) {
        std::fprintf(stderr, "rimbel: %s\n%sAusführlich: rimbel --help\n", Anzeigbar(aufruf.fehler).c_str(),
                     Aufrufzeilen().c_str());
        return ExitAufruffehler;
    }
    switch (aufruf.modus) {
    case Modus::Hilfe:
        return Ausgeben(Hilfetext());
    case Modus::Version:
        return Ausgeben(Versionstext());
    case Modus::Liste:
        return ListeAusgeben(aufruf.datum);
    case Modus::Autostart:
        return Umschalten(Selbststart::Anmeldung, aufruf.autostart);
    case Modus::Benachrichtigen:
        return Benachrichtigen(aufruf.verzeichnis);
    case Modus::Benachrichtigung:
        return Umschalten(Selbststart::Taeglich, aufruf.benachrichtigung);
    case Modus::Import:
        return Austauschen("--import", aufruf.datei);
    case Modus::Export:
        return Austauschen("--export", aufruf.datei);
    case Modus::Abgleich:
        return Austauschen("--abgleich", aufruf.datei);
    case Modus::AbgleichWechseln:
        return Austauschen("--abgleich-wechseln", aufruf.datei);
    case Modus::Adressbuch:
        return Austauschen("--adressbuch", aufruf.datei);
    case Modus::Auto:
        if (AutoOhneFenster())
            return 0;
        break;
    case Modus::Fenster:
        break;
    }
    return FensterStarten(argc, argv);
}
