// libFuzzer target for what comes in from address books and calendars
// (vCard 2.1 to 4.0, iCalendar): any bytes either are refused with an
// Importfehler whose message is readable, or give rows the appointment
// table can hold and the data file can store.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "austausch/austausch.h"
#include "data/datumstext.h"
#include "data/kodierung.h"
#include "data/textregeln.h"
#include "pruefen.h"

using namespace rimbel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *daten, size_t groesse)
{
    const std::string_view roh(reinterpret_cast<const char *>(daten), groesse);
    Importergebnis ergebnis;
    try {
        ergebnis = ImportAusText(roh, "eingabe.vcf", TagAusDatum(2026, 12, 15));
    } catch (const Importfehler &f) {
        const std::string_view meldung = f.what();
        PRUEFEN(!meldung.empty() && IstGueltigesUtf8(meldung), meldung);
        PRUEFEN(meldung.find('\0') == std::string_view::npos, meldung);
        return 0;
    }
    for (const Termineintrag &e : ergebnis.zeilen) {
        const Zeile &z = e.texte();
        Tag tag = 0;
        PRUEFEN(TextAlsDatum(z[0], tag) && DatumText(tag) == z[0], z[0]);
        PRUEFEN(!z[1].empty() && z[1].find(';') == std::string::npos && !HatZeilenumbruch(z[1]), z[1]);
        PRUEFEN(IstGanzeZahl(z[2]), z[2]);
        // The text as a cell keeps it: one line, no field separator, no
        // control characters, UTF-8.
        const std::string &text = z[3];
        PRUEFEN(IstGueltigesUtf8(text), text);
        PRUEFEN(text.find(';') == std::string::npos && !HatZeilenumbruch(text), text);
        for (unsigned char c : text)
            PRUEFEN(c >= 0x20 && c != 0x7F, text);
    }
    return 0;
}
