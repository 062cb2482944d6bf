#include "reminders/kalendermarken.h"

#include "data/datumstext.h"
#include "data/termin.h"

namespace rimbel {

std::bitset<32> TageMitEintrag(const ZellTabelle &termine, int jahr, int monat)
{
    std::bitset<32> tage;
    const bool schaltjahr = IstSchaltjahr(jahr);
    const std::vector<Zeile> &zeilen = termine.zeilen();
    for (size_t r = 1; r < zeilen.size(); ++r) {
        const Zeile &eintrag = zeilen[r];
        Tag tag = 0;
        if (!TextAlsDatum(eintrag[Spalte::Datum], tag))
            continue;
        const Kalenderdatum datum = DatumAusTag(tag);
        if (datum.monat != monat)
            continue;
        if (!IstGeburtstag(eintrag)) {
            if (datum.jahr == jahr)
                tage.set(static_cast<size_t>(datum.tag));
        } else if (datum.jahr <= jahr) {
            const bool verschoben = datum.monat == 2 && datum.tag == 29 && !schaltjahr;
            tage.set(static_cast<size_t>(verschoben ? 28 : datum.tag));
        }
    }
    return tage;
}

} // namespace rimbel
