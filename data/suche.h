#pragma once

#include <optional>
#include <string_view>

#include "data/zelltabelle.h"

namespace rimbel {

struct Fundort {
    int spalte = 0;
    int zeile = 1;
    bool operator==(const Fundort &) const = default;
};

// Whether `wort` occurs in `text`, with only A to Z folded to a to z: umlauts
// and everything else compare as they are, so "Ä" does not find "ä".
bool EnthaeltOhneGrossKlein(std::string_view text, std::string_view wort);

// The search order: column by column, each from `startZeile` down (then the
// next column from row 1), heading row excluded. A start column past the last
// column finds nothing.
std::optional<Fundort> Suchen(const ZellTabelle &tabelle, std::string_view wort, int startSpalte,
                              int startZeile);

// "weiter suchen": onward from below the chosen row `ab.zeile`, in the
// column of the last hit `ab.spalte`; from the last data row on, the next
// column from row 1.
std::optional<Fundort> WeiterSuchen(const ZellTabelle &tabelle, std::string_view wort, Fundort ab);

} // namespace rimbel
