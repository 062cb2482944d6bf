#include "sortieren.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "datumstext.h"
#include "kodierung.h"

namespace rimbel {

namespace {

// Rank of one character: its Windows-1252 code; characters without one after
// all others by code point; bytes that are not UTF-8 after those.
unsigned Rang(std::string_view s, size_t &pos)
{
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    char32_t cp;
    const size_t laenge = Utf8Zeichen(s, pos, cp);
    if (laenge == 0) {
        ++pos;
        return 0x110000u + 0x100u + b;
    }
    pos += laenge;
    if (const auto code = Windows1252Code(cp))
        return *code;
    return 0x100u + static_cast<unsigned>(cp);
}

template <typename Schluessel>
std::vector<int> Reihenfolge(const std::vector<Schluessel> &schluessel, bool aufsteigend)
{
    std::vector<int> index(schluessel.size());
    std::iota(index.begin(), index.end(), 0);
    // Strict comparisons only: equal keys keep their order in both directions.
    if (aufsteigend)
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
            return schluessel[static_cast<size_t>(a)] < schluessel[static_cast<size_t>(b)];
        });
    else
        std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
            return schluessel[static_cast<size_t>(b)] < schluessel[static_cast<size_t>(a)];
        });
    return index;
}

struct Textschluessel {
    std::string_view text;
    bool operator<(const Textschluessel &rechts) const { return VergleicheText(text, rechts.text) < 0; }
};

} // namespace

int VergleicheText(std::string_view a, std::string_view b)
{
    // Equal bytes are equal characters, so skip the common prefix, but restart
    // at the beginning of the character the first difference falls into.
    const size_t gemeinsam = static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                      b.begin())
            .first -
        a.begin());
    const auto folgebyte = [](std::string_view s, size_t i) {
        return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    };
    size_t pa = gemeinsam;
    while (pa > 0 && (folgebyte(a, pa) || folgebyte(b, pa)))
        --pa;
    if (pa == gemeinsam && pa < a.size() && pa < b.size() && static_cast<unsigned char>(a[pa]) < 0x80 &&
        static_cast<unsigned char>(b[pa]) < 0x80)
        return static_cast<unsigned char>(a[pa]) < static_cast<unsigned char>(b[pa]) ? -1 : 1;
    size_t pb = pa;
    while (pa < a.size() && pb < b.size()) {
        const unsigned ra = Rang(a, pa);
        const unsigned rb = Rang(b, pb);
        if (ra != rb)
            return ra < rb ? -1 : 1;
    }
    if (pa < a.size())
        return 1;
    if (pb < b.size())
        return -1;
    return 0;
}

void GridSortieren(ZellTabelle &tabelle, int spalte, int sortModus, const ZellTabelle &basis)
{
    if (spalte < 0 || spalte >= tabelle.spaltenzahl())
        throw std::out_of_range("GridSortieren: Spalte " + std::to_string(spalte) + " außerhalb der Tabelle");
    const bool aufsteigend = Aufsteigend(sortModus);

    // Everything that can fail happens before the table changes.
    Zeile koepfe;
    if (tabelle.art() == Tabellenart::Erinnerungen) {
        koepfe[0] = basis.zelle(0, 1);
        koepfe[1] = basis.zelle(1, 1);
    } else {
        for (int s = 0; s < tabelle.spaltenzahl(); ++s)
            koepfe[static_cast<size_t>(s)] = basis.zelle(s, 0);
    }
    koepfe[static_cast<size_t>(spalte)] += aufsteigend ? " +" : " -";

    std::vector<Zeile> &zeilen = tabelle.zeilen();
    const size_t daten = zeilen.size() > 1 ? zeilen.size() - 1 : 0;
    if (daten >= 2) {
        const auto feld = static_cast<size_t>(spalte);
        std::vector<int> index;
        if (spalte == Spalte::Datum || spalte == Spalte::Frist) {
            std::vector<int> schluessel;
            schluessel.reserve(daten);
            for (size_t r = 1; r <= daten; ++r)
                schluessel.push_back(spalte == Spalte::Datum ? TextZuDatum(zeilen[r][feld])
                                                             : TextZuZahl(zeilen[r][feld]));
            index = Reihenfolge(schluessel, aufsteigend);
        } else {
            std::vector<Textschluessel> schluessel;
            schluessel.reserve(daten);
            for (size_t r = 1; r <= daten; ++r)
                schluessel.push_back(Textschluessel{zeilen[r][feld]});
            index = Reihenfolge(schluessel, aufsteigend);
        }
        // Apply the permutation in place, cycle by cycle: a second table of
        // this size would cost more than the sort itself.
        for (size_t start = 0; start < index.size(); ++start) {
            if (index[start] < 0 || static_cast<size_t>(index[start]) == start)
                continue;
            Zeile merk = std::move(zeilen[start + 1]);
            size_t ziel = start;
            for (;;) {
                const auto quelle = static_cast<size_t>(index[ziel]);
                index[ziel] = -1;
                if (quelle == start) {
                    zeilen[ziel + 1] = std::move(merk);
                    break;
                }
                zeilen[ziel + 1] = std::move(zeilen[quelle + 1]);
                ziel = quelle;
            }
        }
    }

    tabelle.setzeAktuelleZeile(1);
    if (tabelle.zeilenzahl() > 0)
        tabelle.zeile(0) = std::move(koepfe);
}

void GridZeileLoeschen(ZellTabelle &tabelle, int zeile)
{
    if (zeile < 1 || zeile >= tabelle.zeilenzahl())
        throw std::out_of_range("GridZeileLoeschen: Zeile " + std::to_string(zeile) +
                                " ist keine Datenzeile");
    std::vector<Zeile> &zeilen = tabelle.zeilen();
    zeilen.erase(zeilen.begin() + zeile);
}

} // namespace rimbel
