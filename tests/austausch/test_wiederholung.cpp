// Recurring and zoned events from the import: the day each falls on here,
// by libical's expansion, and the summary that says which came in at their
// next date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "austausch/austausch.h"
#include "gemeinsam/kalenderfaelle.h"

namespace {

using rimbel::Zeile;
using rimbel::test::Kalenderfall;

class Wiederholung : public testing::TestWithParam<Kalenderfall> {
  protected:
    rimbel::test::BerlinerZeit zeit_;
};

TEST_P(Wiederholung, ImportNimmtDenTagHier)
{
    const Kalenderfall &f = GetParam();
    const rimbel::Importergebnis e = rimbel::ImportAusText(f.ics, "fall.ics", rimbel::test::KalenderHeute);
    EXPECT_EQ(rimbel::Texte(e.zeilen), (std::vector<Zeile>{{f.datum, "#", "7", f.text}}));
    EXPECT_EQ(e.naechstesDatum, std::vector<bool>{f.wiederkehrend});
}

INSTANTIATE_TEST_SUITE_P(Telefone, Wiederholung, testing::ValuesIn(rimbel::test::Kalenderfaelle()),
                         [](const testing::TestParamInfo<Kalenderfall> &i) {
                             return std::string(i.param.name);
                         });

} // namespace
