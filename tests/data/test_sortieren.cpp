/*
 * Checks sorting and deleting of table rows: the text order, the order each column produces, the
 * sort mark left on the table, and what happens when a cell cannot be converted. Columns 0 and 2
 * of an appointment table sort as dates and whole numbers, columns 1 and 3 as text in Windows-1252
 * order. The sort must be stable in both directions and must leave rows and mark untouched on
 * failure. The last tests compare GridSortieren with a plain neighbour-exchange sort on random
 * tables, cell by cell, so that even a wrong order among equal keys shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "data/datumstext.h"

#include "data/fehler.h"
#include "data/sortieren.h"
#include "data/tabelle.h"
#include "gemeinsam/tabellen.h"

using namespace rimbel;

namespace {

using testhilfe::Termine;

// Collects column 3 from top to bottom. The tests give rows recognisable texts there, so this list
// shows the row order.
std::vector<std::string> Spalte3(const Termintabelle &t)
{
    std::vector<std::string> r;
    for (const Termineintrag &e : t)
        r.push_back(e.information());
    return r;
}

using Woerter = std::vector<std::string>;

} // namespace

TEST(Textvergleich, Windows1252Reihenfolge)
{
    EXPECT_LT(VergleicheText("Zahnarzt", "arzt"), 0); // capitals first
    EXPECT_LT(VergleicheText("Z", "a"), 0);
    EXPECT_LT(VergleicheText("z", "ä"), 0);       // umlauts after unaccented letters
    EXPECT_GT(VergleicheText("Zürich", "Zz"), 0); // ü (0xFC) after z (0x7A)
    EXPECT_LT(VergleicheText("€", "ä"), 0);       // 0x80 before 0xE4
    EXPECT_LT(VergleicheText("Š", "ä"), 0);       // U+0160 is 0x8A: code page, not code point
    EXPECT_LT(VergleicheText("Š", "Ä"), 0);
    EXPECT_LT(VergleicheText("ÿ", "\xe2\x82\xbd"), 0);  // U+20BD has no code: after everything
    EXPECT_LT(VergleicheText("Ÿ", "ÿ"), 0);             // U+0178 is 0x9F
    EXPECT_LT(VergleicheText("Arzt", "Arztbesuch"), 0); // a prefix first
    EXPECT_GT(VergleicheText("Arztbesuch", "Arzt"), 0);
    EXPECT_EQ(VergleicheText("Müller", "Müller"), 0);
    EXPECT_EQ(VergleicheText("", ""), 0);
    EXPECT_LT(VergleicheText("", "a"), 0);
    // Different characters sharing a UTF-8 lead byte: ä (C3 A4) < ü (C3 BC).
    EXPECT_LT(VergleicheText("Mä", "Mü"), 0);
    // Same lead bytes, code point order differs from code page order: € (E2 82 AC, 0x80) before
    // ‚ (E2 80 9A, 0x82) although its code point is larger.
    EXPECT_LT(VergleicheText("x€", "x‚"), 0);
}

// One sort of a table and its outcome. Modes 0 and 1 are expected to sort ascending and mode 2
// descending; aufsteigend is the direction the table must be marked with afterwards.
struct Sortierfall {
    const char *name;
    int spalte;
    int sortModus;
    std::vector<Zeile> daten;
    Woerter erwartet; // column 3 after the sort
    bool aufsteigend;
};

void PrintTo(const Sortierfall &f, std::ostream *os)
{
    *os << f.name;
}

class Sortieren : public testing::TestWithParam<Sortierfall> {};

TEST_P(Sortieren, OrdnetUndMarkiert)
{
    const Sortierfall &f = GetParam();
    Termintabelle t = Termine(f.daten);
    GridSortieren(t, f.spalte, f.sortModus);
    EXPECT_EQ(Spalte3(t), f.erwartet);
    EXPECT_EQ(t.sortierung(), (Sortierung{f.spalte, f.aufsteigend}));
}

// Each typed column has a trap for a comparison as plain text: the dates mix two notations, and as
// text 10 would come before 7. Rows c and d share a date, rows b and d share the number 7, so both
// columns also test ties.
const std::vector<Zeile> Gemischt = {
    {"03.01.2004", "#", "10", "c"},
    {"2003-12-24", "*", "-2", "a"},
    {"1.1.2004", "#", "7", "b"},
    {"03.01.2004", "m", "7", "d"},
};

// Descending is not ascending read backwards: DatumAuf ends in c, d and DatumAb begins with c, d,
// because rows with the same date keep their order. The same holds for b and d in column 2. The
// rows for column 3 have empty date and number cells, which must not matter when sorting by text.
INSTANTIATE_TEST_SUITE_P(
    Spalten, Sortieren,
    testing::Values(
        Sortierfall{"DatumAuf", 0, 0, Gemischt, {"a", "b", "c", "d"}, true},
        Sortierfall{"DatumAufModus1", 0, 1, Gemischt, {"a", "b", "c", "d"}, true},
        Sortierfall{"DatumAb", 0, 2, Gemischt, {"c", "d", "b", "a"}, false},
        Sortierfall{"ArtAuf", 1, 0, Gemischt, {"c", "b", "a", "d"}, true},
        Sortierfall{"ArtAb", 1, 2, Gemischt, {"d", "a", "c", "b"}, false},
        Sortierfall{"FristAuf", 2, 0, Gemischt, {"a", "b", "d", "c"}, true},
        Sortierfall{"FristAb", 2, 2, Gemischt, {"c", "b", "d", "a"}, false},
        Sortierfall{
            "InformationAuf",
            3,
            1,
            {{"", "", "", "arzt"}, {"", "", "", "Zahnarzt"}, {"", "", "", "Ärztin"}, {"", "", "", "Zoo"}},
            {"Zahnarzt", "Zoo", "arzt", "Ärztin"},
            true},
        Sortierfall{
            "InformationAb",
            3,
            2,
            {{"", "", "", "arzt"}, {"", "", "", "Zahnarzt"}, {"", "", "", "Ärztin"}, {"", "", "", "Zoo"}},
            {"Ärztin", "arzt", "Zoo", "Zahnarzt"},
            false}),
    [](const testing::TestParamInfo<Sortierfall> &i) { return std::string(i.param.name); });

TEST(SortierenStabil, GleicheSchluesselBehaltenIhreReihenfolgeInBeideRichtungen)
{
    // Three rows name 1 January 2004, the last one written as 1.1.2004. They tie only if the key
    // is the parsed day and not the text.
    const std::vector<Zeile> daten = {{"01.01.2004", "#", "1", "erster"},
                                      {"01.01.2003", "#", "1", "frueh"},
                                      {"01.01.2004", "#", "1", "zweiter"},
                                      {"01.01.2005", "#", "1", "spaet"},
                                      {"1.1.2004", "#", "1", "dritter"}};
    for (int modus : {0, 2}) {
        Termintabelle t = Termine(daten);
        GridSortieren(t, 0, modus);
        const Woerter erwartet = modus == 0 ? Woerter{"frueh", "erster", "zweiter", "dritter", "spaet"}
                                            : Woerter{"spaet", "erster", "zweiter", "dritter", "frueh"};
        EXPECT_EQ(Spalte3(t), erwartet) << modus;
    }
}

TEST(SortierenStabil, ZweimalSortierenAendertNichts)
{
    Termintabelle t =
        Termine({{"", "#", "", "b"}, {"", "*", "", "a"}, {"", "w", "", "b"}, {"", "#", "", "a"}});
    // The first sort gives a*, a#, b#, bw, with equal texts in their old order. Sorting again by
    // the same column must not turn the direction round or disturb the ties.
    GridSortieren(t, 3, 1);
    const auto einmal = Texte(t);
    GridSortieren(t, 3, 1);
    EXPECT_EQ(Texte(t), einmal);
    EXPECT_EQ(t.sortierung(), (Sortierung{3, true}));
    EXPECT_EQ(Zelle(t[0], 1), "*");
    EXPECT_EQ(Zelle(t[1], 1), "#");
}

// The bad row stands third, after rows that convert without trouble, so a sort that moved rows
// while still converting would be caught.
TEST(SortierenFehler, TabelleBleibtBeiKonvertierungsfehlerUnveraendert)
{
    for (int spalte : {0, 2}) {
        Termintabelle t = Termine({{"05.01.2004", "#", "3", "c"},
                                   {"01.01.2004", "#", "1", "a"},
                                   {"31.02.2003", "#", "7.5", "x"},
                                   {"02.01.2004", "#", "2", "b"}});
        // This mark differs from the requested one in both column and direction, so any early
        // write to it shows in the comparison at the end.
        t.setzeSortierung(Sortierung{3, false});
        const Termintabelle vorher = t;
        try {
            GridSortieren(t, spalte, 0);
            FAIL();
        } catch (const Konvertierungsfehler &f) {
            // Both bad cells are in the same row, and the message must name the one in the sorted
            // column. The other cell is not looked at.
            EXPECT_EQ(std::string(f.what()), spalte == 0 ? "'31.02.2003' ist kein gültiges Datum."
                                                         : "'7.5' ist keine gültige ganze Zahl.");
        }
        EXPECT_EQ(Texte(t), Texte(vorher));
        EXPECT_EQ(t.sortierung(), vorher.sortierung());
    }
}

// Neither cell would convert, so this passes only if a single row is not parsed. The mark must
// still change, here from descending to ascending.
TEST(SortierenKlein, EineZeileWirdNichtVerglichenAberMarkiert)
{
    Termintabelle t = Termine({{"kein Datum", "#", "x", "a"}});
    t.setzeSortierung(Sortierung{0, false});
    GridSortieren(t, 0, 0);
    EXPECT_EQ(t.sortierung(), (Sortierung{0, true}));
    EXPECT_EQ(Zelle(t[0], 3), "a");
}

// An empty table sorts without error and still takes the new mark.
TEST(SortierenKlein, OhneDatenzeilen)
{
    Termintabelle t = Termine({});
    GridSortieren(t, 2, 2);
    EXPECT_TRUE(t.leer());
    EXPECT_EQ(t.sortierung(), (Sortierung{2, false}));
}

// The reminder list goes through the same GridSortieren but has its own columns: 0 is the date and
// 1 the text. The input is in neither of the two orders asked for, so both calls have to move
// rows.
TEST(SortierenErinnerungen, KoepfeDerListe)
{
    Erinnerungsliste liste;
    liste.eintraege() = {{TagAusDatum(2004, 1, 3), "03.01.2004", "Zeta (50 Jahre)"},
                         {TagAusDatum(1960, 1, 1), "01.01.1960", "Alpha ***"},
                         {TagAusDatum(2004, 1, 2), "02.01.2004", "Beta"}};
    GridSortieren(liste, 1, 2);
    EXPECT_EQ(liste.sortierung(), (Sortierung{1, false}));
    EXPECT_EQ(Zelle(liste[0], 1), "Zeta (50 Jahre)");
    GridSortieren(liste, 0, 0);
    EXPECT_EQ(liste.sortierung(), (Sortierung{0, true}));
    EXPECT_EQ(Zelle(liste[0], 1), "Alpha ***");
    EXPECT_EQ(Zelle(liste[2], 1), "Zeta (50 Jahre)");
}

struct Loeschfall {
    int zeile;
    Woerter erwartet;
};

void PrintTo(const Loeschfall &f, std::ostream *os)
{
    *os << "Zeile " << f.zeile;
}

class ZeileLoeschen : public testing::TestWithParam<Loeschfall> {};

TEST_P(ZeileLoeschen, NachfolgendeRueckenAuf)
{
    Termintabelle t = Termine({{"", "", "", "a"}, {"", "", "", "b"}, {"", "", "", "c"}, {"", "", "", "d"}});
    GridZeileLoeschen(t, GetParam().zeile);
    EXPECT_EQ(Spalte3(t), GetParam().erwartet);
}

// First, middle and last row; deleting the last one leaves nothing to move up.
INSTANTIATE_TEST_SUITE_P(Positionen, ZeileLoeschen,
                         testing::Values(Loeschfall{0, {"b", "c", "d"}}, Loeschfall{1, {"a", "c", "d"}},
                                         Loeschfall{3, {"a", "b", "c"}}));

TEST(ZeileLoeschenEinzige, LeerUndNeueZeilenFolgen)
{
    Termintabelle t = Termine({{"01.01.2004", "#", "7", "einzig"}});
    GridZeileLoeschen(t, 0);
    EXPECT_TRUE(t.leer());
    t.eintraege().emplace_back(Zeile{"", "", "", "neu"});
    EXPECT_EQ(t[0].information(), "neu");
    // The table holds one row again at this point, so 0 is the only valid index, and -1 and 1 are
    // the nearest ones outside on either side.
    EXPECT_THROW(GridZeileLoeschen(t, -1), std::out_of_range);
    EXPECT_THROW(GridZeileLoeschen(t, 1), std::out_of_range);
}

namespace {

// The original procedure: passes of neighbour exchanges on strict difference.
void Nachbartausch(Termintabelle &t, int spalte, bool aufsteigend)
{
    // Equal keys give v == 0 and therefore false in both directions. They are not exchanged, which
    // is what makes this reference sort stable.
    const auto frueher = [&](int oben, int unten) { // does row `unten` belong above row `oben`?
        const std::string &a = t[oben].text(spalte);
        const std::string &b = t[unten].text(spalte);
        int v;
        if (spalte == 0)
            v = TextZuDatum(a) < TextZuDatum(b) ? -1 : TextZuDatum(a) > TextZuDatum(b) ? 1 : 0;
        else if (spalte == 2)
            v = TextZuZahl(a) < TextZuZahl(b) ? -1 : TextZuZahl(a) > TextZuZahl(b) ? 1 : 0;
        else
            v = VergleicheText(a, b);
        return aufsteigend ? v > 0 : v < 0;
    };
    // Pass p carries the row that belongs at position p - 1 up from the bottom, so later passes
    // can stop one row lower. With keys 3, 1, 2 the first pass gives 1, 3, 2 and the second 1, 2,
    // 3. With no row or one row the loops do not run.
    const int n = t.anzahl();
    auto &zeilen = t.eintraege();
    for (int p = 1; p < n; ++p)
        for (int b = n - 1; b >= p; --b)
            if (frueher(b - 1, b))
                std::swap(zeilen[static_cast<size_t>(b - 1)], zeilen[static_cast<size_t>(b)]);
}

// Sorting `t` by each of `spalten`, both ways, gives the rows the neighbour
// swaps give.
testing::AssertionResult WieNachbartausch(const Termintabelle &t, std::initializer_list<int> spalten)
{
    for (int spalte : spalten) {
        for (int modus : {0, 2}) {
            // Both sorts start from a fresh copy of t, so ties are judged against the original
            // order and not against the result of the previous column or mode.
            Termintabelle erwartet = t;
            Nachbartausch(erwartet, spalte, modus != 2);
            Termintabelle sortiert = t;
            GridSortieren(sortiert, spalte, modus);
            // Compares the texts of whole rows, not just the sorted column, so exchanged rows with
            // equal keys are noticed as long as another cell differs.
            if (Texte(sortiert) != Texte(erwartet))
                return testing::AssertionFailure() << "Spalte " << spalte << ", Modus " << modus;
        }
    }
    return testing::AssertionSuccess();
}

} // namespace

TEST(SortierenVergleich, GleicheReihenfolgeWieNachbartausch)
{
    // The first three texts are the same day in different notations. They tie as dates but differ
    // as text, so their order after the sort stays visible.
    const std::vector<std::string> datum = {"01.01.2004", "1.1.2004",   "2004-01-01",
                                            "31.12.2003", "29.02.2004", " 02.01.2004 "};
    // 7 appears in three spellings for the same reason. The two int limits would overflow a
    // comparison that subtracts one value from the other.
    const std::vector<std::string> zahl = {"0", "7", " 7", "+7", "-3", "10", "2147483647", "-2147483648"};
    const std::vector<std::string> zeichen = {"a",   "A", "ä", "Ä", "z", "Z", "€",
                                              "₽", "😀", " ", "ß", "Š", "ÿ"};
    // A fixed seed repeats the same tables on each run with the same standard library, so the
    // round number in a failure is enough to find the case again.
    std::mt19937 zufall(4711);
    const auto waehle = [&](const std::vector<std::string> &aus) {
        return aus[std::uniform_int_distribution<size_t>(0, aus.size() - 1)(zufall)];
    };
    const auto text = [&] {
        std::string t;
        for (int i = std::uniform_int_distribution<int>(0, 3)(zufall); i > 0; --i)
            t += waehle(zeichen);
        return t;
    };
    for (int runde = 0; runde < 60; ++runde) {
        // The range includes 0 and 1 rows. With more than 8 rows, duplicates in the date and
        // number columns are certain, because the lists hold 6 and 8 entries.
        const int zeilen = std::uniform_int_distribution<int>(0, 40)(zufall);
        Termintabelle t;
        for (int r = 0; r < zeilen; ++r)
            t.eintraege().emplace_back(Zeile{waehle(datum), text(), waehle(zahl), text()});
        ASSERT_TRUE(WieNachbartausch(t, {0, 1, 2, 3})) << "Runde " << runde;
    }
}

// Texts built to meet where a sort on a short prefix of each text would go
// wrong: long shared beginnings, prefixes of each other both ways round,
// characters at and beyond the top of the code page, NUL, bytes that are not
// UTF-8, and a text cut in the middle of a character.
TEST(SortierenVergleich, TexteMitGemeinsamenAnfaengenWieNachbartausch)
{
    // The two runs of a differ by one byte in length, seven and eight, and the last text is long
    // enough for differences to appear only far behind the start.
    const std::vector<std::string> anfaenge = {
        "",
        "Zahnarzt",
        "Zahnarzt Nr. ",
        "Steuererklärung ",
        "Müller-Lüdenscheidt",
        "aaaaaaa",
        "aaaaaaaa",
        "ÿÿÿÿÿÿÿÿ",
        "₽₽₽",
        "€€€€€€€€€",
        "Ärztin Ärztin",
        "Geburtstagsfeier planen für Müller-Lüdenscheidt, Hans-Peter und Käthe im Gasthaus "};
    // NUL is built with the count constructor because a literal "\0" would become an empty string.
    // The loose bytes can also join up by chance: C3 followed by 80 is a valid À.
    const std::vector<std::string> zeichen = {
        "a", "A",   "ä", "Ä", "z", "€",    "‚",    "Š",    "þ",    "ÿ",
        "Ÿ", "₽", "😀", " ", "ß", "\x01", "\xff", "\xc3", "\x80", std::string(1, '\0')};
    std::mt19937 zufall(1215);
    // The upper bound is inclusive. Callers picking an index therefore pass size() - 1, and
    // wuerfel(3) below chooses among four cases.
    const auto wuerfel = [&](size_t bis) { return std::uniform_int_distribution<size_t>(0, bis)(zufall); };
    const auto zeichenfolge = [&] {
        std::string t;
        for (size_t i = wuerfel(4); i > 0; --i)
            t += zeichen[wuerfel(zeichen.size() - 1)];
        return t;
    };
    for (int runde = 0; runde < 40; ++runde) {
        const auto zeilen = static_cast<int>(wuerfel(120));
        std::vector<std::string> texte;
        for (int r = 0; r < zeilen; ++r) {
            // Builds on a text made earlier, so shared beginnings grow longer over the rows. The
            // first row has nothing to build on and starts from the empty string.
            const std::string frueher = texte.empty() ? std::string() : texte[wuerfel(texte.size() - 1)];
            switch (wuerfel(3)) {
            case 0: // equal texts must keep their order
                texte.push_back(frueher);
                break;
            case 1: // a prefix, possibly cut inside a character
                // Cuts by bytes, not characters: ä is C3 A4, and a cut after one byte leaves a
                // lone C3. The length may also be 0 or the full size, giving an empty or an equal
                // text.
                texte.push_back(frueher.substr(0, wuerfel(frueher.size())));
                break;
            case 2:
                texte.push_back(frueher + zeichenfolge());
                break;
            default:
                texte.push_back(anfaenge[wuerfel(anfaenge.size() - 1)] + zeichenfolge());
            }
        }
        Termintabelle t;
        // Column 2 holds the running row number, which makes every row unique, so a wrong order
        // among equal texts cannot go unseen. With 0 rows the loop is skipped and size() - 1 is
        // not computed on an empty list.
        for (int r = 1; r <= zeilen; ++r)
            t.eintraege().emplace_back(Zeile{"", texte[wuerfel(texte.size() - 1)], std::to_string(r),
                                             texte[static_cast<size_t>(r - 1)]});
        // Just the text columns are sorted here; column 0 is empty in these rows and would not
        // convert to a date.
        ASSERT_TRUE(WieNachbartausch(t, {1, 3})) << "Runde " << runde;
    }
}
