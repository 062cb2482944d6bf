/*
 * Checks which days of a shown month get a mark in the calendar. Rows become a table,
 * TageMitEintrag turns it into a set of day bits for one year and month, and that set is compared
 * as a whole, so a mark too many fails just like a missing one. A second test ties the two date
 * readers together, one reporting bad text by its return value and the other by an exception.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "gemeinsam/tabellen.h"
#include "reminders/kalendermarken.h"

using namespace rimbel;

namespace {

using testhilfe::Termine;

// Bit n stands for day n, so bit 0 stays clear and 32 bits reach day 31.
std::bitset<32> Tage(std::initializer_list<int> tage)
{
    std::bitset<32> b;
    for (int t : tage)
        b.set(static_cast<size_t>(t));
    return b;
}

struct Markenfall {
    const char *name;
    std::vector<Zeile> eintraege;
    int jahr;
    int monat;
    std::bitset<32> erwartet;
};

// Lets GoogleTest print the case name on failure instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const Markenfall &fall)
{
    return out << fall.name;
}

class Kalendermarken : public testing::TestWithParam<Markenfall> {};

TEST_P(Kalendermarken, TageDesMonats)
{
    const Markenfall &fall = GetParam();
    EXPECT_EQ(TageMitEintrag(Termine(fall.eintraege), fall.jahr, fall.monat), fall.erwartet);
}

// Appointments must match year and month. Birthdays match by month and day from the birth year on:
// for March 2024, births in 1960 and 2024 are marked, one in 2025 is not. Unreadable dates drop
// out without stopping the pass.
const Markenfall Markenfaelle[] = {
    {"TermineNurImGezeigtenMonatUndJahr",
     {{"01.03.2024", "#", "7", "a"},
      {"31.03.2024", "#", "7", "b"},
      {"15.03.2023", "#", "7", "anderes Jahr"},
      {"15.04.2024", "#", "7", "anderer Monat"},
      {"2024-03-09", "#", "7", "ISO"}},
     2024,
     3,
     Tage({1, 9, 31})},
    {"JedeArtAusserSternIstTermin",
     {{"05.03.2024", "x", "7", ""}, {"06.03.2025", "", "7", ""}},
     2024,
     3,
     Tage({5})},
    {"GeburtstagAmJahrestag",
     {{"17.03.1960", "*", "7", "Oma"},
      {"04.03.2024", "*", "7", "geboren"},
      {"20.03.2025", "*", "7", "spaeter"}},
     2024,
     3,
     Tage({4, 17})},
    {"GeburtstagIm29FebruarGemeinjahr", {{"29.02.2000", "*", "7", "Schalt"}}, 2023, 2, Tage({28})},
    {"GeburtstagIm29FebruarSchaltjahr", {{"29.02.2000", "*", "7", "Schalt"}}, 2024, 2, Tage({29})},
    {"Geburtstag28FebruarBleibt", {{"28.02.2001", "*", "7", ""}}, 2024, 2, Tage({28})},
    {"FalschesDatumUebersprungen",
     {{"31.02.2024", "#", "7", "gibt es nicht"},
      {"", "*", "7", "leer"},
      {"3.2024", "#", "7", "halb"},
      {" 7.3.2024 ", "#", "7", "mit Leerzeichen"}},
     2024,
     3,
     Tage({7})},
    {"LeereTabelle", {}, 2024, 3, Tage({})},
};

INSTANTIATE_TEST_SUITE_P(Alle, Kalendermarken, testing::ValuesIn(Markenfaelle),
                         [](const auto &info) { return std::string(info.param.name); });

// The pass skips exactly the cells the reminder list would stop at.
TEST(KalendermarkenKopf, TextAlsDatumWieTextZuDatum)
{
    for (const char *text :
         {"15.03.2024", " 1.1.2024\t", "2024-03-15", "29.02.2023", "29.02.2024", "31.04.2024", "15.3.24",
          "15.03.20245", "2024-3-15", "", "  ", "x", "00.01.2024", "15.03.10000"}) {
        // The expected value comes from TextZuDatum itself, so a change to either reader that the
        // other does not follow shows up here.
        Tag gelesen = -1;
        const bool ok = TextAlsDatum(text, gelesen);
        try {
            const Tag erwartet = TextZuDatum(text);
            EXPECT_TRUE(ok) << text;
            EXPECT_EQ(gelesen, erwartet) << text;
        } catch (const Konvertierungsfehler &) {
            EXPECT_FALSE(ok) << text;
        }
    }
}

} // namespace
