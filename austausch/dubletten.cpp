/*
 * Splits an import into rows to add and rows already known, then words the outcome as a sentence.
 * DublettenPruefen collects keys of the existing rows in a hash set and runs the imported rows
 * against it, noting a verdict per row before it moves any. The counts it gathers in the
 * Dublettenpruefung are what DublettenText later reads.
 */
#include "austausch/austausch.h"

#include <unordered_set>

#include "data/datumstext.h"
#include "data/termin.h"
#include "data/textregeln.h"

namespace rimbel {
namespace {

// Only "*" has a meaning of its own: every other marker is an appointment.
struct Schluessel {
    // Lead time is not part of the key, so rows that differ only in it count as the same entry.
    Tag datum;
    bool geburtstag;
    std::string_view text;
    bool operator==(const Schluessel &) const = default;
};

struct SchluesselHash {
    std::size_t operator()(const Schluessel &s) const
    {
        const std::size_t h = std::hash<std::string_view>{}(s.text);
        // The flag takes the lowest bit: day 10 gives 20 as an appointment and 21 as a birthday.
        // The multiplication comes before the XOR and spreads these small numbers over the high
        // bits.
        return h ^ (static_cast<std::size_t>(s.datum) * 2 + s.geburtstag) * 0x9e3779b97f4a7c15ULL;
    }
};

} // namespace

Dublettenpruefung DublettenPruefen(std::span<const Termineintrag> vorhanden, Importergebnis import)
{
    Dublettenpruefung abgleich;
    abgleich.format = import.format;
    abgleich.ohneGeburtstag = import.ohneGeburtstag;
    abgleich.ohneDatum = import.ohneDatum;

    // Views into both tables: the rows are neither copied nor moved while the
    // set is in use (neu is filled only after the pass).
    std::unordered_set<Schluessel, SchluesselHash> bekannt;
    bekannt.reserve(vorhanden.size() + import.zeilen.size());
    for (const Termineintrag &z : vorhanden) {
        // A row whose date does not read cannot equal an imported one.
        if (z.datumLesbar())
            bekannt.insert({z.datum(), z.geburtstag(), z.information()});
    }
    std::vector<bool> istNeu(import.zeilen.size(), false);
    for (std::size_t i = 0; i < import.zeilen.size(); ++i) {
        const Termineintrag &z = import.zeilen[i];
        const Schluessel s{z.datum(), z.geburtstag(), z.information()};
        // insert() reports false for keys from the table and also for those of earlier imported
        // rows. Of two equal new rows the first is added and the second counts as schonVorhanden.
        istNeu[i] = bekannt.insert(s).second;
    }
    bekannt.clear();
    for (std::size_t i = 0; i < import.zeilen.size(); ++i) {
        if (istNeu[i]) {
            abgleich.neu.push_back(std::move(import.zeilen[i]));
            // The index check reads a missing flag as false, since naechstesDatum may be shorter
            // than zeilen.
            abgleich.wiederkehrend += i < import.naechstesDatum.size() && import.naechstesDatum[i];
        } else
            ++abgleich.schonVorhanden;
    }
    return abgleich;
}

std::string DublettenText(const Dublettenpruefung &a)
{
    std::string text = Anzahl(static_cast<int>(a.neu.size()), "Eintrag", "Einträge") + " hinzugefügt, " +
                       std::to_string(a.schonVorhanden) + (a.schonVorhanden == 1 ? " war" : " waren") +
                       " schon vorhanden";
    if (a.format == Austauschformat::VCard)
        text += ", " + Anzahl(a.ohneGeburtstag, "Kontakt", "Kontakte") + " ohne Geburtstag";
    if (a.wiederkehrend == 1)
        text += ", 1 wiederkehrender Termin mit seinem nächsten Datum übernommen";
    else if (a.wiederkehrend > 1)
        text += ", " + std::to_string(a.wiederkehrend) +
                " wiederkehrende Termine mit ihrem nächsten Datum übernommen";
    if (a.ohneDatum > 0)
        text += ", " + Anzahl(a.ohneDatum, "Termin", "Termine") + " ohne Datum übersprungen";
    return text + ".";
}

} // namespace rimbel
