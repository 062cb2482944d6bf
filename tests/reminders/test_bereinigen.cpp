/*
 * Checks how past appointments are recognised, counted and removed, and how the question and the
 * report about the removal are worded. A parameterised test settles the rule for a single entry;
 * the table tests build on it, because their expected result comes from deleting the rows that
 * rule picks out one at a time. The table tests keep an untouched copy from before the call, so
 * that both the count and the remaining rows can be compared afterwards. The reference day is
 * fixed, so results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/sortieren.h"
#include "gemeinsam/tabellen.h"
#include "reminders/bereinigen.h"

using namespace rimbel;

namespace {

const Tag Heute = TagAusDatum(2024, 3, 15);

struct Altfall {
    const char *name;
    Zeile eintrag;
    bool alt;
};

void PrintTo(const Altfall &fall, std::ostream *os)
{
    *os << fall.name;
}

class IstAltTest : public ::testing::TestWithParam<Altfall> {};

TEST_P(IstAltTest, NurTermineVorHeute)
{
    EXPECT_EQ(IstAlt(Termineintrag(GetParam().eintrag), Heute), GetParam().alt);
}

// The rows for 14.03. and 15.03.2024 pin the comparison as strict: today itself is not yet old.
// The kinds w, m and z are judged by their stored date just like #, while * is spared even with a
// date in 1970.
INSTANTIATE_TEST_SUITE_P(Faelle, IstAltTest,
                         ::testing::Values(Altfall{"GeburtstagNie", {"01.01.1970", "*", "7", "Oma"}, false},
                                           Altfall{"Gestern", {"14.03.2024", "#", "7", "a"}, true},
                                           Altfall{"HeuteBleibt", {"15.03.2024", "#", "7", "a"}, false},
                                           Altfall{"Morgen", {"16.03.2024", "#", "7", "a"}, false},
                                           Altfall{"WoechentlicheSerie", {"08.03.2024", "w", "7", "a"}, true},
                                           Altfall{"MonatlicheSerie", {"15.02.2024", "m", "7", "a"}, true},
                                           Altfall{"ZyklischeSerie", {"01.03.2024", "z", "7", "a"}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

using testhilfe::Termine;

// What the command did before: each old row removed on its own, from the
// bottom up.
Termintabelle EinzelnGeloescht(Termintabelle t)
{
    // Counting down keeps the indexes still to be visited valid. Counting up, a deletion would
    // move the next row into r and the loop would step over it. The table is taken by value, so
    // the caller's copy stays complete for comparison.
    for (int r = t.anzahl() - 1; r >= 0; --r)
        if (IstAlt(t[r], Heute))
            GridZeileLoeschen(t, r);
    return t;
}

TEST(AlteTermine, DreiVerstreuteGehenDerRestBehaeltSeineReihenfolge)
{
    // The old rows sit at indexes 0, 3 and 5, with kept rows between and after them, so the
    // survivors have to close gaps of different widths.
    const Termintabelle vorher = Termine({
        {"14.03.2024", "#", "7", "gestern"},
        {"01.01.1970", "*", "7", "Oma"},
        {"15.03.2024", "#", "7", "heute"},
        {"08.03.2024", "w", "7", "letzte Woche"},
        {"20.03.2024", "m", "7", "bald"},
        {"01.01.2000", "z", "7", "lange her"},
        {"02.02.1980", "*", "7", "Opa"},
    });
    EXPECT_EQ(AlteTermineZaehlen(vorher, Heute), 3);

    Termintabelle t = vorher;
    EXPECT_EQ(AlteTermineLoeschen(t, Heute), 3);
    EXPECT_EQ(Texte(t), Texte(EinzelnGeloescht(vorher)));
    // Spelling out the survivors guards against a mistake that both ways of deleting might share,
    // which the comparison above could not show.
    std::vector<std::string> rest;
    for (const Termineintrag &e : t)
        rest.push_back(e.information());
    EXPECT_EQ(rest, (std::vector<std::string>{"Oma", "heute", "bald", "Opa"}));
}

TEST(AlteTermine, OhneAlteBleibtAllesUndLeereTabelle)
{
    const Termintabelle vorher =
        Termine({{"01.01.1970", "*", "7", "Oma"}, {"15.03.2024", "#", "7", "heute"}});
    Termintabelle t = vorher;
    EXPECT_EQ(AlteTermineZaehlen(t, Heute), 0);
    EXPECT_EQ(AlteTermineLoeschen(t, Heute), 0);
    EXPECT_EQ(Texte(t), Texte(vorher));

    Termintabelle leer = Termine({});
    EXPECT_EQ(AlteTermineZaehlen(leer, Heute), 0);
    EXPECT_EQ(AlteTermineLoeschen(leer, Heute), 0);
    EXPECT_TRUE(leer.leer());
}

// A bad date anywhere, a birthday's too, stops before any row moves.
TEST(AlteTermine, FalschesDatumWirftUndAendertNichts)
{
    // A removable row stands before the bad date on purpose: deleting while still reading would
    // already have lost "gestern" when 31.02.2003 throws.
    const Termintabelle vorher = Termine({
        {"14.03.2024", "#", "7", "gestern"},
        {"31.02.2003", "*", "7", "kaputt"},
        {"01.01.2000", "z", "7", "lange her"},
    });
    EXPECT_THROW(AlteTermineZaehlen(vorher, Heute), Konvertierungsfehler);
    Termintabelle t = vorher;
    EXPECT_THROW(AlteTermineLoeschen(t, Heute), Konvertierungsfehler);
    EXPECT_EQ(Texte(t), Texte(vorher));
}

TEST(AlteTermine, FrageUndMeldung)
{
    EXPECT_EQ(AlteTermineFrage(0, Heute), "  .:. Es ist kein alter Termin zum Löschen vorhanden.");
    EXPECT_EQ(AlteTermineFrage(1, Heute),
              "  .:. Es ist ein Termin vor dem \n\r     15.03.2024\n\r zum Löschen "
              "vorhanden.\n\rGeburtstage bleiben verschont.");
    EXPECT_EQ(AlteTermineFrage(3, Heute), "  .:. 3 Termine vor dem \n\r     15.03.2024\n\r zum Löschen "
                                          "vorhanden.\n\rGeburtstage bleiben verschont.");
    EXPECT_EQ(AlteTermineGeloescht(1), "  .:. Es wurde ein alter Termin gelöscht.");
    EXPECT_EQ(AlteTermineGeloescht(12), "  .:. Es wurden 12 alte Termine gelöscht.");
}

} // namespace
