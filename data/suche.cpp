#include "data/suche.h"

#include <algorithm>

namespace rimbel {

namespace {

char Klein(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool EnthaeltOhneGrossKlein(std::string_view text, std::string_view wort)
{
    if (wort.size() > text.size())
        return false;
    for (size_t start = 0; start + wort.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < wort.size() && Klein(text[start + i]) == Klein(wort[i]))
            ++i;
        if (i == wort.size())
            return true;
    }
    return false;
}

std::optional<Fundort> Suchen(const ZellTabelle &tabelle, std::string_view wort, int startSpalte,
                              int startZeile)
{
    int zeile = startZeile;
    for (int s = std::max(startSpalte, 0); s < tabelle.spaltenzahl(); ++s, zeile = 1)
        for (int r = std::max(zeile, 1); r < tabelle.zeilenzahl(); ++r)
            if (EnthaeltOhneGrossKlein(tabelle.zelle(s, r), wort))
                return Fundort{s, r};
    return std::nullopt;
}

std::optional<Fundort> WeiterSuchen(const ZellTabelle &tabelle, std::string_view wort, Fundort ab)
{
    int spalte = ab.spalte;
    int zeile = ab.zeile + 1;
    if (zeile > tabelle.datenzeilen()) {
        zeile = 1;
        ++spalte;
    }
    return Suchen(tabelle, wort, spalte, zeile);
}

} // namespace rimbel
