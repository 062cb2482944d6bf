#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/suche.h"

using namespace rimbel;

namespace {

ZellTabelle Tabelle()
{
    ZellTabelle t(Tabellenart::Termine, 4, 5);
    KoepfeSetzen(t);
    t.zeile(1) = {"01.05.2024", "#", "7", "Müller anrufen"};
    t.zeile(2) = {"02.05.2024", "*", "3", "MÜLLER Geburtstag"};
    t.zeile(3) = {"03.05.2024", "w", "7", "MAI-Feier"};
    t.zeile(4) = {"04.05.2024", "m", "7", "Mai Treffen"};
    return t;
}

struct Suchfall {
    const char *name;
    std::string wort;
    int startSpalte;
    int startZeile;
    std::optional<Fundort> erwartet;
};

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
                             Suchfall{"KleinUmlautFindetNurKleinUmlaut", "mü", 0, 1, Fundort{3, 1}},
                             Suchfall{"KleinUmlautNichtInGrossUmlaut", "mü", 3, 2, std::nullopt},
                             Suchfall{"GrossUmlautNurInGrossUmlaut", "ÜLLER", 0, 1, Fundort{3, 2}},
                             Suchfall{"MaFindetMAI", "ma", 0, 1, Fundort{3, 3}},
                             Suchfall{"MaFindetMaiDarunter", "ma", 3, 4, Fundort{3, 4}},
                             // Series rows carry their own markers.
                             Suchfall{"RauteNurInRautezeilen", "#", 0, 1, Fundort{1, 1}},
                             Suchfall{"RauteKeineWeitere", "#", 1, 2, std::nullopt},
                             // "3" is in row 2's lead time and row 3's date: the date column comes
                             // first, although its row is further down.
                             Suchfall{"SpalteVorZeile", "3", 0, 1, Fundort{0, 3}},
                             Suchfall{"StartHinterLetzterZeileNaechsteSpalte", "mai", 2, 5, Fundort{3, 3}},
                             Suchfall{"StartHinterLetzterSpalte", "mai", 4, 1, std::nullopt},
                             Suchfall{"KopfzeileNicht", "datum", 0, 0, std::nullopt},
                             Suchfall{"NichtVorhanden", "xy", 0, 1, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Suchen, LeereTabelleFindetNichts)
{
    ZellTabelle t(Tabellenart::Termine, 4, 1);
    KoepfeSetzen(t);
    EXPECT_EQ(Suchen(t, "a", 0, 1), std::nullopt);
}

TEST(EnthaeltOhneGrossKlein, FaltetNurAbisZ)
{
    EXPECT_TRUE(EnthaeltOhneGrossKlein("Termin MAI", "mai"));
    EXPECT_TRUE(EnthaeltOhneGrossKlein("mai", "MAI"));
    EXPECT_FALSE(EnthaeltOhneGrossKlein("Äpfel", "äpfel"));
    EXPECT_FALSE(EnthaeltOhneGrossKlein("Mai", "Maie"));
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

TEST_P(WeiterSuchenTest, SetztUnterDemLetztenFundFort)
{
    const Weiterfall &fall = GetParam();
    EXPECT_EQ(WeiterSuchen(Tabelle(), "ma", fall.ab), fall.erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, WeiterSuchenTest,
                         ::testing::Values(Weiterfall{"DarunterInDerSpalte", {3, 3}, Fundort{3, 4}},
                                           Weiterfall{"NachDemLetztenNichts", {3, 4}, std::nullopt},
                                           // From the last row the search goes on in the next
                                           // column, from its first row.
                                           Weiterfall{"LetzteZeileNaechsteSpalte", {2, 4}, Fundort{3, 3}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
