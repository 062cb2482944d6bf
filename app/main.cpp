// The launcher. It links the core only, so `--list`, `--help` and an `-auto`
// start with nothing due work on machines without a display and never load Qt.
// Everything else is handed to the window program `rimbel-fenster`.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
#include "data/datendatei.h"
#include "data/fehler.h"
#include "data/uhr.h"
#include "data/zelltabelle.h"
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

constexpr int ExitFehler = 1;
// A wrong call (as getopt's tools do), and a data file that cannot be read:
// a script at log-in can tell them apart.
constexpr int ExitAufruffehler = 2;
constexpr int ExitDatenfehler = 3;

std::optional<std::string> BegleitprogrammFinden(const std::string &name);

// The exchange program takes the remembered address book and calendar
// folder in: vCard and iCalendar need libical, which the launcher must not
// load. What it has to tell it prints itself; what keeps it from running is
// thrown, for the use case to tell.
void AustauschprogrammEinnehmen()
{
    const std::optional<std::string> programm = BegleitprogrammFinden("rimbel-austausch");
    if (!programm)
        throw Dateifehler("Das Austauschprogramm rimbel-austausch ist nicht installiert; "
                          "Adressbuch und Kalenderordner wurden nicht abgeglichen.");
    std::string name = *programm;
    std::string option = "--abgleichen";
    char *argv[] = {name.data(), option.data(), nullptr};
    std::fflush(stdout);
    pid_t pid = 0;
    if (const int fehler = posix_spawn(&pid, programm->c_str(), nullptr, nullptr, argv, environ); fehler != 0)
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
    Startliste s;
    // The messages quote the offending text from the file, so they are made
    // safe for the terminal like the list itself.
    try {
        s = StartlisteBerechnen(datum ? *datum : Systemuhr().heute());
    } catch (const Konvertierungsfehler &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    } catch (const Dateifehler &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "rimbel: Für die Liste reicht der Arbeitsspeicher nicht.\n");
        return ExitFehler;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rimbel: Unerwarteter Fehler: %s\n", Anzeigbar(e.what()).c_str());
        return ExitFehler;
    }

    std::string ausgabe;
    const auto &zeilen = s.liste.zeilen();
    for (std::size_t r = 1; r < zeilen.size(); ++r) {
        const Zeile &z = zeilen[r];
        if (z[0].empty() && z[1].empty())
            continue;
        ausgabe += Anzeigbar(z[0]);
        ausgabe += '\t';
        ausgabe += Anzeigbar(z[1]);
        ausgabe += '\n';
    }
    ausgabe += Anzeigbar(s.ergebnis.status);
    ausgabe += '\n';
    return Ausgeben(ausgabe);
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

[[noreturn]] void Ausfuehren(const std::string &programm, std::vector<std::string> argumente)
{
    std::vector<char *> argv;
    for (std::string &a : argumente)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    execv(programm.c_str(), argv.data());
    std::fprintf(stderr, "rimbel: %s konnte nicht gestartet werden: %s\n", Anzeigbar(programm).c_str(),
                 SystemfehlerText(errno).c_str());
    std::exit(ExitFehler);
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
    Ausfuehren(*programm, {*programm, option, datei});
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
