#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "data/fehler.h"
#include "data/tabelle.h"
#include "data/termin.h"

using namespace rimbel;

namespace {

struct Lesefall {
    const char *name;
    Zeile zeile;
    Tag datum;
    bool geburtstag;
    int frist;
};

void PrintTo(const Lesefall &f, std::ostream *aus)
{
    *aus << f.name;
}

class TerminLesenTest : public ::testing::TestWithParam<Lesefall> {};

// The stored spelling of a date and a lead does not matter, only what it
// means; only "*" is a birthday. The entry keeps the texts as stored.
TEST_P(TerminLesenTest, LiestWasDieZeileMeint)
{
    const Lesefall &f = GetParam();
    const Termineintrag e(f.zeile);
    const Termin t = e.termin();
    EXPECT_EQ(t.datum, f.datum);
    EXPECT_EQ(t.geburtstag, f.geburtstag);
    EXPECT_EQ(t.frist, f.frist);
    EXPECT_EQ(t.information, f.zeile[Spalte::Information]);
    EXPECT_EQ(e.texte(), f.zeile);
}

INSTANTIATE_TEST_SUITE_P(
    Termin, TerminLesenTest,
    ::testing::Values(
        Lesefall{"Termin", {"24.12.2026", "#", "7", "Feier"}, TagAusDatum(2026, 12, 24), false, 7},
        Lesefall{"Geburtstag", {"1.2.1970", "*", " +3 ", "Anna"}, TagAusDatum(1970, 2, 1), true, 3},
        Lesefall{"IsoUndNegativ", {"2027-01-05", "#", "-2", ""}, TagAusDatum(2027, 1, 5), false, -2},
        Lesefall{"SerienKennung", {"05.01.2027", "w", "0", "Sport"}, TagAusDatum(2027, 1, 5), false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// An entry that does not read is still an entry, kept as it was stored; a
// rule that needs its value meets the error naming the text, the date first,
// as the load names it.
TEST(Termin, UnlesbarBleibtEintragUndNenntDasDatumZuerst)
{
    const Zeile beides{"31.02.2026", "#", "sieben", "x"};
    const Termineintrag falsch(beides);
    EXPECT_EQ(falsch.texte(), beides);
    EXPECT_FALSE(falsch.datumLesbar());
    EXPECT_FALSE(falsch.fristLesbar());
    try {
        falsch.termin();
        FAIL() << "kein Fehler";
    } catch (const Konvertierungsfehler &e) {
        EXPECT_STREQ(e.what(), "'31.02.2026' ist kein gültiges Datum.");
    }
    const Termineintrag frist(Zeile{"28.02.2026", "#", "sieben", "x"});
    EXPECT_TRUE(frist.datumLesbar());
    EXPECT_EQ(frist.datum(), TagAusDatum(2026, 2, 28));
    try {
        frist.termin();
        FAIL() << "kein Fehler";
    } catch (const Konvertierungsfehler &e) {
        EXPECT_STREQ(e.what(), "'sieben' ist keine gültige ganze Zahl.");
    }
}

// Entries are the same when their stored texts are, whatever they mean.
TEST(Termin, GleichNachDenGespeichertenTexten)
{
    EXPECT_EQ(Termineintrag(Zeile{"01.02.2026", "#", "7", "a"}),
              Termineintrag(Zeile{"01.02.2026", "#", "7", "a"}));
    EXPECT_NE(Termineintrag(Zeile{"1.2.2026", "#", "7", "a"}),
              Termineintrag(Zeile{"01.02.2026", "#", "7", "a"}));
}

// Rows count from 0; a row outside the table is an error, not a blank.
TEST(Tabelle, ZeilenAbNullUndGeprueft)
{
    const Termintabelle t({Termineintrag(Zeile{"01.02.2026", "#", "7", "a"})});
    EXPECT_EQ(t.anzahl(), 1);
    EXPECT_EQ(t[0].information(), "a");
    EXPECT_THROW(t[1], std::out_of_range);
    EXPECT_THROW(t[-1], std::out_of_range);
    EXPECT_THROW(Erinnerungsliste()[0], std::out_of_range);
}

} // namespace
