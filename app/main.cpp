// The launcher. It links the core only, so `--list`, `--help` and an `-auto`
// start with nothing due work on machines without a display and never load Qt.
// Everything else is handed to the window program `rimbel-fenster`.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "autostart.h"
#include "datendatei.h"
#include "fehler.h"
#include "uhr.h"
#include "zelltabelle.h"
#include "erinnerung.h"

namespace {

using namespace rimbel;

constexpr int ExitFehler = 1;
constexpr int ExitDatenfehler = 2;

constexpr const char *Hilfetext = "Aufruf: rimbel [-auto | --list | --autostart ein|aus | --help]\n"
                                  "\n"
                                  "Erinnert an Termine und Geburtstage aus der Datei save.csv im aktuellen\n"
                                  "Verzeichnis.\n"
                                  "\n"
                                  "  (ohne Argument)  öffnet das Programmfenster\n"
                                  "  -auto            öffnet das Fenster nur, wenn Termine zur Erinnerung\n"
                                  "                   anstehen (z. B. im Autostart); sonst endet es sofort\n"
                                  "  --list           zeigt die Erinnerungsliste im Terminal, ohne Fenster;\n"
                                  "                   die Datei wird dabei nicht verändert\n"
                                  "  --autostart ein  startet rimbel beim Anmelden mit -auto in diesem\n"
                                  "                   Verzeichnis\n"
                                  "  --autostart aus  nimmt diesen Start beim Anmelden wieder heraus\n"
                                  "  --help           zeigt diesen Text\n";

struct Startliste {
    ZellTabelle liste{Tabellenart::Erinnerungen, 2, 2};
    Listenergebnis ergebnis;
};

// The window's start-up in one pass over the file: the rows are read exactly
// as the window loads them but never held as a table, so even a large file
// costs little more memory than its own size.
Startliste StartlisteBerechnen(Tag heute)
{
    StartlisteImDurchlauf durchlauf(heute);
    const Ladeergebnis geladen = GridDurchlaufen(Dateiname, heute, [&](Zeile &&z) { durchlauf.eintrag(z); });

    ZellTabelle koepfe(Tabellenart::Termine, 4, 1);
    KoepfeSetzen(koepfe);
    ZellTabelle basis(Tabellenart::Basiskoepfe, 4, 2);
    KoepfeKopieren(koepfe, basis);

    Startliste s;
    s.ergebnis = durchlauf.abschliessen(s.liste, basis, TageKlammern(geladen.tage), 0);
    return s;
}

bool Schreiben(std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

int ListeAusgeben()
{
    Startliste s;
    try {
        s = StartlisteBerechnen(Systemuhr().heute());
    } catch (const Konvertierungsfehler &e) {
        std::fprintf(stderr, "rimbel: %s\n", e.what());
        return ExitDatenfehler;
    } catch (const Dateifehler &e) {
        std::fprintf(stderr, "rimbel: %s\n", e.what());
        return ExitDatenfehler;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rimbel: Unerwarteter Fehler: %s\n", e.what());
        return ExitFehler;
    }

    std::string ausgabe;
    const auto &zeilen = s.liste.zeilen();
    for (std::size_t r = 1; r < zeilen.size(); ++r) {
        const Zeile &z = zeilen[r];
        if (z[0].empty() && z[1].empty())
            continue;
        ausgabe += z[0];
        ausgabe += '\t';
        ausgabe += z[1];
        ausgabe += '\n';
    }
    ausgabe += s.ergebnis.status;
    ausgabe += '\n';

    // A full disk or a closed pipe must not look like success.
    if (!Schreiben(ausgabe) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rimbel: Die Ausgabe konnte nicht geschrieben werden: %s\n",
                     std::strerror(errno));
        return ExitFehler;
    }
    return 0;
}

// True when the window would have nothing to show: nothing due and "-auto".
// Any error goes on to the window, which reports it.
bool AutoOhneFenster(int argc, char **argv)
{
    try {
        const Startliste s = StartlisteBerechnen(Systemuhr().heute());
        return AutoBeenden(s.ergebnis, argc, argv);
    } catch (const std::exception &) {
        return false;
    }
}

std::string EigenerPfad()
{
    std::vector<char> puffer(4096);
    const ssize_t n = readlink("/proc/self/exe", puffer.data(), puffer.size() - 1);
    if (n <= 0)
        return {};
    return std::string(puffer.data(), static_cast<std::size_t>(n));
}

std::string EigenesVerzeichnis()
{
    const std::string pfad = EigenerPfad();
    const auto schraeg = pfad.rfind('/');
    if (schraeg == std::string::npos)
        return {};
    return pfad.substr(0, schraeg == 0 ? 1 : schraeg);
}

// No PATH lookup: the window program belongs to this installation, either
// beside the launcher (build tree) or where `cmake --install` puts it.
std::optional<std::string> FensterprogrammFinden()
{
    const std::string verzeichnis = EigenesVerzeichnis();
    if (verzeichnis.empty())
        return std::nullopt;
    const std::string kandidaten[] = {
        verzeichnis + "/rimbel-fenster",
        verzeichnis + "/../libexec/rimbel/rimbel-fenster",
    };
    for (const std::string &k : kandidaten)
        if (access(k.c_str(), X_OK) == 0)
            return k;
    return std::nullopt;
}

bool Gesetzt(const char *name)
{
    const char *wert = std::getenv(name);
    return wert != nullptr && *wert != '\0';
}

bool AnzeigeVorhanden()
{
    return Gesetzt("DISPLAY") || Gesetzt("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM") != nullptr;
}

int FensterStarten(int argc, char **argv)
{
    const std::optional<std::string> fenster = FensterprogrammFinden();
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

    std::vector<char *> argumente(argv, argv + argc);
    argumente.push_back(nullptr);
    argumente[0] = const_cast<char *>(fenster->c_str());
    std::fflush(stdout);
    execv(fenster->c_str(), argumente.data());
    std::fprintf(stderr, "rimbel: Das Fensterprogramm %s konnte nicht gestartet werden: %s\n",
                 fenster->c_str(), std::strerror(errno));
    return ExitFehler;
}

// The entry runs this very launcher, by its absolute path, in the current
// directory, where the data file lives.
int AutostartSchalten(int argc, char **argv)
{
    const std::string_view wahl = argc >= 3 ? argv[2] : "";
    if (argc != 3 || (wahl != "ein" && wahl != "aus")) {
        std::fputs("rimbel: --autostart erwartet \"ein\" oder \"aus\".\n", stderr);
        return ExitFehler;
    }
    std::vector<char> puffer(4096);
    if (getcwd(puffer.data(), puffer.size()) == nullptr) {
        std::fprintf(stderr, "rimbel: Das aktuelle Verzeichnis ist nicht lesbar: %s\n",
                     SystemfehlerText(errno).c_str());
        return ExitFehler;
    }
    const std::string verzeichnis = puffer.data();
    try {
        if (wahl == "ein") {
            const std::string programm = EigenerPfad();
            if (programm.empty())
                throw Dateifehler("Der Pfad des Programms ist nicht bekannt.");
            const std::string eintrag = AutostartEinschalten(programm, verzeichnis);
            std::printf("Autostart eingeschaltet: %s\n"
                        "Beim Anmelden startet %s -auto im Verzeichnis %s\n",
                        eintrag.c_str(), programm.c_str(), verzeichnis.c_str());
        } else if (AutostartAusschalten(verzeichnis)) {
            std::printf("Autostart für %s ausgeschaltet.\n", verzeichnis.c_str());
        } else {
            std::printf("Für %s war kein Autostart eingetragen.\n", verzeichnis.c_str());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rimbel: %s\n", e.what());
        return ExitFehler;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Over a file-size limit a write must fail with EFBIG and be reported,
    // not kill the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string_view erstes = argc >= 2 ? argv[1] : "";
    if (erstes == "--list")
        return ListeAusgeben();
    if (erstes == "--autostart")
        return AutostartSchalten(argc, argv);
    if (erstes == "--help") {
        std::fputs(Hilfetext, stdout);
        return 0;
    }
    if (erstes == "-auto" && AutoOhneFenster(argc, argv))
        return 0;
    return FensterStarten(argc, argv);
}
