#include "data/sortieren.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/datumstext.h"
#include "data/kodierung.h"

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

void Vorausladen(const void *adresse)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(adresse);
#else
    (void)adresse;
#endif
}

// Text cells are sorted by a byte string whose plain byte order is the order
// of VergleicheText: a rank below 0xFF is one byte, any other is 0xFF and the
// rank in three bytes, big-endian. Each character's bytes end where they
// must, so the first differing byte lies in the first differing character,
// and a prefix stays a prefix. One contiguous buffer of these strings keeps a
// comparison near its neighbours in memory instead of in scattered cells, and
// decodes each character once rather than in every comparison.
void RangfolgeAnhaengen(std::string &ziel, std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned rang = Rang(text, pos);
        if (rang < 0xFFu) {
            ziel += static_cast<char>(rang);
        } else {
            // The largest rank, 0x110000 + 0x100 + 0xFF, fits in three bytes.
            ziel += static_cast<char>(0xFF);
            ziel += static_cast<char>(rang >> 16);
            ziel += static_cast<char>((rang >> 8) & 0xFFu);
            ziel += static_cast<char>(rang & 0xFFu);
        }
    }
}

// One text's place in the sort: eight bytes of its rank string from the
// current depth, zero-padded, and how many bytes are left from there (9 for
// "more than eight"). Texts that agree in both share their first depth + 8
// bytes and are sorted again from there on: thousands of rows beginning
// "Zahnarzt Nr. " would otherwise send nearly every comparison to memory.
struct Textschluessel {
    std::uint64_t wort;
    std::uint32_t rest;
    std::uint32_t zeile;
};

template <class Eintrag>
std::vector<int> TextReihenfolge(const std::vector<Eintrag> &zeilen, int spalte, bool aufsteigend)
{
    const size_t daten = zeilen.size();
    std::string puffer;
    std::vector<size_t> anfang(daten + 1);
    for (size_t r = 0; r < daten; ++r) {
        // The cells' texts lie scattered on the heap; without asking for them
        // ahead, waiting for them took most of the time of this pass.
        if (r + 8 < daten)
            Vorausladen(Zelle(zeilen[r + 8], spalte).data());
        anfang[r] = puffer.size();
        RangfolgeAnhaengen(puffer, Zelle(zeilen[r], spalte));
    }
    anfang[daten] = puffer.size();
    const std::string_view alle = puffer;
    const auto ab = [&](std::uint32_t zeile, size_t tiefe) {
        return alle.substr(anfang[zeile] + tiefe, anfang[zeile + 1] - anfang[zeile] - tiefe);
    };

    std::vector<Textschluessel> schluessel(daten);
    for (size_t r = 0; r < daten; ++r)
        schluessel[r].zeile = static_cast<std::uint32_t>(r);
    // Equal texts keep their order in both directions; the row number makes
    // the order total, so the faster unstable sort gives the stable result.
    const auto vorWort = [aufsteigend](const Textschluessel &a, const Textschluessel &b) {
        if (a.wort != b.wort)
            return aufsteigend == (a.wort < b.wort);
        if (a.rest != b.rest) // same bytes, so the shorter is a prefix of the longer
            return aufsteigend == (a.rest < b.rest);
        return a.zeile < b.zeile;
    };

    struct Abschnitt {
        size_t von, bis, tiefe;
    };
    // A work list, not recursion: a long text shared by many rows would go
    // one level deeper for every eight bytes.
    std::vector<Abschnitt> offen{{0, daten, 0}};
    while (!offen.empty()) {
        const Abschnitt a = offen.back();
        offen.pop_back();
        const auto von = schluessel.begin() + static_cast<std::ptrdiff_t>(a.von);
        const auto bis = schluessel.begin() + static_cast<std::ptrdiff_t>(a.bis);
        // Few rows, or rows that agree far into their texts: comparing the
        // rest of each text at once is cheaper than another level.
        if (a.bis - a.von <= 16 || a.tiefe >= 64) {
            std::sort(von, bis, [&](const Textschluessel &x, const Textschluessel &y) {
                const int v = ab(x.zeile, a.tiefe).compare(ab(y.zeile, a.tiefe));
                if (v != 0)
                    return aufsteigend == (v < 0);
                return x.zeile < y.zeile;
            });
            continue;
        }
        for (auto k = von; k != bis; ++k) {
            const std::string_view text = ab(k->zeile, a.tiefe);
            std::uint64_t wort = 0;
            for (size_t i = 0; i < 8; ++i)
                wort = (wort << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
            k->wort = wort;
            k->rest = static_cast<std::uint32_t>(std::min(text.size(), size_t{9}));
        }
        std::sort(von, bis, vorWort);
        for (auto k = von; k != bis;) {
            auto ende = k + 1;
            while (ende != bis && ende->wort == k->wort && ende->rest == k->rest)
                ++ende;
            if (k->rest > 8 && ende - k > 1)
                offen.push_back({static_cast<size_t>(k - schluessel.begin()),
                                 static_cast<size_t>(ende - schluessel.begin()), a.tiefe + 8});
            k = ende;
        }
    }
    std::vector<int> index;
    index.reserve(daten);
    for (const Textschluessel &k : schluessel)
        index.push_back(static_cast<int>(k.zeile));
    return index;
}

// Dates and integers: the key above, the row number below, in one word.
std::vector<int> ZahlReihenfolge(const std::vector<int> &schluessel, bool aufsteigend)
{
    std::vector<std::uint64_t> paare;
    paare.reserve(schluessel.size());
    for (size_t i = 0; i < schluessel.size(); ++i) {
        std::uint32_t oben = static_cast<std::uint32_t>(schluessel[i]) ^ 0x80000000u;
        if (!aufsteigend)
            oben = ~oben;
        paare.push_back((std::uint64_t{oben} << 32) | i);
    }
    std::sort(paare.begin(), paare.end());
    std::vector<int> index;
    index.reserve(paare.size());
    for (const std::uint64_t p : paare)
        index.push_back(static_cast<int>(p & 0xFFFFFFFFu));
    return index;
}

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

namespace {

// Apply the permutation in place, cycle by cycle: a second table of this size
// would cost more than the sort itself.
template <class Eintrag> void Umordnen(std::vector<Eintrag> &zeilen, std::vector<int> index)
{
    for (size_t start = 0; start < index.size(); ++start) {
        if (index[start] < 0 || static_cast<size_t>(index[start]) == start)
            continue;
        Eintrag merk = std::move(zeilen[start]);
        size_t ziel = start;
        for (;;) {
            const auto quelle = static_cast<size_t>(index[ziel]);
            index[ziel] = -1;
            if (quelle == start) {
                zeilen[ziel] = std::move(merk);
                break;
            }
            zeilen[ziel] = std::move(zeilen[quelle]);
            ziel = quelle;
        }
    }
}

// `zahl` gives a row's key when the column compares as a value (`alsZahl`),
// else the column's text is compared.
template <class Eintrag, class Schluessel>
void Sortieren(Tabelle<Eintrag> &tabelle, int spalte, int sortModus, bool alsZahl, Schluessel zahl)
{
    if (spalte < 0 || spalte >= Spaltenzahl(tabelle))
        throw std::out_of_range("GridSortieren: Spalte " + std::to_string(spalte) + " außerhalb der Tabelle");
    const bool aufsteigend = Aufsteigend(sortModus);

    // Everything that can fail happens before the table changes.
    std::vector<Eintrag> &zeilen = tabelle.eintraege();
    if (zeilen.size() >= 2) {
        std::vector<int> index;
        if (alsZahl) {
            std::vector<int> schluessel;
            schluessel.reserve(zeilen.size());
            for (const Eintrag &e : zeilen)
                schluessel.push_back(zahl(e));
            index = ZahlReihenfolge(schluessel, aufsteigend);
        } else {
            index = TextReihenfolge(zeilen, spalte, aufsteigend);
        }
        Umordnen(zeilen, std::move(index));
    }
    tabelle.setzeSortierung(Sortierung{spalte, aufsteigend});
}

} // namespace

void GridSortieren(Termintabelle &tabelle, int spalte, int sortModus)
{
    // Dates and leads compare as values; a text that does not read throws.
    const bool datum = spalte == Spalte::Datum;
    Sortieren(tabelle, spalte, sortModus, datum || spalte == Spalte::Frist,
              [datum](const Termineintrag &e) { return datum ? e.datum() : e.frist(); });
}

void GridSortieren(Erinnerungsliste &liste, int spalte, int sortModus)
{
    Sortieren(liste, spalte, sortModus, spalte == 0, [](const Listeneintrag &e) { return e.datum; });
}

void GridZeileLoeschen(Termintabelle &tabelle, int zeile)
{
    if (zeile < 0 || zeile >= tabelle.anzahl())
        throw std::out_of_range("GridZeileLoeschen: Zeile " + std::to_string(zeile) +
                                " ist keine Datenzeile");
    std::vector<Termineintrag> &zeilen = tabelle.eintraege();
    zeilen.erase(zeilen.begin() + zeile);
}

} // namespace rimbel
