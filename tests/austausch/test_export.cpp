// Calendar export: what goes out comes back the same, and UIDs identify
// entries from one export to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "austausch/austausch.h"
#include "data/fehler.h"
#include "gemeinsam/tabellen.h"

namespace {

using rimbel::Zeile;

// Only a recurring event's date depends on it.
const rimbel::Tag Heute = rimbel::TagAusDatum(2026, 12, 15);

constexpr std::time_t Jetzt = 1765800000; // 15.12.2025, DTSTAMP only

const std::vector<Zeile> Tabelle = {
    {"04.05.1970", "*", "7", "Jörg Müller"},
    {"23.11.1900", "*", "3", "Tante ohne Jahr"},
    {"29.02.1992", "*", "7", "Zoë am Schalttag"},
    {"29.02.1904", "*", "7", "Schalttag ohne Jahr"},
    {"01.03.2024", "#", "0", "Zahnarzt, Kontrolle"},
    {"24.12.2024", "#", "14",
     "Heiligabend: Geschenke \\ Baum \"groß\" – ein Titel, der so lang ist, dass die "
     "Zeile gefaltet werden muss, auch mitten in Umlauten äöüß"},
    {"07.01.2025", "w", "7", "Wöchentlich aus der Serie"},
    {"07.01.2025", "w", "7", "Wöchentlich aus der Serie"},
    {"31.12.3000", "#", "100", ""},
    {"01.01.0001", "#", "-3", "ohne Erinnerung"},
};

// Returns the UIDs in the order of the file, which the tests use as the row number. Requiring a
// line end before "UID:" keeps the same letters inside a title from counting.
std::vector<std::string> Uids(const std::string &ics)
{
    std::vector<std::string> uids;
    const std::regex muster("\r\nUID:([^\r]*)\r\n");
    for (auto it = std::sregex_iterator(ics.begin(), ics.end(), muster); it != std::sregex_iterator(); ++it)
        uids.push_back((*it)[1]);
    return uids;
}

// Birthdays go out as yearly events and must return with their original year, not with the next
// date after Heute as other recurring events do.
TEST(Export, RundreiseGibtDieselbenEintraege)
{
    const std::string ics = rimbel::KalenderExportieren(testhilfe::Eintraege(Tabelle), Jetzt);
    const rimbel::Importergebnis zurueck = rimbel::ImportAusText(ics, "export.ics", Heute);
    EXPECT_EQ(zurueck.format, rimbel::Austauschformat::ICalendar);
    EXPECT_EQ(rimbel::Texte(zurueck.zeilen), Tabelle);
    EXPECT_EQ(zurueck.ohneDatum, 0);
}

// BYMONTHDAY=-1 means the last day of February, so the birthday falls on the 28th in years without
// a 29th. The 7 days of notice become -P7D, and Jetzt appears as the DTSTAMP. Each piece is
// searched for on its own; their order is not checked.
TEST(Export, SchreibtDieRegelnDesFormats)
{
    const std::string ics = rimbel::KalenderExportieren(
        testhilfe::Eintraege(std::vector<Zeile>{{"29.02.1992", "*", "7", "Zoë"}}), Jetzt);
    for (const char *zeile :
         {"BEGIN:VCALENDAR\r\n", "VERSION:2.0\r\n", "PRODID:", "DTSTART;VALUE=DATE:19920229\r\n",
          "RRULE:FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2\r\n", "CATEGORIES:Geburtstag\r\n", "TRIGGER:-P7D\r\n",
          "ACTION:DISPLAY\r\n", "DTSTAMP:20251215T120000Z\r\n"})
        EXPECT_NE(ics.find(zeile), std::string::npos) << zeile;
}

TEST(Export, UidsSindEindeutigUndBleiben)
{
    const std::vector<std::string> erste =
        Uids(rimbel::KalenderExportieren(testhilfe::Eintraege(Tabelle), Jetzt));
    // Stops the test on a mismatch, since erste is indexed by row number further down.
    ASSERT_EQ(erste.size(), Tabelle.size());
    EXPECT_EQ(std::set<std::string>(erste.begin(), erste.end()).size(), erste.size());
    for (const std::string &uid : erste)
        EXPECT_TRUE(uid.ends_with("@rimbel.invalid")) << uid;

    // Later: another day, rows moved, one changed, one new, the same date
    // written without leading zeros.
    std::vector<Zeile> spaeter(Tabelle.rbegin(), Tabelle.rend());
    // The list is reversed, so index 0 is the last row of Tabelle, whose notice changes from -3 to
    // 8.
    spaeter[0][rimbel::Spalte::Frist] = "8";
    spaeter.push_back({"01.01.2030", "#", "7", "neu"});
    // This row now stands at index 9 of 11. Its date and notice are spelled differently but mean
    // the same, so its UID has to stay.
    std::ranges::replace(spaeter, Zeile{"04.05.1970", "*", "7", "Jörg Müller"},
                         Zeile{"4.5.1970", "*", "07", "Jörg Müller"});
    // One day later, which shows that the time of export does not enter the UID.
    const std::vector<std::string> zweite =
        Uids(rimbel::KalenderExportieren(testhilfe::Eintraege(spaeter), Jetzt + 86400));

    // Keyed by the row's text, so the two equal rows share one key that holds both UIDs.
    std::map<Zeile, std::vector<std::string>> vorher;
    for (std::size_t i = 0; i < Tabelle.size(); ++i)
        vorher[Tabelle[i]].push_back(erste[i]);
    // Unchanged rows keep their UIDs (the two identical ones as a pair).
    for (std::size_t i = 1; i < Tabelle.size(); ++i) {
        // Undoes the reversal: with ten rows, i = 1 is Tabelle[8] and i = 9 is Tabelle[0]. The
        // lookup uses the old spelling, which is why the respelled row is found as well.
        const Zeile &z = Tabelle[Tabelle.size() - 1 - i];
        const auto &uids = vorher[z];
        EXPECT_NE(std::ranges::find(uids, zweite[i]), uids.end()) << z[3];
    }
    // The changed row and the new one get UIDs not seen before.
    for (const std::size_t i : {std::size_t{0}, zweite.size() - 1})
        EXPECT_EQ(std::ranges::find(erste, zweite[i]), erste.end());
}

struct Exportfehler {
    const char *fall;
    Zeile zeile;
    std::string meldung;
};

void PrintTo(const Exportfehler &f, std::ostream *os)
{
    *os << f.fall;
}

class NichtExportierbar : public testing::TestWithParam<Exportfehler> {};

// The good row comes first, so the message must say "Eintrag 2": entries are counted from 1, and
// an error in a later row still prevents the whole export.
TEST_P(NichtExportierbar, NenntDenEintrag)
{
    const std::vector<Zeile> tabelle = {{"01.01.2024", "#", "7", "gut"}, GetParam().zeile};
    try {
        rimbel::KalenderExportieren(testhilfe::Eintraege(tabelle), Jetzt);
        // Reached only if nothing was thrown. FAIL returns from the test and does not end up in
        // the handler below; an exception of another type is reported by GoogleTest as a failure.
        FAIL() << "kein Fehler";
    } catch (const rimbel::Konvertierungsfehler &f) {
        EXPECT_EQ(std::string(f.what()), GetParam().meldung);
    }
}

// The cases cover a day that does not exist, a notice that is no number, and a valid date one day
// past the last one that Tabelle exports successfully.
INSTANTIATE_TEST_SUITE_P(
    Zellen, NichtExportierbar,
    testing::Values(
        Exportfehler{"Datum",
                     {"31.02.2003", "#", "7", "Termin"},
                     "Eintrag 2 ('Termin'): '31.02.2003' ist kein gültiges Datum. Es wurde nichts "
                     "exportiert."},
        Exportfehler{"Frist",
                     {"01.02.2003", "*", "sieben", "Anna"},
                     "Eintrag 2 ('Anna'): 'sieben' ist keine gültige ganze Zahl. Es wurde nichts "
                     "exportiert."},
        Exportfehler{"NachDemJahr3000",
                     {"01.01.3001", "#", "7", "Tippfehler"},
                     "Eintrag 2 ('Tippfehler'): Das Datum '01.01.3001' liegt nach dem Jahr 3000 und "
                     "lässt sich nicht als Kalendertermin schreiben. Es wurde nichts exportiert."}));

} // namespace
