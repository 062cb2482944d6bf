// Merging an import into the table: what counts as already there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "austausch/austausch.h"
#include "gemeinsam/tabellen.h"

namespace {

using rimbel::Zeile;

// The columns are date, kind, days of notice and text. The last row has a date that cannot be
// read; it shows that such a row in the table neither matches an import nor stops the check.
const std::vector<Zeile> Vorhanden = {
    {"1.2.2003", "*", "7", "Anna"},     // same date as 01.02.2003
    {"05.06.2024", "w", "3", "Serie"},  // a series row is an appointment
    {"kein Datum", "#", "7", "Kaputt"}, // never equal to anything
};

struct Fall {
    const char *name;
    Zeile importiert;
    bool neu;
};

// GoogleTest finds this by the namespace of Fall, so it must stay beside the type; without it a
// failing case would be printed as raw bytes.
void PrintTo(const Fall &f, std::ostream *os)
{
    *os << f.name;
}

class Dubletten : public testing::TestWithParam<Fall> {};

// With a single imported row the two results complement each other: the row is either in neu or
// counted as already there.
TEST_P(Dubletten, ErkenntVorhandenes)
{
    rimbel::Importergebnis import;
    import.zeilen = testhilfe::Eintraege({GetParam().importiert});
    const rimbel::Dublettenpruefung a = rimbel::DublettenPruefen(testhilfe::Eintraege(Vorhanden), import);
    EXPECT_EQ(a.neu.size(), GetParam().neu ? 1u : 0u);
    EXPECT_EQ(a.schonVorhanden, GetParam().neu ? 0 : 1);
}

// Date, kind and text decide, and the days of notice do not: "1" against "7" is still the same
// entry. "w" in the table equals "#" in the import, but "*" equals neither. The text is compared
// with its case.
INSTANTIATE_TEST_SUITE_P(
    Faelle, Dubletten,
    testing::Values(Fall{"DatumAlsDatumVerglichen", {"01.02.2003", "*", "7", "Anna"}, false},
                    Fall{"FristZaehltNicht", {"01.02.2003", "*", "1", "Anna"}, false},
                    Fall{"SerieGleichTermin", {"05.06.2024", "#", "7", "Serie"}, false},
                    Fall{"GeburtstagNichtGleichTermin", {"01.02.2003", "#", "7", "Anna"}, true},
                    Fall{"AnderesJahr", {"01.02.2004", "*", "7", "Anna"}, true},
                    Fall{"GrossKleinZaehlt", {"01.02.2003", "*", "7", "anna"}, true},
                    Fall{"UnlesbaresDatumStoertNicht", {"01.01.2000", "#", "7", "Kaputt"}, true}));

// Of the four rows, the first B and C are new, Anna is in the table, and the second B repeats a
// row of the import itself. Both of the latter go into schonVorhanden, which gives 2 new and 2
// present. New rows keep the order of their first appearance, and the count of contacts without a
// birthday is carried over unchanged.
TEST(DublettenImport, DoppelteImImportNurEinmal)
{
    rimbel::Importergebnis import;
    import.format = rimbel::Austauschformat::VCard;
    import.ohneGeburtstag = 2;
    import.zeilen = testhilfe::Eintraege({{"02.02.2002", "*", "7", "B"},
                                          {"01.02.2003", "*", "7", "Anna"},
                                          {"02.02.2002", "*", "7", "B"},
                                          { "03.03.2003",
                                            "*",
                                            "7",
                                            "C" }});
    const rimbel::Dublettenpruefung a = rimbel::DublettenPruefen(testhilfe::Eintraege(Vorhanden), import);
    const std::vector<Zeile> erwartet = {{"02.02.2002", "*", "7", "B"}, {"03.03.2003", "*", "7", "C"}};
    EXPECT_EQ(rimbel::Texte(a.neu), erwartet);
    EXPECT_EQ(a.schonVorhanden, 2);
    EXPECT_EQ(a.ohneGeburtstag, 2);
    EXPECT_EQ(rimbel::DublettenText(a),
              "2 Einträge hinzugefügt, 2 waren schon vorhanden, 2 Kontakte ohne Geburtstag.");
}

// wiederkehrend comes last, after the text, so that its default lets rows without recurring events
// leave it out.
struct Textfall {
    rimbel::Austauschformat format;
    int neu, vorhanden, ohneGeburtstag, ohneDatum;
    std::string text;
    int wiederkehrend = 0;
};

class Meldetext : public testing::TestWithParam<Textfall> {};

TEST_P(Meldetext, EinzahlUndMehrzahl)
{
    const Textfall &f = GetParam();
    rimbel::Dublettenpruefung a;
    a.format = f.format;
    // The wording needs just the number of new entries, so default-made ones are enough.
    a.neu.resize(static_cast<std::size_t>(f.neu));
    a.schonVorhanden = f.vorhanden;
    a.ohneGeburtstag = f.ohneGeburtstag;
    a.ohneDatum = f.ohneDatum;
    a.wiederkehrend = f.wiederkehrend;
    EXPECT_EQ(rimbel::DublettenText(a), f.text);
}

// Each count picks its own singular or plural, so "1 Eintrag" can stand beside "0 waren". For a
// vCard the contacts are named even at zero. In a calendar, recurring events come before those
// without a date, and each part disappears at zero.
INSTANTIATE_TEST_SUITE_P(
    Texte, Meldetext,
    testing::Values(
        Textfall{rimbel::Austauschformat::VCard, 1, 1, 1, 0,
                 "1 Eintrag hinzugefügt, 1 war schon vorhanden, 1 Kontakt ohne Geburtstag."},
        Textfall{rimbel::Austauschformat::VCard, 0, 0, 0, 0,
                 "0 Einträge hinzugefügt, 0 waren schon vorhanden, 0 Kontakte ohne Geburtstag."},
        // Calendars have no contacts; events without a date are named only when there are some.
        Textfall{rimbel::Austauschformat::ICalendar, 5, 0, 0, 0,
                 "5 Einträge hinzugefügt, 0 waren schon vorhanden."},
        Textfall{rimbel::Austauschformat::ICalendar, 5, 0, 0, 1,
                 "5 Einträge hinzugefügt, 0 waren schon vorhanden, 1 Termin ohne Datum übersprungen."},
        Textfall{rimbel::Austauschformat::ICalendar, 7, 0, 0, 1,
                 "7 Einträge hinzugefügt, 0 waren schon vorhanden, 2 wiederkehrende Termine mit ihrem "
                 "nächsten Datum übernommen, 1 Termin ohne Datum übersprungen.",
                 2},
        Textfall{rimbel::Austauschformat::ICalendar, 1, 0, 0, 0,
                 "1 Eintrag hinzugefügt, 0 waren schon vorhanden, 1 wiederkehrender Termin mit seinem "
                 "nächsten Datum übernommen.",
                 1}));

} // namespace
