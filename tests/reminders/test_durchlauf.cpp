// The terminal list reads the file in one pass and never holds the table.
// It must agree with the window's start-up (GridLaden, ListeZeigen,
// StartlisteZeigen) in every line, in the status and in the error it reports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "gemeinsam/ordner.h"
#include "gemeinsam/tabellen.h"
#include "reminders/erinnerung.h"

using namespace rimbel;
namespace fs = std::filesystem;

namespace {

// Holds the result of either route in a form that can be compared. Both routes assign status and
// list after the calls that may throw, so after an error these two stay empty and the comparison
// rests on the message.
struct Ausgang {
    std::vector<Zeile> liste; // only when no error
    std::string status;
    std::string fehler;
};

bool operator==(const Ausgang &a, const Ausgang &b)
{
    return a.liste == b.liste && a.status == b.status && a.fehler == b.fehler;
}

// Prints the first two columns of each list row, enough to tell where two results part.
void PrintTo(const Ausgang &a, std::ostream *os)
{
    *os << "fehler='" << a.fehler << "' status='" << a.status << "' zeilen:";
    for (const Zeile &z : a.liste)
        *os << " [" << z[0] << "|" << z[1] << "]";
}

using testhilfe::Termine;
using testhilfe::Texte;

// The window's way: the whole table, then both lists.
Ausgang MitTabelle(const std::vector<Zeile> &eintraege, int tage, Tag heute)
{
    Termintabelle termine = Termine(eintraege);
    Erinnerungsliste liste;
    Ausgang a;
    try {
        // The order decides which error is reported: if this call throws, the start-up list is
        // never tried. The status of the second call is the one kept.
        ListeZeigen(termine, liste, tage, false, 0, heute);
        a.status = StartlisteZeigen(termine, liste, 0, heute).status;
        a.liste = Texte(liste);
    } catch (const Konvertierungsfehler &e) {
        a.fehler = e.what();
    }
    return a;
}

Ausgang ImDurchlauf(const std::vector<Zeile> &eintraege, int tage, Tag heute)
{
    StartlisteImDurchlauf d(heute);
    // The loop stands outside the try block, so an exception from eintrag would fail the test.
    // Errors in a row have to wait for abschliessen, since a later row can still hold the one that
    // takes precedence.
    for (const Zeile &z : eintraege)
        d.eintrag(z, Terminlesung(z));
    Erinnerungsliste liste;
    Ausgang a;
    try {
        a.status = d.abschliessen(liste, tage, 0).status;
        a.liste = Texte(liste);
    } catch (const Konvertierungsfehler &e) {
        a.fehler = e.what();
    }
    return a;
}

// Entries around today, so that both lists and both boundaries are met, with
// now and then a bad date or lead and a 29 February birthday.
std::vector<Zeile> Zufallstabelle(std::mt19937 &zufall, Tag heute, int anzahl, bool fehlerErlaubt)
{
    // Both bounds are inclusive. The draws share the caller's generator, so adding, dropping or
    // reordering one changes the rest of this table and the tables after it.
    auto w = [&](int von, int bis) { return std::uniform_int_distribution<int>(von, bis)(zufall); };
    std::vector<Zeile> t;
    for (int i = 0; i < anzahl; ++i) {
        Zeile z;
        const Tag tag = heute + w(-50, 50);
        const Kalenderdatum d = DatumAusTag(tag);
        if (w(0, 2) == 0) {
            // The range reaches back beyond 100 years and forward past the days tested, so very
            // high ages and birth years still to come both occur.
            const int jahr = w(1899, 2030);
            // Capping the day at 28 keeps the date valid in whatever year was drawn: 29.02.2028
            // with the year 1950 becomes 28.02.1950 instead of a date that does not exist.
            z[0] = w(0, 30) == 0 ? "29.02.2000" : DatumText(TagAusDatum(jahr, d.monat, std::min(d.tag, 28)));
            z[1] = "*";
        } else {
            z[0] = DatumText(tag);
            z[1] = w(0, 3) == 0 ? "w" : "#";
        }
        z[2] = std::to_string(w(-1, 20));
        z[3] = "Eintrag " + std::to_string(i) + (w(0, 1) ? " mit Überlänge für die Auffüllung" : "");
        // The two faults are drawn independently, about one row in 41 for each, so a table can
        // hold several and a single row can have both.
        if (fehlerErlaubt && w(0, 40) == 0)
            z[0] = "31.02.2026";
        if (fehlerErlaubt && w(0, 40) == 0)
            z[2] = "7 Tage";
        t.push_back(z);
    }
    return t;
}

TEST(StartlisteImDurchlauf, GleichtDerFensterfolgeInZufallstabellen)
{
    std::mt19937 zufall(4711);
    // The days lie around the turn of the year and the end of February, in a common year and in a
    // leap year, where birthdays and leads cross a boundary.
    const Tag tage[] = {TagAusDatum(2026, 12, 15), TagAusDatum(2026, 12, 30), TagAusDatum(2027, 2, 25),
                        TagAusDatum(2028, 2, 28), TagAusDatum(2026, 1, 1)};
    int mitFehler = 0;
    for (int runde = 0; runde < 300; ++runde) {
        const Tag heute = tage[runde % 5];
        const int anzahl = std::uniform_int_distribution<int>(0, 60)(zufall);
        const int einstellung = std::uniform_int_distribution<int>(TageMin, TageMax)(zufall);
        // Odd rounds may contain faults, even rounds may not, so the lists themselves are compared
        // as well as the messages. As 5 and 2 share no factor, each of the five days gets 30
        // rounds of either kind.
        const auto t = Zufallstabelle(zufall, heute, anzahl, runde % 2 == 1);
        const Ausgang erwartet = MitTabelle(t, einstellung, heute);
        mitFehler += !erwartet.fehler.empty();
        ASSERT_EQ(ImDurchlauf(t, einstellung, heute), erwartet) << "Runde " << runde;
    }
    EXPECT_GT(mitFehler, 20); // the error paths were really compared
}

// The expected error is a fragment of the message, namely the offending text, not the full
// wording.
struct Fehlerreihenfolge {
    const char *name;
    std::vector<Zeile> eintraege;
    const char *fehler;
};

class DurchlaufFehlerTest : public ::testing::TestWithParam<Fehlerreihenfolge> {};

// The look-ahead list meets every bad date before the start-up list reads
// any lead: a bad date wins even when a bad lead comes first.
TEST_P(DurchlaufFehlerTest, ErsterFehlerWieImFenster)
{
    const Tag heute = TagAusDatum(2026, 12, 15);
    const Ausgang a = ImDurchlauf(GetParam().eintraege, 7, heute);
    EXPECT_EQ(a.fehler, MitTabelle(GetParam().eintraege, 7, heute).fehler);
    // Agreement alone would also hold if neither route failed, or if both named the wrong entry;
    // the fragment rules that out.
    EXPECT_NE(a.fehler.find(GetParam().fehler), std::string::npos) << a.fehler;
}

// In the first case the lead x1 comes earlier, yet 40.12.2026 is reported. The other two hold two
// faults of the same kind, where the earlier row wins.
INSTANTIATE_TEST_SUITE_P(
    Faelle, DurchlaufFehlerTest,
    ::testing::Values(
        Fehlerreihenfolge{
            "DatumNachFrist", {{"16.12.2026", "#", "x1", "a"}, {"40.12.2026", "#", "7", "b"}}, "40.12.2026"},
        Fehlerreihenfolge{
            "ZweiFristen", {{"16.12.2026", "#", "x1", "a"}, {"16.12.2026", "#", "x2", "b"}}, "x1"},
        Fehlerreihenfolge{"ZweiDaten", {{"1.1.1", "*", "7", "a"}, {"2.2.2", "#", "7", "b"}}, "1.1.1"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the data file read row by row -----------------------------------------

class DateiDurchlauf : public ::testing::Test {
  protected:
    // Must stay declared before verzeichnis_, whose initialiser uses it: members are initialised
    // in order of declaration.
    rimbel::test::Ordner ordner_{"rimbel-durchlauf"};
    fs::path verzeichnis_ = ordner_.pfad();
    std::string Datei() const { return (verzeichnis_ / "save.csv").string(); }
    // Binary mode keeps the line endings exactly as given. The temporary stream closes at the end
    // of the statement, so the content is in the file before a test reads it.
    void Schreiben(const std::string &inhalt) const { std::ofstream(Datei(), std::ios::binary) << inhalt; }
};

TEST_F(DateiDurchlauf, DieselbenZeilenWieGridLaden)
{
    const Tag heute = TagAusDatum(2026, 12, 15);
    // The contents vary line endings (CRLF, LF, lone CR), encoding, blank and short rows, surplus
    // fields and header counts that do not match the rows. The literal is split after \xBF because
    // a hex escape takes in all hex digits that follow, and the 2 would become part of it.
    const std::string dateien[] = {
        "4;Zeilen;9;TageFrist\r\n16.12.2026;#;7;M\xfcller\r\n\r\n ; "
        ";\r\n17.12.1960;*;3;a;b;c\r\n18.12.2026;#\r\n",
        "\xEF\xBB\xBF"
        "2;Zeilen;50;TageFrist\n16.12.2026;#;7;Jürgen\n",
        "1;Zeilen;7;TageFrist\r\n",
        "9;Zeilen;7;TageFrist\r16.12.2026;#;7;nur CR\r17.12.2026;#;7;zwei\r",
    };
    for (const std::string &inhalt : dateien) {
        Schreiben(inhalt);
        Termintabelle t;
        const Ladeergebnis geladen = GridLaden(t, Datei(), heute);
        std::vector<Zeile> zeilen;
        const Ladeergebnis durchlaufen =
            GridDurchlaufen(Datei(), heute, [&](const Zeile &z) { zeilen.push_back(z); });
        EXPECT_EQ(durchlaufen.tage, geladen.tage) << inhalt;
        EXPECT_EQ(durchlaufen.kodierung, geladen.kodierung) << inhalt;
        EXPECT_EQ(zeilen, Texte(t)) << inhalt;
    }
}

TEST_F(DateiDurchlauf, OhneDateiDerErsteTermin)
{
    const Tag heute = TagAusDatum(2026, 12, 15);
    std::vector<Zeile> zeilen;
    const Ladeergebnis l = GridDurchlaufen(Datei(), heute, [&](const Zeile &z) { zeilen.push_back(z); });
    // Without a file the reader still delivers a setting and one row, dated six days after the
    // given day. Reading must not create the file either, as the last check shows.
    EXPECT_EQ(l.tage, 5);
    EXPECT_EQ(zeilen, (std::vector<Zeile>{{"21.12.2026", "#", "7", "erster Termin"}}));
    EXPECT_FALSE(fs::exists(Datei()));
}

TEST_F(DateiDurchlauf, KopfzeilenfehlerVorJederZeile)
{
    // The x stands where the other files have a number. The row below it is well formed, so a
    // count of 0 shows that the header is checked before any row is passed on.
    Schreiben("x;Zeilen;7;TageFrist\r\n16.12.2026;#;7;a\r\n");
    int zeilen = 0;
    EXPECT_THROW(GridDurchlaufen(Datei(), 0, [&](const Zeile &) { ++zeilen; }), Konvertierungsfehler);
    EXPECT_EQ(zeilen, 0);
}

} // namespace
