// The exchange program: `rimbel --import DATEI`, `rimbel --export DATEI` and
// `rimbel --abgleich ORDNER` (or --abgleich-wechseln) run here, so the
// launcher itself never loads libical; so does the mirror of a remembered
// calendar folder before a list (`--abgleichen`). The launcher has checked
// the call; this program only takes the forms it passes on.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "abgleich/vdirabgleich.h"
#include "app/kommandozeile.h"
#include "austausch/austausch.h"
#include "buch/terminbuch.h"
#include "data/uhr.h"
#include "system/dateien.h"
#include "system/installation.h"
#include "system/systemfehler.h"

namespace {

using namespace rimbel;

constexpr int ExitFehler = 1;
constexpr int ExitAufruffehler = 2;
constexpr int ExitDatenfehler = 3;

// Without a data file the list starts empty: the window's first entry is
// neither exported nor mixed into an import.
Terminbuch Geladen()
{
    Terminbuch buch;
    buch.laden(Systemuhr().heute());
    buch.ohneErstenTermin();
    return buch;
}

// A program that rewrote the file in place while the command saved may still
// be writing into the file the save replaced: what it writes is taken over
// before the command ends, as nobody else would.
void NachlaufAbwarten(Terminbuch &buch)
{
    buch.nachlaufUebernehmen(NachlaufGrenzeMs);
    if (!buch.warnung().empty())
        std::fprintf(stderr, "rimbel: Warnung: %s\n", Anzeigbar(buch.warnung()).c_str());
}

// One step of the appointment book: the file is written once, with every new
// entry, or not at all.
int Importieren(const std::string &pfad)
{
    Terminbuch buch = Geladen();
    // A remembered calendar folder gets the new entries with the same step.
    const Systemuhr uhr;
    Vdirbegleiter kalenderordner(buch, uhr);
    const Abgleich abgleich = buch.importierenAus(pfad, uhr.heute());
    // The entries are in save.csv either way: what could still undo them, or
    // a calendar folder that did not follow, is said, not an error.
    NachlaufAbwarten(buch);
    if (const std::string meldung = kalenderordner.meldungAbholen(); !meldung.empty())
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(meldung).c_str());
    return Ausgeben(Anzeigbar(AbgleichText(abgleich)) + "\n");
}

int Exportieren(const std::string &pfad)
{
    const Terminbuch buch = Geladen();
    const std::time_t jetzt = Systemuhr().jetzt();
    if (pfad == "-")
        return Ausgeben(buch.kalender(jetzt));
    // save.csv was read: what fails now is the output, as when standard
    // output cannot be written.
    try {
        buch.exportieren(pfad, jetzt);
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitFehler;
    }
    return 0;
}

std::string Absolut(const std::string &ordner)
{
    std::filesystem::path p(ordner);
    if (p.is_relative())
        p = std::filesystem::path(Arbeitsverzeichnis()) / p;
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Checked before anything is written; true when the folder must be made.
bool OrdnerPruefen(const std::string &ordner)
{
    struct stat st {};
    if (::stat(ordner.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            throw Dateifehler("'" + ordner + "' ist kein Ordner, sondern " + Dateiartname(st.st_mode) + ".");
        if (::access(ordner.c_str(), R_OK | W_OK | X_OK) != 0)
            throw Dateifehler("Im Ordner '" + ordner + "' darf nicht gelesen und geschrieben werden: " +
                              SystemfehlerText(errno) + ".");
        return false;
    }
    if (errno != ENOENT)
        throw Dateifehler("Der Ordner '" + ordner + "' ist nicht erreichbar: " + SystemfehlerText(errno) +
                          ".");
    const std::string oben = Verzeichnis(ordner);
    if (::stat(oben.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(oben.c_str(), W_OK | X_OK) != 0)
        throw Dateifehler("Der Ordner '" + ordner + "' kann nicht angelegt werden: '" + oben +
                          "' ist kein Ordner, in dem geschrieben werden darf.");
    return true;
}

int BerichtAusgeben(const Spiegelbericht &bericht, FILE *ziel)
{
    std::string text;
    const std::string ganz = BerichtText(bericht);
    std::string_view rest = ganz;
    while (!rest.empty()) {
        const std::size_t ende = rest.find('\n');
        text += Anzeigbar(rest.substr(0, ende)) + "\n";
        rest.remove_prefix(ende == std::string_view::npos ? rest.size() : ende + 1);
    }
    if (ziel == stdout)
        return Ausgeben(text);
    std::fputs(text.c_str(), ziel);
    return 0;
}

bool DerselbeOrdner(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Another folder than the remembered one only when asked for by name: a typo
// in the path would otherwise quietly end the sync that runs and fill a new
// folder with every entry.
void GemerktenOrdnerPruefen(const std::string &ordner)
{
    const std::string gemerkt = GemerkterOrdner(Dateiname);
    if (gemerkt.empty() || DerselbeOrdner(gemerkt, ordner))
        return;
    throw Dateifehler(std::string(Dateiname) + " wird schon mit dem Kalenderordner '" + gemerkt +
                      "' abgeglichen, nicht mit '" + ordner +
                      "'; es wurde nichts verändert. Wer bewusst zu diesem Ordner wechseln will, ruft auf: "
                      "rimbel --abgleich-wechseln '" +
                      ordner + "'");
}

int Abgleichen(const std::string &angabe, bool wechseln)
{
    const std::string ordner = Absolut(angabe);
    bool anlegen = false;
    // A folder that cannot be used is a wrong call, told before anything is done.
    try {
        if (!wechseln)
            GemerktenOrdnerPruefen(ordner);
        anlegen = OrdnerPruefen(ordner);
    } catch (const Dateifehler &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitAufruffehler;
    }
    Terminbuch buch = Geladen();
    if (anlegen && ::mkdir(ordner.c_str(), 0700) != 0)
        throw Dateifehler("Der Ordner '" + ordner +
                          "' konnte nicht angelegt werden: " + SystemfehlerText(errno) + ".");
    try {
        const Systemuhr uhr;
        const Spiegelbericht bericht = Spiegeln(buch, ordner, uhr.heute(), uhr.jetzt());
        NachlaufAbwarten(buch);
        return BerichtAusgeben(bericht, stdout);
    } catch (...) {
        // Nothing half done: a folder made for this call goes again.
        if (anlegen)
            ::rmdir(ordner.c_str());
        throw;
    }
}

// Before a list: quiet unless a file was skipped.
int GemerktAbgleichen()
{
    const std::string ordner = GemerkterOrdner(Dateiname);
    if (ordner.empty())
        return 0;
    Terminbuch buch = Geladen();
    const Systemuhr uhr;
    const Spiegelbericht bericht = Spiegeln(buch, ordner, uhr.heute(), uhr.jetzt());
    NachlaufAbwarten(buch);
    return bericht.meldungen.empty() ? 0 : BerichtAusgeben(bericht, stderr);
}

} // namespace

int main(int argc, char **argv)
{
    // Over a file-size limit a write must fail with EFBIG and be reported,
    // not kill the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string_view option = argc == 3 ? argv[1] : argc == 2 ? argv[1] : "";
    if ((argc == 3 && option != "--import" && option != "--export" && option != "--abgleich" &&
         option != "--abgleich-wechseln") ||
        (argc == 2 && option != "--abgleichen") || option.empty()) {
        std::fputs("rimbel-austausch wird von rimbel gestartet: rimbel --import DATEI | --export DATEI | "
                   "--abgleich ORDNER | --abgleich-wechseln ORDNER\n",
                   stderr);
        return ExitAufruffehler;
    }
    try {
        if (option == "--abgleichen")
            return GemerktAbgleichen();
        if (option == "--abgleich" || option == "--abgleich-wechseln")
            return Abgleichen(argv[2], option == "--abgleich-wechseln");
        return option == "--import" ? Importieren(argv[2]) : Exportieren(argv[2]);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "rimbel: Für %s reicht der Arbeitsspeicher nicht.\n",
                     option == "--import"   ? "den Import"
                     : option == "--export" ? "den Export"
                                            : "den Abgleich");
        return ExitFehler;
    } catch (const std::exception &e) {
        // The data file is unchanged.
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    }
}
