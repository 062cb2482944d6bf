/*
 * Checks how a series of appointments is expanded into single table rows. A Serie is filled in,
 * SeriePruefen judges its count and its last date, SerienZeilen produces the rows, and
 * ZeilenAnhaengen puts rows at the end of an existing table. Most cases are about calendar edges:
 * month ends, leap days, turns of the year and the last four-digit year. The rest fix the texts
 * written into the rows and the limits on the count.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "data/datumstext.h"
#include "data/tabelle.h"
#include "gemeinsam/tabellen.h"
#include "reminders/serie.h"

using namespace rimbel;

namespace {

struct Datumsfall {
    const char *name;
    Serienart art;
    Kalenderdatum beginn;
    // Days between two rows of a cyclic series; the weekly and monthly cases mostly leave it at 0.
    int intervall;
    int anzahl;
    std::vector<std::string> erwartet; // empty: only the last date is checked
    std::string letzter;
};

std::ostream &operator<<(std::ostream &out, const Datumsfall &fall)
{
    return out << fall.name;
}

class Seriendaten : public testing::TestWithParam<Datumsfall> {};

TEST_P(Seriendaten, DatenDerZeilen)
{
    const Datumsfall &fall = GetParam();
    Serie serie;
    serie.art = fall.art;
    serie.beginn = TagAusDatum(fall.beginn.jahr, fall.beginn.monat, fall.beginn.tag);
    serie.intervall = fall.intervall;
    serie.anzahl = fall.anzahl;
    serie.frist = "7";
    serie.information = "Probe";
    // Stops the case here if the series is refused, since SerienZeilen throws for a series with
    // too many rows.
    ASSERT_EQ(SeriePruefen(serie), Serienfehler::Keiner);

    const std::vector<Zeile> zeilen = SerienZeilen(serie);
    // The exact count has to hold before daten.back() is read below, which would be undefined on
    // an empty vector.
    ASSERT_EQ(zeilen.size(), static_cast<std::size_t>(fall.anzahl));
    std::vector<std::string> daten;
    for (const Zeile &z : zeilen)
        daten.push_back(z[Spalte::Datum]);
    if (!fall.erwartet.empty()) {
        EXPECT_EQ(daten, fall.erwartet);
    }
    EXPECT_EQ(daten.back(), fall.letzter);
}

// Monthly dates are counted from the start, not from the row before: 31 January 2024 gives 29
// February and then 31 March again, where stepping on from February would give 29 March. A day the
// month lacks becomes its last day, and 2100 is no leap year, so 29 January 2100 is followed by 28
// February. The longest case runs from January 2000 to April 2833, 833 years and 3 months or 9999
// steps, which fits a MaxZyklen of 10000.
INSTANTIATE_TEST_SUITE_P(
    Faelle, Seriendaten,
    testing::Values(
        Datumsfall{"MonatlichUeberJahreswechsel",
                   Serienart::Monatlich,
                   {2003, 11, 15},
                   0,
                   3,
                   {"15.11.2003", "15.12.2003", "15.01.2004"},
                   "15.01.2004"},
        Datumsfall{"MonatlichVierzehnMal", Serienart::Monatlich, {2003, 12, 10}, 0, 14, {}, "10.01.2005"},
        Datumsfall{
            "MonatlichZweiJahreswechsel", Serienart::Monatlich, {2003, 12, 10}, 0, 26, {}, "10.01.2006"},
        Datumsfall{"Woechentlich",
                   Serienart::Woechentlich,
                   {2003, 12, 24},
                   0,
                   3,
                   {"24.12.2003", "31.12.2003", "07.01.2004"},
                   "07.01.2004"},
        Datumsfall{"WoechentlichUeberSchalttag",
                   Serienart::Woechentlich,
                   {2024, 2, 22},
                   0,
                   2,
                   {"22.02.2024", "29.02.2024"},
                   "29.02.2024"},
        Datumsfall{"JedenTag",
                   Serienart::Zyklisch,
                   {2003, 12, 30},
                   1,
                   3,
                   {"30.12.2003", "31.12.2003", "01.01.2004"},
                   "01.01.2004"},
        Datumsfall{"AlleVierzehnTage",
                   Serienart::Zyklisch,
                   {2023, 2, 20},
                   14,
                   2,
                   {"20.02.2023", "06.03.2023"},
                   "06.03.2023"},
        // The interval is read for cyclic series only.
        Datumsfall{"MonatlichIgnoriertIntervall",
                   Serienart::Monatlich,
                   {2003, 1, 5},
                   1,
                   2,
                   {"05.01.2003", "05.02.2003"},
                   "05.02.2003"},
        Datumsfall{"MonatsendeSchaltjahr",
                   Serienart::Monatlich,
                   {2024, 1, 31},
                   0,
                   4,
                   {"31.01.2024", "29.02.2024", "31.03.2024", "30.04.2024"},
                   "30.04.2024"},
        Datumsfall{"MonatsendeGemeinjahr",
                   Serienart::Monatlich,
                   {2023, 1, 31},
                   0,
                   3,
                   {"31.01.2023", "28.02.2023", "31.03.2023"},
                   "31.03.2023"},
        Datumsfall{"DreissigsterImFebruar",
                   Serienart::Monatlich,
                   {2023, 12, 30},
                   0,
                   4,
                   {"30.12.2023", "30.01.2024", "29.02.2024", "30.03.2024"},
                   "30.03.2024"},
        Datumsfall{"NeunundzwanzigsterImGemeinjahr",
                   Serienart::Monatlich,
                   {2025, 1, 29},
                   0,
                   3,
                   {"29.01.2025", "28.02.2025", "29.03.2025"},
                   "29.03.2025"},
        Datumsfall{"Schalttag100Jahre",
                   Serienart::Monatlich,
                   {2100, 1, 29},
                   0,
                   2,
                   {"29.01.2100", "28.02.2100"},
                   "28.02.2100"},
        Datumsfall{"EinzigeZeile", Serienart::Woechentlich, {2003, 5, 1}, 0, 1, {"01.05.2003"}, "01.05.2003"},
        Datumsfall{"HoechsteAnzahl", Serienart::Monatlich, {2000, 1, 31}, 0, MaxZyklen, {}, "30.04.2833"}),
    [](const testing::TestParamInfo<Datumsfall> &info) { return std::string(info.param.name); });

TEST(Serie, ZeilenTragenKennungFristUndInformation)
{
    const struct {
        Serienart art;
        const char *kennung;
    } arten[] = {{Serienart::Woechentlich, "w"}, {Serienart::Monatlich, "m"}, {Serienart::Zyklisch, "z"}};
    for (const auto &fall : arten) {
        Serie serie;
        serie.art = fall.art;
        serie.beginn = TagAusDatum(2003, 11, 15);
        // Set for all three kinds, though only the cyclic one uses it.
        serie.intervall = 3;
        serie.anzahl = 2;
        // The leading blank is deliberate input: it must reach the row untrimmed.
        serie.frist = " 12";
        serie.information = "Zahnarzt; Dr. Kern;";
        for (const Zeile &zeile : SerienZeilen(serie)) {
            EXPECT_EQ(zeile[Spalte::Art], fall.kennung);
            EXPECT_EQ(zeile[Spalte::Frist], " 12") << "the lead time goes in as typed";
            // Each semicolon becomes a comma, the final one too, and the mark is then added after
            // a blank.
            EXPECT_EQ(zeile[Spalte::Information], "Zahnarzt, Dr. Kern, [zykl.]");
        }
    }
}

TEST(Serie, LeereInformationBekommtNurDieMarke)
{
    // The blank before the mark is there even when the information is empty. Replacing semicolons
    // leaves the multi-byte umlauts around them intact.
    EXPECT_EQ(Serieninformation(""), " [zykl.]");
    EXPECT_EQ(Serieninformation(";;"), ",, [zykl.]");
    EXPECT_EQ(Serieninformation("Übung ä;ö"), "Übung ä,ö [zykl.]");
}

TEST(Serie, AnzahlNullOderWenigerMachtKeineZeilen)
{
    // A count without rows is no error, so Keiner does not promise that any row will come. INT_MIN
    // matters because subtracting one from it, as a step count would, overflows an int.
    for (int anzahl : {0, -1, INT_MIN}) {
        Serie serie;
        serie.beginn = TagAusDatum(2003, 1, 1);
        serie.anzahl = anzahl;
        EXPECT_EQ(SeriePruefen(serie), Serienfehler::Keiner) << anzahl;
        EXPECT_TRUE(SerienZeilen(serie).empty()) << anzahl;
    }
}

TEST(Serie, ZuVieleZyklenWerdenAbgelehnt)
{
    Serie serie;
    serie.beginn = TagAusDatum(2003, 1, 1);
    serie.anzahl = MaxZyklen + 1;
    EXPECT_EQ(SeriePruefen(serie), Serienfehler::ZuViele);
    // SerienZeilen enforces the limit itself, so a caller that skips SeriePruefen gets an
    // exception instead of a huge table.
    EXPECT_THROW(SerienZeilen(serie), std::invalid_argument);
    serie.anzahl = INT_MAX;
    EXPECT_EQ(SeriePruefen(serie), Serienfehler::ZuViele);
}

// The date text has four digits for the year; a series must not run past it,
// nor overflow while counting days.
TEST(Serie, DatenAusserhalbDesKalendersWerdenAbgelehnt)
{
    // A single row in December 9999 is fine, but a second monthly one would fall in the year
    // 10000. Weekly, 24 December plus 7 days is just the 31st, while the 25th runs over. INT_MIN
    // days times MaxZyklen - 1 steps is far beyond 32 bits, so the check has to count in a wider
    // type or stop early. An interval of -3 gives the 10th, 7th and 4th of January.
    const struct {
        Serienart art;
        Kalenderdatum beginn;
        int intervall;
        int anzahl;
        Serienfehler erwartet;
    } faelle[] = {
        {Serienart::Monatlich, {9999, 12, 1}, 0, 1, Serienfehler::Keiner},
        {Serienart::Monatlich, {9999, 12, 1}, 0, 2, Serienfehler::AusserhalbKalender},
        {Serienart::Woechentlich, {9999, 12, 24}, 0, 2, Serienfehler::Keiner},
        {Serienart::Woechentlich, {9999, 12, 25}, 0, 2, Serienfehler::AusserhalbKalender},
        {Serienart::Zyklisch, {2003, 1, 1}, INT_MAX, 2, Serienfehler::AusserhalbKalender},
        {Serienart::Zyklisch, {2003, 1, 1}, INT_MIN, MaxZyklen, Serienfehler::AusserhalbKalender},
        // Backwards and standing still are odd but harmless.
        {Serienart::Zyklisch, {2003, 1, 10}, -3, 3, Serienfehler::Keiner},
        {Serienart::Zyklisch, {2003, 1, 10}, 0, 3, Serienfehler::Keiner},
    };
    for (const auto &fall : faelle) {
        Serie serie;
        serie.art = fall.art;
        serie.beginn = TagAusDatum(fall.beginn.jahr, fall.beginn.monat, fall.beginn.tag);
        serie.intervall = fall.intervall;
        serie.anzahl = fall.anzahl;
        EXPECT_EQ(SeriePruefen(serie), fall.erwartet)
            << fall.beginn.tag << "." << fall.beginn.monat << "." << fall.beginn.jahr << " x" << fall.anzahl;
    }
}

TEST(Serie, RueckwaertsZaehlendeZyklen)
{
    Serie serie;
    serie.art = Serienart::Zyklisch;
    serie.beginn = TagAusDatum(2004, 1, 1);
    serie.intervall = -1;
    serie.anzahl = 2;
    const auto zeilen = SerienZeilen(serie);
    ASSERT_EQ(zeilen.size(), 2u);
    // One day back from 1 January 2004 also crosses the turn of the year.
    EXPECT_EQ(zeilen[1][Spalte::Datum], "31.12.2003");
}

TEST(Serie, AnhaengenHaengtAnUndLaesstDenRest)
{
    Termintabelle termine = testhilfe::Termine({{"01.01.2003", "#", "7", "alt"}});

    // "a" and "b" are no dates, which shows that rows are appended as plain text without being
    // parsed. The existing row keeps its place and the new ones follow in their own order.
    ZeilenAnhaengen(termine, {{"a", "m", "1", "x"}, {"b", "m", "1", "y"}});
    ASSERT_EQ(termine.anzahl(), 3);
    EXPECT_EQ(termine[0].texte()[Spalte::Information], "alt");
    EXPECT_EQ(termine[1].texte()[Spalte::Datum], "a");
    EXPECT_EQ(termine[2].texte()[Spalte::Datum], "b");

    // An empty list of rows, as a count of zero produces, must leave the table as it is.
    ZeilenAnhaengen(termine, {});
    EXPECT_EQ(termine.anzahl(), 3);
}

} // namespace
