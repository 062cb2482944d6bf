// The entry session of the main window: "neu" or "ändern", then "ok" or
// "Esc", whatever the user does in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ansicht/hauptansicht.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "gemeinsam/ordner.h"

using namespace rimbel;

namespace {

// Drives the window object through entry sessions and compares table, file, session mode and
// chosen cell with what is expected. Each case gets its own folder, a clock fixed on this day and
// a window already switched to the edit view. The first tests put a disturbing step between
// opening a session and "ok"; the next ones cover sessions that are missing, stale or failing. The
// last part follows the chosen cell through changes of the rows. A file must be written before the
// window is started or told to look outside, since that is when it takes it in.
const Tag Heute = TagAusDatum(2024, 3, 15);

// Dates are offsets from the fixed day: D(5) is 20.03.2024, D(-5) is 10.03.2024.
std::string D(int tage)
{
    return DatumText(Heute + tage);
}

// Returns the rows by value, so a snapshot taken before "ok" cannot change along with the table.
std::vector<Zeile> Daten(const Termintabelle &t)
{
    return Texte(t);
}

// The seven entries most cases start from, in file order.
const std::vector<Zeile> Beispiel{
    {D(1), "#", "7", "Zahnarzt"},   {D(5), "#", "2", "Meeting"}, {"17.03.1960", "*", "7", "Oma"},
    {D(-5), "#", "7", "Vergangen"}, {D(0), "#", "0", "Heute"},   {D(-1), "#", "3", "Gestern"},
    {"14.03.1980", "*", "3", "Onkel"},
};

// Builds the text both for writing save.csv and for comparing it byte for byte, so field order and
// CRLF must match what the window itself would leave there.
std::string Datei(const std::vector<Zeile> &zeilen)
{
    std::string text = "2;Zeilen;7;TageFrist\r\n";
    for (const Zeile &z : zeilen)
        text += z[0] + ";" + z[1] + ";" + z[2] + ";" + z[3] + "\r\n";
    return text;
}

// Answers each question with yes, so deleting and cleaning up go through without a user.
const Frage Ja = [](const std::string &) { return true; };

// Chooses the row that holds the entry with this information.
void waehlen(Hauptansicht &a, const std::string &information)
{
    // The row is looked up at the time of the call because sorting and deleting shift the indexes.
    // The first match wins, so the information should be unique in the table.
    const auto &zeilen = Texte(a.buch().termine());
    const auto r = std::find_if(zeilen.begin(), zeilen.end(),
                                [&](const Zeile &z) { return z[Spalte::Information] == information; });
    // A failed ASSERT leaves only this helper; the calling test runs on with the selection it had.
    ASSERT_NE(r, zeilen.end()) << information;
    a.auswahlSetzen(Tabellenwahl::Termine, static_cast<int>(r - zeilen.begin()), 0);
}

class Eingabe : public testing::Test {
  protected:
    void SetUp() override
    {
        ordner_.schreibe("save.csv", Datei(Beispiel));
        ansicht_.starten(false);
        ansicht_.ansichtWechseln();
    }
    std::string lies() const { return ordner_.lies("save.csv"); }

    test::Ordner ordner_{"rimbel-eingabe"};
    FesteUhr uhr_{Heute};
    // Must stay below the folder and the clock: members are built in order of declaration, and the
    // window is built from both.
    Hauptansicht ansicht_{uhr_, ordner_.datei("save.csv")};
};

// What happens between "neu"/"ändern" and "ok": each of these rewrote the
// status line, from which "ok" once guessed whether to add or overwrite.
struct Zwischenschritt {
    const char *name;
    std::function<void(Hauptansicht &)> tun;
};

// Some steps reorder rows, some remove or add them, some only move the selection. A session that
// remembered just a row number would therefore hit the wrong entry.
const Zwischenschritt Zwischenschritte[] = {
    {"nichts", [](Hauptansicht &) {}},
    {"Kopfsortierung", [](Hauptansicht &a) { a.mausLos(Tabellenwahl::Termine, Spalte::Frist); }},
    {"Auswahl woanders", [](Hauptansicht &a) { a.auswahlSetzen(Tabellenwahl::Termine, 0, 3); }},
    {"Bereinigung", [](Hauptansicht &a) { a.bereinigen(Ja); }},
    {"anderen gelöscht",
     [](Hauptansicht &a) {
         // Moves the selection off the entry being edited and removes row 0, so "Meeting" slides
         // from row 1 to row 0 while its session is open.
         waehlen(a, "Zahnarzt");
         a.loeschen(Ja);
     }},
    {"Serie", [](Hauptansicht &a) {
         Serie s;
         s.art = Serienart::Woechentlich;
         s.beginn = Heute;
         s.anzahl = 2;
         s.frist = "1";
         s.information = "Chor";
         a.serieAnlegen(s);
     }}};

class OkNachZwischenschritt : public Eingabe, public testing::WithParamInterface<Zwischenschritt> {};

TEST_P(OkNachZwischenschritt, NeuFuegtHinzu)
{
    ansicht_.neu();
    GetParam().tun(ansicht_);
    // Taken after the step, since the step may change the count itself: cleaning up leaves 5 of
    // the 7 rows, and "ok" must then make 6.
    const std::vector<Zeile> vorher = Daten(ansicht_.buch().termine());
    ansicht_.ok({Heute + 3, false, "7", "Neu"});
    std::vector<Zeile> danach = Daten(ansicht_.buch().termine());
    ASSERT_EQ(danach.size(), vorher.size() + 1);
    // One more row, the new one exactly once and each old one still there: together these rule out
    // that "ok" overwrote something.
    EXPECT_EQ(std::count(danach.begin(), danach.end(), Zeile{D(3), "#", "7", "Neu"}), 1);
    for (const Zeile &z : vorher)
        EXPECT_NE(std::find(danach.begin(), danach.end(), z), danach.end()) << z[3] << " ging verloren";
    EXPECT_EQ(ansicht_.eingabemodus(), Eingabemodus::Keiner);
}

TEST_P(OkNachZwischenschritt, AendernTrifftDenGewaehltenEintrag)
{
    waehlen(ansicht_, "Meeting"); // survives every step above
    ansicht_.aendern();
    // Checked before the step, so a wrong choice at the start is not mistaken for damage done by
    // the step.
    EXPECT_EQ(ansicht_.gewaehlterEintrag(), (Zeile{D(5), "#", "2", "Meeting"}));
    GetParam().tun(ansicht_);
    const std::vector<Zeile> vorher = Daten(ansicht_.buch().termine());
    ansicht_.ok({Heute + 6, false, "2", "Meeting neu"});
    std::vector<Zeile> danach = Daten(ansicht_.buch().termine());
    // The count stays the same because the edit replaces a row: "Meeting" on D(5) must be gone and
    // "Meeting neu" on D(6) there once.
    ASSERT_EQ(danach.size(), vorher.size());
    EXPECT_EQ(std::count(danach.begin(), danach.end(), Zeile{D(6), "#", "2", "Meeting neu"}), 1);
    EXPECT_EQ(std::count(danach.begin(), danach.end(), Zeile{D(5), "#", "2", "Meeting"}), 0);
    for (const Zeile &z : vorher)
        if (z[3] != "Meeting") {
            EXPECT_NE(std::find(danach.begin(), danach.end(), z), danach.end()) << z[3] << " ging verloren";
        }
    EXPECT_EQ(ansicht_.eingabemodus(), Eingabemodus::Keiner);
}

INSTANTIATE_TEST_SUITE_P(Eingabe, OkNachZwischenschritt, testing::ValuesIn(Zwischenschritte),
                         [](const auto &info) {
                             std::string name;
                             // Test names may hold only letters and digits, so blanks and the
                             // bytes of umlauts are dropped: "anderen gelöscht" becomes
                             // "anderengelscht". What remains must still be unique. The cast is
                             // needed because isalnum is undefined for negative char values.
                             for (char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

TEST_F(Eingabe, AendernOhneDenEintragSchreibtNichts)
{
    waehlen(ansicht_, "Vergangen");
    ansicht_.aendern();
    // Removes the very entry under edit, as it lies five days back. The file is read only
    // afterwards, so the comparison covers "ok" alone.
    ansicht_.bereinigen(Ja);
    const std::string vorher = lies();
    try {
        ansicht_.ok({Heute, false, "7", "geändert"});
        FAIL() << "kein Hinweis";
    } catch (const Unausfuehrbar &h) {
        EXPECT_STREQ(h.what(), "Der Termin, der geändert werden sollte, ist nicht mehr vorhanden.");
    }
    EXPECT_EQ(lies(), vorher);
}

TEST_F(Eingabe, OkOhneNeuOderAendernIstEinHinweis)
{
    const std::vector<Zeile> vorher = Daten(ansicht_.buch().termine());
    EXPECT_THROW(ansicht_.ok({Heute, false, "7", "x"}), Unausfuehrbar);
    ansicht_.neu();
    // After "Esc" the session is closed, so "ok" must be refused just as if "neu" had never been
    // called.
    ansicht_.esc();
    EXPECT_THROW(ansicht_.ok({Heute, false, "7", "x"}), Unausfuehrbar);
    EXPECT_EQ(Daten(ansicht_.buch().termine()), vorher);
    EXPECT_EQ(lies(), Datei(Beispiel));
}

TEST_F(Eingabe, AendernOhneAuswahlOeffnetNichts)
{
    // Row -1 stands for no chosen row.
    ansicht_.auswahlSetzen(Tabellenwahl::Termine, -1, 0);
    EXPECT_THROW(ansicht_.aendern(), Unausfuehrbar);
    EXPECT_EQ(ansicht_.eingabemodus(), Eingabemodus::Keiner);
}

// A failed "ok" leaves the entry open, so it can simply be repeated.
TEST_F(Eingabe, GescheitertesOkLaesstDieEingabeOffen)
{
    struct Fall {
        const char *name;
        Termineingabe eingabe;
        std::string aussen; // the file as another program left it, or empty
    };
    const Fall faelle[] = {
        {"ohne Angaben", {Heute, false, "7", " "}, ""},
        {"Frist keine Zahl", {Heute, false, "7,5", "x"}, ""},
        {"Datei kaputt", {Heute, false, "7", "Neu"}, "kaputt;Zeilen;7;TageFrist\r\n"},
    };
    for (const bool aendern : {false, true})
        for (const Fall &f : faelle) {
            SCOPED_TRACE(std::string(f.name) + (aendern ? ", ändern" : ", neu"));
            // All six rounds share one window. The broken file of the last "neu" round would
            // otherwise still be there for the first "ändern" round, so the good one is put back
            // and taken in first.
            ordner_.schreibe("save.csv", Datei(Beispiel));
            ansicht_.aussenPruefen();
            if (aendern) {
                waehlen(ansicht_, "Meeting");
                ansicht_.aendern();
            } else {
                ansicht_.neu();
            }
            // Broken only once the session is open, so that it is "ok" that meets the bad file.
            if (!f.aussen.empty())
                ordner_.schreibe("save.csv", f.aussen);
            EXPECT_ANY_THROW(ansicht_.ok(f.eingabe));
            EXPECT_EQ(ansicht_.eingabemodus(), aendern ? Eingabemodus::Aendern : Eingabemodus::Neu);
            // Closes the session that the failure left open, so the next round starts without one.
            ansicht_.esc();
        }
}

// The chosen cell is the window's: it stays on its row while rows go or
// change in place, moves up when its row went from the end, and goes back to
// the first row when the rows come in a new order. Its column stays.
struct Wahlfall {
    const char *name;
    // Row numbers count from 0, here before the step and in "danach" after it.
    int gewaehlt;
    std::function<void(Hauptansicht &, test::Ordner &)> tun;
    int danach;
};

// Without this, GoogleTest would print the raw bytes of the struct. It has to be in the same
// namespace as the struct to be found.
void PrintTo(const Wahlfall &f, std::ostream *os)
{
    *os << f.name;
}

class GewaehlteZelle : public Eingabe, public testing::WithParamInterface<Wahlfall> {};

TEST_P(GewaehlteZelle, FolgtDerTabelle)
{
    const Wahlfall &f = GetParam();
    ansicht_.auswahlSetzen(Tabellenwahl::Termine, f.gewaehlt, Spalte::Frist);
    f.tun(ansicht_, ordner_);
    EXPECT_EQ(ansicht_.auswahl(Tabellenwahl::Termine), (Zellwahl{f.danach, Spalte::Frist}));
}

// Cleaning up removes "Vergangen" and "Gestern" but keeps the two "*" entries despite their old
// dates: 7 rows become 5, and the choice moves from row 6 to row 4. Deleting row 2 lets the next
// row slide under the choice, which stays at 2.
INSTANTIATE_TEST_SUITE_P(
    Eingabe, GewaehlteZelle,
    testing::Values(
        Wahlfall{"Spaltenkopf", 4,
                 [](Hauptansicht &a, test::Ordner &) { a.mausLos(Tabellenwahl::Termine, 0); }, 0},
        Wahlfall{"NeuerEintrag", 4,
                 [](Hauptansicht &a, test::Ordner &) {
                     a.neu();
                     a.ok({Heute, false, "7", "Neu"});
                 },
                 0},
        Wahlfall{"OkScheitert", 4,
                 [](Hauptansicht &a, test::Ordner &o) {
                     a.neu();
                     o.schreibe("save.csv", "kaputt;Zeilen;7;TageFrist\r\n");
                     EXPECT_ANY_THROW(a.ok({Heute, false, "7", "Neu"}));
                 },
                 4},
        Wahlfall{"LoeschenInDerMitte", 2, [](Hauptansicht &a, test::Ordner &) { a.loeschen(Ja); }, 2},
        Wahlfall{"LoeschenDerLetzten", 6, [](Hauptansicht &a, test::Ordner &) { a.loeschen(Ja); }, 5},
        Wahlfall{"BereinigenKuerzt", 6, [](Hauptansicht &a, test::Ordner &) { a.bereinigen(Ja); }, 4},
        Wahlfall{"AussenKuerzer", 6,
                 [](Hauptansicht &a, test::Ordner &o) {
                     // Two rows are left, so the choice on row 6 falls back to the last one, row
                     // 1.
                     o.schreibe("save.csv", Datei({Beispiel[0], Beispiel[1]}));
                     EXPECT_TRUE(a.aussenPruefen().wert);
                 },
                 1}),
    [](const auto &info) { return std::string(info.param.name); });

// The list is built anew in its own order: its first row is chosen.
TEST_F(Eingabe, NeueListeWaehltIhreErsteZeile)
{
    // Starts on row 1, because from row 0 a missing reset would go unnoticed; column 1 has to
    // survive.
    ansicht_.auswahlSetzen(Tabellenwahl::Liste, 1, 1);
    ansicht_.richtungWechseln();
    EXPECT_EQ(ansicht_.auswahl(Tabellenwahl::Liste), (Zellwahl{0, 1}));
}

} // namespace
