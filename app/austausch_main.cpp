// The exchange program: `rimbel --import DATEI` and `rimbel --export DATEI`
// run here, so the launcher itself never loads libical. The launcher has
// checked the call; this program only takes the two forms it passes on.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "austausch.h"
#include "kommandozeile.h"
#include "systemfehler.h"
#include "terminbuch.h"
#include "uhr.h"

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

// One step of the appointment book: the file is written once, with every new
// entry, or not at all.
int Importieren(const std::string &pfad)
{
    Terminbuch buch = Geladen();
    const Abgleich abgleich = buch.importierenAus(pfad);
    return Ausgeben(Anzeigbar(AbgleichText(abgleich)) + "\n");
}

int Exportieren(const std::string &pfad)
{
    const Terminbuch buch = Geladen();
    const std::time_t jetzt = Systemuhr().jetzt();
    if (pfad == "-")
        return Ausgeben(buch.kalender(jetzt));
    buch.exportieren(pfad, jetzt);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Over a file-size limit a write must fail with EFBIG and be reported,
    // not kill the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string_view option = argc == 3 ? argv[1] : "";
    if (option != "--import" && option != "--export") {
        std::fputs("rimbel-austausch wird von rimbel gestartet: rimbel --import DATEI | --export DATEI\n",
                   stderr);
        return ExitAufruffehler;
    }
    try {
        return option == "--import" ? Importieren(argv[2]) : Exportieren(argv[2]);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "rimbel: Für %s reicht der Arbeitsspeicher nicht.\n",
                     option == "--import" ? "den Import" : "den Export");
        return ExitFehler;
    } catch (const std::exception &e) {
        // The data file is unchanged.
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    }
}
