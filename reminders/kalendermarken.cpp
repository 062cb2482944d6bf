/*
 * Marks the days of one month that carry an entry, as a set of bits filled in one pass over the
 * table.
 */
#include "reminders/kalendermarken.h"

#include "data/datumstext.h"

namespace rimbel {

std::bitset<32> TageMitEintrag(const Termintabelle &termine, int jahr, int monat)
{
    std::bitset<32> tage;
    const bool schaltjahr = IstSchaltjahr(jahr);
    for (const Termineintrag &eintrag : termine) {
        // Has to precede datum(), which throws on a date that does not convert.
        if (!eintrag.datumLesbar())
            continue;
        const Kalenderdatum datum = DatumAusTag(eintrag.datum());
        // Testing the month before the leap-day shift is fine, since that shift stays within
        // February.
        if (datum.monat != monat)
            continue;
        if (!eintrag.geburtstag()) {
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
