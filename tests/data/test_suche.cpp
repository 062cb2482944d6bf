/*
 * Pins down the matching and the order of the table search. Parameterised cases run over one small
 * fixed table and compare the first hit, given as column then row, with the expected one, or with
 * nullopt when nothing is left. The search goes down a column before it moves right, and it does
 * not wrap around to cells before its start. A second set of cases continues from an earlier hit;
 * plain tests cover the empty table and the folding of case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/suche.h"

using namespace rimbel;

namespace {

// Rows count from 0 and columns run date, marker, lead time, information, so Fundort{3, 2} is
// "MAI-Feier". The expected hits depend on this order and these texts; a changed row can move
// them.
Termintabelle Tabelle()
{
    return Termintabelle({Termineintrag(Zeile{"01.05.2024", "#", "7", "Müller anrufen"}),
                          Termineintrag(Zeile{"02.05.2024", "*", "3", "MÜLLER Geburtstag"}),
                          Termineintrag(Zeile{"03.05.2024", "w", "7", "MAI-Feier"}),
                          Termineintrag(Zeile{"04.05.2024", "m", "7", "Mai Treffen"})});
}

struct Suchfall {
    const char *name;
    std::string wort;
    // The start cell is searched too: "ma" from column 3, row 3 hits that very cell. A start row
    // past the end, such as 4 here, moves on to the next column.
    int startSpalte;
    int startZeile;
    std::optional<Fundort> erwartet;
};

// GoogleTest finds this overload through the type's namespace and names the case in its messages
// instead of dumping bytes.
void PrintTo(const Suchfall &fall, std::ostream *os)
{
    *os << fall.name;
}

class SuchenTest : public ::testing::TestWithParam<Suchfall> {};

TEST_P(SuchenTest, FindetInSuchreihenfolge)
{
    const Suchfall &fall = GetParam();
    EXPECT_EQ(Suchen(Tabelle(), fall.wort, fall.startSpalte, fall.startZeile), fall.erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, SuchenTest,
                         ::testing::Values(
                             // Only A to Z fold: "mü" is not "MÜ".
                             Suchfall{"KleinUmlautFindetNurKleinUmlaut", "mü", 0, 0, Fundort{3, 0}},
                             Suchfall{"KleinUmlautNichtInGrossUmlaut", "mü", 3, 1, std::nullopt},
                             Suchfall{"GrossUmlautNurInGrossUmlaut", "ÜLLER", 0, 0, Fundort{3, 1}},
                             Suchfall{"MaFindetMAI", "ma", 0, 0, Fundort{3, 2}},
                             Suchfall{"MaFindetMaiDarunter", "ma", 3, 3, Fundort{3, 3}},
                             // Series rows carry their own markers.
                             Suchfall{"RauteNurInRautezeilen", "#", 0, 0, Fundort{1, 0}},
                             Suchfall{"RauteKeineWeitere", "#", 1, 1, std::nullopt},
                             // "3" is in row 2's lead time and row 3's date: the date column comes
                             // first, although its row is further down.
                             Suchfall{"SpalteVorZeile", "3", 0, 0, Fundort{0, 2}},
                             Suchfall{"StartHinterLetzterZeileNaechsteSpalte", "mai", 2, 4, Fundort{3, 2}},
                             Suchfall{"StartHinterLetzterSpalte", "mai", 4, 0, std::nullopt},
                             Suchfall{"KoepfeNicht", "datum", 0, 0, std::nullopt},
                             Suchfall{"NichtVorhanden", "xy", 0, 0, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Suchen, LeereTabelleFindetNichts)
{
    EXPECT_EQ(Suchen(Termintabelle(), "a", 0, 0), std::nullopt);
}

TEST(EnthaeltOhneGrossKlein, FaltetNurAbisZ)
{
    EXPECT_TRUE(EnthaeltOhneGrossKlein("Termin MAI", "mai"));
    EXPECT_TRUE(EnthaeltOhneGrossKlein("mai", "MAI"));
    // Only the first letter differs, and it lies outside A to Z.
    EXPECT_FALSE(EnthaeltOhneGrossKlein("Äpfel", "äpfel"));
    EXPECT_FALSE(EnthaeltOhneGrossKlein("Mai", "Maie"));
    // An empty word counts as contained, not as missing.
    EXPECT_TRUE(EnthaeltOhneGrossKlein("x", ""));
}

struct Weiterfall {
    const char *name;
    Fundort ab; // the column of the last hit, the chosen row
    std::optional<Fundort> erwartet;
};

void PrintTo(const Weiterfall &fall, std::ostream *os)
{
    *os << fall.name;
}

class WeiterSuchenTest : public ::testing::TestWithParam<Weiterfall> {};

// The search resumes one row below `ab`: {3, 2} goes on at row 3 and hits there, while {3, 3} has
// neither a row nor a column left.
TEST_P(WeiterSuchenTest, SetztUnterDemLetztenFundFort)
{
    const Weiterfall &fall = GetParam();
    EXPECT_EQ(WeiterSuchen(Tabelle(), "ma", fall.ab), fall.erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, WeiterSuchenTest,
                         ::testing::Values(Weiterfall{"DarunterInDerSpalte", {3, 2}, Fundort{3, 3}},
                                           Weiterfall{"NachDemLetztenNichts", {3, 3}, std::nullopt},
                                           // From the last row the search goes on in the next
                                           // column, from its first row.
                                           Weiterfall{"LetzteZeileNaechsteSpalte", {2, 3}, Fundort{3, 2}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
