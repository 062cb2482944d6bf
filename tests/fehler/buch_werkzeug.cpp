// One command of the appointment book in the working directory, as the
// window would carry it out, for a run under the fault library: the command
// once with RIMBEL_FEHLER in effect, then, as a user would press "ok" again
// while the entry is still open after a failure, once more without faults.
// Prints what the user was told and whether the first attempt replaced
// save.csv.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "buch/terminbuch.h"
#include "faelle/austauschfaelle.h"
#include "reminders/serie.h"

using namespace rimbel;

namespace {

std::string Inhalt()
{
    std::ifstream ein(Dateiname, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv)
{
    const std::string befehl = argc > 1 ? argv[1] : "eintrag";
    const Tag heute = TagAusDatum(2024, 3, 15);
    Terminbuch buch;
    buch.laden(heute);
    bool offen = true; // what the window keeps open after a failure: entry mode, series window
    std::vector<std::string> warnungen;
    const auto ausfuehren = [&] {
        if (befehl == "eintrag") {
            warnungen = buch.eintragHinzufuegen({heute + 3, false, "2", "Eintrag A"}).warnungen;
            offen = false;
        } else if (befehl == "serie") {
            warnungen =
                buch.serieAnlegen({Serienart::Zyklisch, heute + 1, 7, 3, "1", "Serie S"}, 1).warnungen;
            offen = false;
        } else {
            warnungen = DateiImportieren(buch, argc > 2 ? argv[2] : "import.vcf", heute).warnungen;
            offen = false;
        }
    };
    const std::string vorher = Inhalt();
    bool fehler = false;
    try {
        ausfuehren();
        std::printf("ok\n");
    } catch (const std::exception &e) {
        fehler = true;
        std::printf("fehler: %s\n", e.what());
    }
    for (const std::string &w : warnungen)
        std::printf("warnung: %s\n", w.c_str());
    std::printf("ersetzt=%d\n", Inhalt() != vorher ? 1 : 0);
    ::unsetenv("RIMBEL_FEHLER");
    if (fehler || offen) {
        try {
            ausfuehren();
            std::printf("wiederholt\n");
        } catch (const std::exception &e) {
            std::printf("wiederholt fehler: %s\n", e.what());
        }
    }
    std::fflush(stdout);
    return 0;
}
