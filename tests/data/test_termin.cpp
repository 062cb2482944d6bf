#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "data/fehler.h"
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
// means; only "*" is a birthday.
TEST_P(TerminLesenTest, LiestWasDieZeileMeint)
{
    const Lesefall &f = GetParam();
    const Termin t = TerminLesen(f.zeile);
    EXPECT_EQ(t.datum, f.datum);
    EXPECT_EQ(t.geburtstag, f.geburtstag);
    EXPECT_EQ(t.frist, f.frist);
    EXPECT_EQ(t.information, f.zeile[Spalte::Information]);
}

INSTANTIATE_TEST_SUITE_P(
    Termin, TerminLesenTest,
    ::testing::Values(
        Lesefall{"Termin", {"24.12.2026", "#", "7", "Feier"}, TagAusDatum(2026, 12, 24), false, 7},
        Lesefall{"Geburtstag", {"1.2.1970", "*", " +3 ", "Anna"}, TagAusDatum(1970, 2, 1), true, 3},
        Lesefall{"IsoUndNegativ", {"2027-01-05", "#", "-2", ""}, TagAusDatum(2027, 1, 5), false, -2},
        Lesefall{"SerienKennung", {"05.01.2027", "w", "0", "Sport"}, TagAusDatum(2027, 1, 5), false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A row wrong in both fields is named by its date, as the load names it.
TEST(Termin, DasDatumZuerst)
{
    try {
        TerminLesen({"31.02.2026", "#", "sieben", "x"});
        FAIL() << "kein Fehler";
    } catch (const Konvertierungsfehler &e) {
        EXPECT_STREQ(e.what(), "'31.02.2026' ist kein gültiges Datum.");
    }
    try {
        TerminLesen({"28.02.2026", "#", "sieben", "x"});
        FAIL() << "kein Fehler";
    } catch (const Konvertierungsfehler &e) {
        EXPECT_STREQ(e.what(), "'sieben' ist keine gültige ganze Zahl.");
    }
}

} // namespace
