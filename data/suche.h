#pragma once

#include <optional>
#include <string_view>

#include "data/tabelle.h"

namespace rimbel {

struct Fundort {
    int spalte = 0;
    int zeile = 0;
    bool operator==(const Fundort &) const = default;
};

// Whether `wort` occurs in `text`, with only A to Z folded to a to z: umlauts
// and everything else compare as they are, so "Ä" does not find "ä".
bool EnthaeltOhneGrossKlein(std::string_view text, std::string_view wort);

// The search order: column by column, each from `startZeile` down (then the
// next column from the first row). A start column past the last column finds
// nothing.
template <class Eintrag>
std::optional<Fundort> Suchen(const Tabelle<Eintrag> &tabelle, std::string_view wort, int startSpalte,
                              int startZeile)
{
    int zeile = startZeile;
    for (int s = startSpalte < 0 ? 0 : startSpalte; s < Spaltenzahl(tabelle); ++s, zeile = 0)
        for (int r = zeile < 0 ? 0 : zeile; r < tabelle.anzahl(); ++r)
            if (EnthaeltOhneGrossKlein(Zelle(tabelle[r], s), wort))
                return Fundort{s, r};
    return std::nullopt;
}

// "weiter suchen": onward from below the chosen row `ab.zeile`, in the
// column of the last hit `ab.spalte`; from the last row on, the next column
// from the first row.
template <class Eintrag>
std::optional<Fundort> WeiterSuchen(const Tabelle<Eintrag> &tabelle, std::string_view wort, Fundort ab)
{
    int spalte = ab.spalte;
    int zeile = ab.zeile + 1;
    if (zeile >= tabelle.anzahl()) {
        zeile = 0;
        ++spalte;
    }
    return Suchen(tabelle, wort, spalte, zeile);
}

} // namespace rimbel
