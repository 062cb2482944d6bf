// libFuzzer target for an item another program (vdirsyncer, a phone) puts
// into the calendar folder: each input is that item's file, mirrored with a
// data file that holds one entry of its own. Whatever the bytes, the mirror
// either refuses with a German message or ends with both sides in step: the
// item is never changed or deleted, the data file loads again, and a second
// mirror finds nothing to do.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "abgleich/vdirabgleich.h"
#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/kodierung.h"
#include "pruefen.h"

using namespace rimbel;
namespace fs = std::filesystem;

namespace {

const Tag Heute = TagAusDatum(2026, 12, 15);
constexpr std::time_t Jetzt = 1797292800;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ArbeitsordnerAnlegen("rimbel-fuzz-abgleich");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *daten, size_t groesse)
{
    const std::string eingabe(reinterpret_cast<const char *>(daten), groesse);
    const fs::path &wurzel = fuzz::Arbeitsordner();
    const fs::path ordner = wurzel / "kalender";
    const std::string datei = (wurzel / "save.csv").string();
    std::error_code ec;
    fs::remove_all(ordner, ec);
    fs::remove(datei + ".abgleich", ec);
    fs::create_directory(ordner);
    std::ofstream(datei, std::ios::binary | std::ios::trunc)
        << "2;Zeilen;7;TageFrist\r\n20.12.2026;#;3;Zahnarzt\r\n";
    const fs::path fremd = ordner / "fremd.ics";
    std::ofstream(fremd, std::ios::binary) << eingabe;

    try {
        Terminbuch buch(datei);
        buch.laden(Heute);
        Spiegeln(buch, ordner.string(), Heute, Jetzt);
    } catch (const Unausfuehrbar &h) {
        PRUEFEN(IstGueltigesUtf8(h.what()), h.what());
        return 0;
    } catch (const Dateifehler &f) {
        PRUEFEN(IstGueltigesUtf8(f.what()), f.what());
        return 0;
    }
    // Another program's item is taken in or skipped, never changed.
    PRUEFEN(fs::exists(fremd) && fuzz::DateiLesen(fremd.string()) == eingabe, eingabe);

    // The data file loads again, and the second mirror has nothing to do.
    Terminbuch wieder(datei);
    try {
        wieder.laden(Heute);
    } catch (const std::exception &e) {
        fuzz::Fehlschlag(e.what(), eingabe);
    }
    const Spiegelbericht zweiter = Spiegeln(wieder, ordner.string(), Heute, Jetzt);
    PRUEFEN(zweiter.hierNeu + zweiter.hierGeaendert + zweiter.hierGeloescht + zweiter.dortGeschrieben +
                    zweiter.dortGeloescht ==
                0,
            BerichtText(zweiter) + "\n" + eingabe);
    return 0;
}
