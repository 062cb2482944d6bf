/*
 * Generates repeatable appointment entries for the benchmarks and turns them into a table ready
 * for saving. TesteintraegeErzeugen yields typed entries, which a caller can also write out in
 * another format, and TerminTabelle converts the same entries into rows of text. All random values
 * come from one generator in sequence, so adding, dropping or moving a draw changes the entries
 * after it. Dates other than birthdays are relative to the day passed in, so equal tables need an
 * equal day as well as the fixed seed.
 */
#pragma once

// Realistic appointment tables of any size: about a third birthdays (birth
// years 1930 to 2020), the rest appointments and series rows spread over
// roughly a year either side of today, leads from 0 to 14 days, German text
// with umlauts. Fixed seed: every run measures the same data.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/datumstext.h"
#include "data/tabelle.h"

namespace rimbel::bench {

struct Testeintrag {
    // The date of birth for a birthday, otherwise a day at most 400 days from the given today.
    Tag datum;
    bool geburtstag;
    // "*" for a birthday, "#" for a single appointment, "w", "m" or "z" for a series row.
    std::string art;
    int frist;
    std::string information;
};

// The count must not be negative: it is cast to an unsigned size for the reservation.
inline std::vector<Testeintrag> TesteintraegeErzeugen(int anzahl, Tag heute)
{
    static const std::array<const char *, 16> vornamen = {
        "Jürgen", "Käthe", "Björn",    "Günther", "Anna", "Hans-Peter", "Müller-Lüdenscheidt", "Ömer",
        "Sören",  "Uwe",   "Brigitte", "Zoë",     "Jörg", "Ännchen",    "Friedrich",           "Wolfgang"};
    static const std::array<const char *, 16> termine = {"Zahnarzt",
                                                         "Elternabend",
                                                         "Steuererklärung abgeben",
                                                         "Müllabfuhr",
                                                         "TÜV",
                                                         "Friseur",
                                                         "Geburtstagsfeier planen",
                                                         "Ölwechsel",
                                                         "Kündigungsfrist",
                                                         "Übergabe Schlüssel",
                                                         "Grüne Tonne",
                                                         "Bürgeramt",
                                                         "Chorprobe",
                                                         "Versicherung prüfen",
                                                         "Fußpflege",
                                                         "Jahresgespräch"};
    static const std::array<const char *, 4> serienarten = {"#", "w", "m", "z"};

    // Local to the call, so each call restarts the sequence: with the same day, 1000 entries equal
    // the first 1000 of 100000.
    std::mt19937 zufall(20031215u);
    // Both bounds are inclusive, hence 0 to 15 for the arrays of 16.
    auto wuerfel = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(zufall); };

    std::vector<Testeintrag> eintraege;
    eintraege.reserve(static_cast<std::size_t>(anzahl));
    for (int i = 0; i < anzahl; ++i) {
        Testeintrag e;
        e.geburtstag = wuerfel(0, 2) == 0;
        e.frist = wuerfel(0, 14);
        if (e.geburtstag) {
            const int jahr = wuerfel(1930, 2020);
            const int monat = wuerfel(1, 12);
            // The day is drawn within the length of the month already drawn, for example 1 to 28
            // for February 2019, so the date always exists.
            e.datum = TagAusDatum(jahr, monat, wuerfel(1, TageImMonat(jahr, monat)));
            e.art = "*";
            // The running number keeps texts distinct even when the same names are drawn again.
            e.information = std::string(vornamen[static_cast<std::size_t>(wuerfel(0, 15))]) + " " +
                            vornamen[static_cast<std::size_t>(wuerfel(0, 15))] + " " + std::to_string(i);
        } else {
            e.datum = heute + wuerfel(-400, 400);
            // Five of eight values give "#"; the other three lead to a second draw that shares
            // them evenly among the series kinds.
            e.art = serienarten[static_cast<std::size_t>(wuerfel(0, 7) < 5 ? 0 : wuerfel(1, 3))];
            e.information =
                std::string(termine[static_cast<std::size_t>(wuerfel(0, 15))]) + " Nr. " + std::to_string(i);
            if (e.art != "#")
                e.information += " [zykl.]";
        }
        eintraege.push_back(std::move(e));
    }
    return eintraege;
}

// Rows keep the order of the entries, unsorted, with date and lead converted to text.
inline Termintabelle TerminTabelle(const std::vector<Testeintrag> &eintraege)
{
    Termintabelle t;
    auto &zeilen = t.eintraege();
    zeilen.reserve(eintraege.size());
    for (const Testeintrag &e : eintraege)
        zeilen.emplace_back(Zeile{DatumText(e.datum), e.art, std::to_string(e.frist), e.information});
    return t;
}

} // namespace rimbel::bench
