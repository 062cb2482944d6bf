/*
 * Counts and deletes appointments dated before today and words the question and the answer around
 * it. Counting and deleting share the test in IstAlt, so for the same table and day the number
 * asked about is the number removed.
 */
#include "reminders/bereinigen.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "reminders/erinnerung.h"

namespace rimbel {

bool IstAlt(const Termineintrag &eintrag, Tag heute)
{
    // Read before the kind is tested: inside the && below, a birthday would skip the conversion
    // and its bad date would go unnoticed.
    const Tag datum = eintrag.datum();
    return !eintrag.geburtstag() && datum < heute;
}

int AlteTermineZaehlen(const Termintabelle &termine, Tag heute)
{
    int anzahl = 0;
    // Runs from the end, so with several bad dates the last one is reported.
    for (int r = termine.anzahl() - 1; r >= 0; --r)
        if (IstAlt(termine[r], heute))
            ++anzahl;
    return anzahl;
}

int AlteTermineLoeschen(Termintabelle &termine, Tag heute)
{
    std::vector<Termineintrag> &zeilen = termine.eintraege();
    // Decided for every row first: remove_if leaves moved-from rows behind
    // when it stops half-way.
    std::vector<bool> alt(zeilen.size(), false);
    for (size_t r = 0; r < zeilen.size(); ++r)
        alt[r] = IstAlt(zeilen[r], heute);
    size_t ziel = 0;
    for (size_t r = 0; r < zeilen.size(); ++r)
        if (!alt[r]) {
            // Skips moving a row onto itself, which could lose its contents.
            if (ziel != r)
                zeilen[ziel] = std::move(zeilen[r]);
            ++ziel;
        }
    const int entfernt = static_cast<int>(zeilen.size() - ziel);
    // `ziel` is now the number of rows kept: of old, new, old, new, two remain in front and two
    // are cut off.
    zeilen.erase(zeilen.begin() + static_cast<std::ptrdiff_t>(ziel), zeilen.end());
    return entfernt;
}

std::string AlteTermineFrage(int anzahl, Tag heute)
{
    std::string frage(Trenner);
    if (anzahl == 0)
        return frage + "Es ist kein alter Termin zum Löschen vorhanden.";
    frage += anzahl == 1 ? std::string("Es ist ein Termin vor dem ")
                         : std::to_string(anzahl) + " Termine vor dem ";
    return frage + "\n\r" + "     " + DatumText(heute) + "\n\r" + " zum Löschen vorhanden." + "\n\r" +
           "Geburtstage bleiben verschont.";
}

std::string AlteTermineGeloescht(int anzahl)
{
    return std::string(Trenner) + (anzahl == 1
                                       ? std::string("Es wurde ein alter Termin gelöscht.")
                                       : "Es wurden " + std::to_string(anzahl) + " alte Termine gelöscht.");
}

} // namespace rimbel
