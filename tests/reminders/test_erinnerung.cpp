/*
 * Checks when appointments and birthdays count as due and how they appear as list lines. Rows are
 * built as text relative to the fixed day Heute, loaded into a Tabellen and run through
 * ListeZeigen or StartlisteZeigen; the tests then look at the returned count and status and at the
 * lines left in the list. The boundary tables rest on one measure, Tagesabstand, which puts an
 * appointment half a day later than a birthday on the same date. The list keeps its lines between
 * calls on one Tabellen, so the order of Vorschau and Start matters where a test calls both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "reminders/erinnerung.h"

using namespace rimbel;

namespace {

// Tuesday, 15 December 2026: far enough from the year's end that a week
// either way stays in the same year.
const Tag Heute = TagAusDatum(2026, 12, 15);

// Cells go in the order date, kind, lead time, information, and they are text throughout. A test
// that needs a malformed date or lead time writes the row out by hand, since this helper can only
// make well-formed ones.
Zeile Termin(Tag datum, int frist = 7, std::string info = "Termin", std::string art = "#")
{
    return {DatumText(datum), std::move(art), std::to_string(frist), std::move(info)};
}

// A birthday whose anniversary this year falls on `jahrestag`.
Zeile Geburtstag(Tag jahrestag, int geburtsjahr, int frist = 7, std::string info = "Anna")
{
    // Month and day come from the anniversary, the year from geburtsjahr: Heute with 1960 gives
    // "15.12.1960". Keep the anniversary in the same year as the day under test, because the
    // distance is taken in that year; 2 January 2027 seen from Heute would be measured as 2
    // January 2026.
    const Kalenderdatum d = DatumAusTag(jahrestag);
    return {DatumText(TagAusDatum(geburtsjahr, d.monat, d.tag)), "*", std::to_string(frist), std::move(info)};
}

// Counts characters by skipping UTF-8 continuation bytes, which have the bit form 10xxxxxx. "ü" is
// the two bytes C3 BC and adds one, for the C3.
int Zeichen(const std::string &utf8)
{
    int n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The three tables of the main window, as the start-up sequence prepares them.
struct Tabellen {
    Termintabelle termine;
    Erinnerungsliste liste;

    // Rows go into the table in the order given. A malformed row must get through this step
    // without an exception, because the failure tests build their Tabellen outside the part that
    // expects one.
    explicit Tabellen(std::vector<Zeile> eintraege = {})
    {
        for (auto &e : eintraege)
            termine.eintraege().emplace_back(std::move(e));
    }

    // Looks ahead over a window of tage days; Rueckschau flips the fourth argument to look back.
    // Both write their lines into liste. Sort mode 0 gives ascending dates, mode 2 descending
    // ones.
    Listenergebnis Vorschau(int tage = 7, int sortModus = 0)
    {
        return ListeZeigen(termine, liste, tage, false, sortModus, Heute);
    }
    Listenergebnis Rueckschau(int tage = 7) { return ListeZeigen(termine, liste, tage, true, 0, Heute); }
    // Takes no window, because each row is measured against its own lead time.
    Listenergebnis Start() { return StartlisteZeigen(termine, liste, 0, Heute); }

    // Returns one column from top to bottom, so a single comparison covers the content, the order
    // and the number of lines. Column 0 is the date text, column 1 the information with any age
    // and stars.
    std::vector<std::string> Spalte(int spalte) const
    {
        std::vector<std::string> werte;
        for (const Listeneintrag &e : liste)
            werte.push_back(Zelle(e, spalte));
        return werte;
    }
};

// --- day distance ---------------------------------------------------------

struct AbstandFall {
    const char *name;
    Zeile eintrag;
    Tag heute;
    // In days, negative once the date has passed. Appointments end in .5, birthdays are whole
    // numbers.
    double erwartet;
};

class TagesabstandTest : public ::testing::TestWithParam<AbstandFall> {};

TEST_P(TagesabstandTest, Abstand)
{
    const AbstandFall &f = GetParam();
    EXPECT_DOUBLE_EQ(Tagesabstand(Termineintrag(f.eintrag), f.heute), f.erwartet);
}

// The half day decides the edge cases of the lists further down. 30 December 2026 is day 364 of
// its year and 2 January is day 2, so that birthday is 362 days past, not three days ahead. A
// birthday on 29 February counts as the 28th in a common year: one day from 27 February 2027, but
// two days from 27 February 2028.
INSTANTIATE_TEST_SUITE_P(
    Faelle, TagesabstandTest,
    ::testing::Values(AbstandFall{"TerminHeute", Termin(Heute), Heute, 0.5},
                      AbstandFall{"TerminInSechsTagen", Termin(Heute + 6), Heute, 6.5},
                      AbstandFall{"TerminGestern", Termin(Heute - 1), Heute, -0.5},
                      AbstandFall{"SerienzeileIstTermin", Termin(Heute, 7, "x", "w"), Heute, 0.5},
                      AbstandFall{"GeburtstagHeute", Geburtstag(Heute, 1960), Heute, 0},
                      AbstandFall{"GeburtstagInSiebenTagen", Geburtstag(Heute + 7, 1960), Heute, 7},
                      AbstandFall{"GeburtstagVorbei", Geburtstag(Heute - 3, 1999), Heute, -3},
                      // The anniversary is always taken in today's year: 2 January has
                      // passed when it is 30 December.
                      AbstandFall{"ZweiterJanuarAmDreissigstenDezember",
                                  {"02.01.1970", "*", "7", "B"},
                                  TagAusDatum(2026, 12, 30),
                                  static_cast<double>(TagAusDatum(2026, 1, 2) - TagAusDatum(2026, 12, 30))},
                      AbstandFall{"NeunundzwanzigsterFebruarImGemeinjahr",
                                  {"29.02.2000", "*", "7", "C"},
                                  TagAusDatum(2027, 2, 27),
                                  1},
                      AbstandFall{"NeunundzwanzigsterFebruarImSchaltjahr",
                                  {"29.02.2000", "*", "7", "C"},
                                  TagAusDatum(2028, 2, 27),
                                  2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Tagesabstand, UngueltigesDatumWirftUndNenntDenText)
{
    // Appointments and birthdays get their distance by different rules, so the bad date is tried
    // with both kinds.
    for (const char *art : {"#", "*"}) {
        try {
            Tagesabstand(Termineintrag(Zeile{"31.02.2026", art, "7", "x"}), Heute);
            // ADD_FAILURE records the failure and lets the loop go on; FAIL would return here and
            // leave the second kind untried.
            ADD_FAILURE() << "kein Fehler für Art " << art;
        } catch (const Konvertierungsfehler &e) {
            EXPECT_NE(std::string(e.what()).find("31.02.2026"), std::string::npos) << e.what();
        }
    }
}

// --- age suffix -------------------------------------------------------------

struct AlterFall {
    const char *name;
    std::string information;
    int alter;
    // The suffix alone, with its padding in front; the information itself is not repeated in it.
    std::string erwartet;
};

class AltersanhangTest : public ::testing::TestWithParam<AlterFall> {};

TEST_P(AltersanhangTest, Anhang)
{
    const AlterFall &f = GetParam();
    EXPECT_EQ(Altersanhang(f.information, f.alter), f.erwartet);
}

// The padding is 40 minus the characters of the information and of the suffix, and at least zero:
// 13 + 11 leaves 16, 29 + 11 leaves none, and 45 characters of information simply get the suffix.
// An age above 100 becomes "unbekannt" without padding, which includes the birth year 1900 with
// 2026 - 1900 = 126. Zero and -1 are printed as plain numbers.
INSTANTIATE_TEST_SUITE_P(
    Faelle, AltersanhangTest,
    ::testing::Values(
        // "Anna" (4) + " (66 Jahre)" (11) + 25 spaces = 40 characters.
        AlterFall{"KurzerName", "Anna", 66, std::string(25, ' ') + " (66 Jahre)"},
        // Umlauts are one character each, though two bytes in UTF-8.
        AlterFall{"UmlauteZaehlenEinfach", "Jürgen Müller", 66, std::string(16, ' ') + " (66 Jahre)"},
        AlterFall{"GenauVierzigOhneAuffuellen", std::string(29, 'x'), 66, " (66 Jahre)"},
        AlterFall{"EinZeichenZuKurz", std::string(28, 'x'), 66, "  (66 Jahre)"},
        AlterFall{"VierzigZeichenInformation", std::string(40, 'x'), 5, " (5 Jahre)"},
        AlterFall{"LangeInformationMitUmlauten", std::string(20, 'x') + "äöüÄÖÜßéèê" + std::string(15, 'y'),
                  5, " (5 Jahre)"},
        AlterFall{"Hundert", "Oma", 100, std::string(25, ' ') + " (100 Jahre)"},
        AlterFall{"UeberHundertUnbekannt", "Opa", 101, " (Alter unbekannt)"},
        AlterFall{"Geburtsjahr1900", "Tante", 2026 - 1900, " (Alter unbekannt)"},
        AlterFall{"NegativesAlter", "Baby", -1, std::string(25, ' ') + " (-1 Jahre)"},
        AlterFall{"NullJahre", "", 0, std::string(30, ' ') + " (0 Jahre)"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Altersanhang, FuelltInformationUndAnhangAufVierzigZeichen)
{
    const std::vector<std::string> infos = {"", "Anna", "Jürgen Müller", "Ärztin Öztürk-Weiß",
                                            std::string(29, 'x')};
    // The longest sample has 29 characters, which with the 11 of " (42 Jahre)" makes exactly 40. A
    // longer one would push the sum past 40 and break this check.
    for (const std::string &info : infos)
        EXPECT_EQ(Zeichen(info + Altersanhang(info, 42)), 40) << info;
}

// --- status texts and the auto rule -------------------------------------------

TEST(StatusText, BeideFormen)
{
    // The first argument is the number loaded, the second the number shown. Zero shown switches to
    // the other wording; the plural "Termine" stays even for one.
    EXPECT_EQ(StatusText(3, 0), "  .:. 3 Termine geladen, darunter kein aktueller Termin");
    EXPECT_EQ(StatusText(0, 0), "  .:. 0 Termine geladen, darunter kein aktueller Termin");
    EXPECT_EQ(StatusText(12, 2), "  .:. 12 Termine geladen, davon 2 angezeigt");
    EXPECT_EQ(StatusText(1, 1), "  .:. 1 Termine geladen, davon 1 angezeigt");
}

// A start at log-in ends unseen exactly when the start list is empty; which
// arguments make such a start is the launcher's option table.
TEST(EtwasFaellig, NachDerStartliste)
{
    // Having five entries loaded is not enough to count as due; at least one has to be listed.
    EXPECT_FALSE(EtwasFaellig({0, StatusText(5, 0)}));
    EXPECT_TRUE(EtwasFaellig({1, StatusText(5, 1)}));
}

TEST(TageKlammern, Bereich)
{
    // Pairs of input and expected value. Anything below 2 is raised to 2 and anything above 45
    // lowered to 45, with 45 and 46 marking the upper edge.
    const std::pair<int, int> faelle[] = {{-5, 2}, {0, 2},   {1, 2},   {2, 2},
                                          {7, 7},  {45, 45}, {46, 45}, {1000, 45}};
    for (auto [ein, aus] : faelle)
        EXPECT_EQ(TageKlammern(ein), aus) << ein;
}

// --- which entries are listed -------------------------------------------------

struct ListenFall {
    const char *name;
    bool geburtstag;
    int tageAbHeute; // for birthdays: days to this year's anniversary
    bool gelistet;
};

// The lead time matters to the start list; the preview and look-back cases leave it at 7.
Zeile FallEintrag(const ListenFall &f, int frist = 7)
{
    return f.geburtstag ? Geburtstag(Heute + f.tageAbHeute, 1980, frist)
                        : Termin(Heute + f.tageAbHeute, frist);
}

class VorschauTest : public ::testing::TestWithParam<ListenFall> {};
class RueckschauTest : public ::testing::TestWithParam<ListenFall> {};

TEST_P(VorschauTest, SiebenTage)
{
    // With a single row in the table the listed count can only be 0 or 1, so the expected flag
    // maps straight onto it.
    Tabellen t({FallEintrag(GetParam())});
    EXPECT_EQ(t.Vorschau(7).gelistet, GetParam().gelistet ? 1 : 0);
}

TEST_P(RueckschauTest, SiebenTage)
{
    Tabellen t({FallEintrag(GetParam())});
    EXPECT_EQ(t.Rueckschau(7).gelistet, GetParam().gelistet ? 1 : 0);
}

// GoogleTest builds the test names from this, so names must be unique within a suite and made of
// letters and digits.
const auto FallName = [](const auto &info) { return std::string(info.param.name); };

// The cases fit a window of 0 <= distance <= 8 for seven days. An appointment seven days off is at
// 7.5 and gets in, one eight days off is at 8.5 and does not. A birthday has no half day, so it is
// still listed eight days ahead.
INSTANTIATE_TEST_SUITE_P(Grenzen, VorschauTest,
                         ::testing::Values(ListenFall{"TerminHeute", false, 0, true},
                                           ListenFall{"TerminGestern", false, -1, false},
                                           ListenFall{"TerminInSiebenTagen", false, 7, true},
                                           ListenFall{"TerminInAchtTagen", false, 8, false},
                                           ListenFall{"GeburtstagHeute", true, 0, true},
                                           ListenFall{"GeburtstagGestern", true, -1, false},
                                           ListenFall{"GeburtstagInAchtTagen", true, 8, true},
                                           ListenFall{"GeburtstagInNeunTagen", true, 9, false}),
                         FallName);

// Looking back, the cases fit -8 < distance <= 0. An appointment eight days ago is at -7.5 and
// gets in, a birthday eight days ago is at -8 and does not. Today's birthday, at 0, appears in
// both directions; today's appointment, at 0.5, appears only in the preview.
INSTANTIATE_TEST_SUITE_P(Grenzen, RueckschauTest,
                         ::testing::Values(ListenFall{"TerminHeute", false, 0, false},
                                           ListenFall{"TerminGestern", false, -1, true},
                                           ListenFall{"TerminVorAchtTagen", false, -8, true},
                                           ListenFall{"TerminVorNeunTagen", false, -9, false},
                                           ListenFall{"GeburtstagHeute", true, 0, true},
                                           ListenFall{"GeburtstagMorgen", true, 1, false},
                                           ListenFall{"GeburtstagVorSiebenTagen", true, -7, true},
                                           ListenFall{"GeburtstagVorAchtTagen", true, -8, false}),
                         FallName);

struct StartFall {
    ListenFall fall;
    int frist;
};

class StartlisteTest : public ::testing::TestWithParam<StartFall> {};

TEST_P(StartlisteTest, NachFrist)
{
    Tabellen t({FallEintrag(GetParam().fall, GetParam().frist)});
    EXPECT_EQ(t.Start().gelistet, GetParam().fall.gelistet ? 1 : 0);
}

// The cases fit 0 <= distance <= lead time. With a lead of 7 an appointment six days off (6.5) is
// listed and one seven days off (7.5) is not, while a birthday seven days off still is. With a
// lead of 0 today's appointment, at 0.5, stays out and today's birthday gets in. A negative lead
// leaves no distance that fits.
INSTANTIATE_TEST_SUITE_P(Grenzen, StartlisteTest,
                         ::testing::Values(StartFall{{"TerminHeute", false, 0, true}, 7},
                                           StartFall{{"TerminInSechsTagen", false, 6, true}, 7},
                                           StartFall{{"TerminInSiebenTagen", false, 7, false}, 7},
                                           StartFall{{"TerminGestern", false, -1, false}, 7},
                                           StartFall{{"GeburtstagInSiebenTagen", true, 7, true}, 7},
                                           StartFall{{"GeburtstagInAchtTagen", true, 8, false}, 7},
                                           StartFall{{"GeburtstagHeute", true, 0, true}, 7},
                                           StartFall{{"GeburtstagGestern", true, -1, false}, 7},
                                           StartFall{{"FristNullTerminHeute", false, 0, false}, 0},
                                           StartFall{{"FristNullGeburtstagHeute", true, 0, true}, 0},
                                           StartFall{{"FristNullGeburtstagMorgen", true, 1, false}, 0},
                                           StartFall{{"NegativeFristNieGelistet", true, 0, false}, -1}),
                         [](const auto &info) { return std::string(info.param.fall.name); });

TEST(Startliste, ZweiterJanuarNichtAmDreissigstenDezember)
{
    // A lead of 7 would cover three days ahead, but the anniversary is taken in 2026 and so lies
    // far in the past for both lists.
    Tabellen t({{"02.01.1970", "*", "7", "Neujahrskind"}});
    const Tag dreissigster = TagAusDatum(2026, 12, 30);
    EXPECT_EQ(StartlisteZeigen(t.termine, t.liste, 0, dreissigster).gelistet, 0);
    EXPECT_EQ(ListeZeigen(t.termine, t.liste, 7, false, 0, dreissigster).gelistet, 0);
}

// --- the lines themselves ------------------------------------------------------

TEST(ListeZeigen, ZeilenInhaltStatusUndKoepfe)
{
    // The distances are 2.5, 0 and 30.5, so the third row counts as loaded but is not shown.
    Tabellen t({Termin(Heute + 2, 7, "Zahnarzt"), Geburtstag(Heute, 1960, 7, "Anna"), Termin(Heute + 30)});
    const Listenergebnis e = t.Vorschau(7);

    EXPECT_EQ(e.gelistet, 2);
    EXPECT_EQ(e.status, "  .:. 3 Termine geladen, davon 2 angezeigt");
    ASSERT_EQ(t.liste.anzahl(), 2);
    EXPECT_EQ(t.liste.sortierung(), (Sortierung{0, true}));
    // Column 0 is the stored text: the birth date with the birth year, which
    // also sorts the birthday of 1960 above this week's appointment.
    EXPECT_EQ(t.Spalte(0), (std::vector<std::string>{"15.12.1960", DatumText(Heute + 2)}));
    // The age is 2026 - 1960 = 66. Name, padding and suffix fill 4 + 25 + 11 = 40 characters; the
    // stars for a birthday today come after that and are not part of the padding.
    EXPECT_EQ(t.Spalte(1),
              (std::vector<std::string>{"Anna" + std::string(25, ' ') + " (66 Jahre) ***", "Zahnarzt"}));
}

TEST(ListeZeigen, NurGeburtstageBekommenAlterUndSterne)
{
    // Only "*" marks a birthday: an appointment due today never gets an age
    // or stars, whatever its kind; a birthday three days on gets no stars.
    for (const char *art : {"#", "w", "m", "z", ""}) {
        Tabellen t({Termin(Heute, 7, "Zahnarzt", art)});
        t.Vorschau(7);
        EXPECT_EQ(t.Spalte(1), std::vector<std::string>{"Zahnarzt"}) << art;
    }
    Tabellen t({Geburtstag(Heute + 3, 1960, 7, "Anna")});
    t.Vorschau(7);
    EXPECT_EQ(t.Spalte(1), std::vector<std::string>{"Anna" + std::string(25, ' ') + " (66 Jahre)"});
}

TEST(ListeZeigen, AbsteigendMitSortModusZwei)
{
    // The expected order b, c, a is neither the order of entry nor its reverse, so it comes out
    // only if the lines are sorted by date.
    Tabellen t({Termin(Heute + 1, 7, "a"), Termin(Heute + 3, 7, "b"), Termin(Heute + 2, 7, "c")});
    t.Vorschau(7, 2);
    EXPECT_EQ(t.Spalte(1), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(t.liste.sortierung(), (Sortierung{0, false}));
}

TEST(ListeZeigen, NichtsGelistetLeertDieListe)
{
    Tabellen t({Termin(Heute + 30)});
    // Old lines are planted directly to show that this list is emptied even when nothing new is
    // found. The start list behaves differently and keeps them.
    t.liste.eintraege() = {{Heute, DatumText(Heute), "alt"}, {Heute, DatumText(Heute), "älter"}};
    const Listenergebnis e = t.Vorschau(7);
    EXPECT_EQ(e.gelistet, 0);
    EXPECT_EQ(e.status, "  .:. 1 Termine geladen, darunter kein aktueller Termin");
    EXPECT_TRUE(t.liste.leer());
    EXPECT_EQ(t.liste.sortierung(), (Sortierung{0, true}));
}

TEST(ListeZeigen, FristWirdNichtGelesen)
{
    // The preview must accept a lead time that is no number, because it never parses that cell.
    // The start list does parse it and throws on such text.
    Tabellen t({{DatumText(Heute + 1), "#", "sieben", "x"}});
    EXPECT_EQ(t.Vorschau(7).gelistet, 1);
}

TEST(Startliste, BehaeltVorschauWennNichtsFaellig)
{
    // Due only within the days setting, not by its own lead of 1 day.
    Tabellen t({Termin(Heute + 3, 1, "Friseur"), Geburtstag(Heute + 5, 1990, 2, "Bert")});
    // At distances 3.5 and 5 both rows fit the preview, but they exceed their own leads of 1 and
    // 2.
    t.Vorschau(7);
    const std::vector<std::string> vorher = t.Spalte(1);
    // Without this guard the comparison at the end could pass on two empty lists.
    ASSERT_EQ(vorher.size(), 2u);

    const Listenergebnis e = t.Start();
    EXPECT_EQ(e.gelistet, 0);
    EXPECT_EQ(e.status, "  .:. 2 Termine geladen, darunter kein aktueller Termin");
    EXPECT_EQ(t.Spalte(1), vorher);
}

TEST(Startliste, ErsetztVorschauDurchFaelligeZeilen)
{
    // The preview takes all four rows. For the start list 3.5 and 6.5 exceed a lead of 1, while
    // 4.5 and 1.5 fit a lead of 7.
    Tabellen t({Termin(Heute + 3, 1, "Friseur"), Termin(Heute + 4, 7, "Arzt"), Termin(Heute + 1, 7, "Amt"),
                Termin(Heute + 6, 1, "Bank")});
    t.Vorschau(7);
    ASSERT_EQ(t.liste.anzahl(), 4);

    const Listenergebnis e = t.Start();
    EXPECT_EQ(e.gelistet, 2);
    EXPECT_EQ(e.status, "  .:. 4 Termine geladen, davon 2 angezeigt");
    // The two lines replace the earlier four instead of joining them, and they are sorted: "Arzt"
    // was entered before "Amt" but is due later.
    EXPECT_EQ(t.Spalte(1), (std::vector<std::string>{"Amt", "Arzt"}));
    EXPECT_EQ(t.liste.sortierung(), (Sortierung{0, true}));
}

TEST(Startliste, LeereTabelle)
{
    Tabellen t;
    t.Vorschau(7);
    const Listenergebnis e = t.Start();
    EXPECT_EQ(e.status, "  .:. 0 Termine geladen, darunter kein aktueller Termin");
    EXPECT_FALSE(EtwasFaellig(e));
}

TEST(Startliste, NeunundzwanzigsterFebruarAmAchtundzwanzigsten)
{
    // A lead of 0 lists a birthday on the day itself only, so being listed here proves that 28
    // February 2027 counts as the anniversary. The date column still shows the stored 29 February.
    Tabellen t({{"29.02.2000", "*", "0", "Schaltkind"}});
    const Tag tag = TagAusDatum(2027, 2, 28);
    const Listenergebnis e = StartlisteZeigen(t.termine, t.liste, 0, tag);
    ASSERT_EQ(e.gelistet, 1);
    EXPECT_EQ(Zelle(t.liste[0], 0), "29.02.2000");
    EXPECT_EQ(Zelle(t.liste[0], 1), "Schaltkind" + std::string(19, ' ') + " (27 Jahre) ***");

    // In a leap year the 28th is just the day before.
    EXPECT_EQ(StartlisteZeigen(t.termine, t.liste, 0, TagAusDatum(2028, 2, 28)).gelistet, 0);
}

// --- failures: the lines made so far stay ---------------------------------------

TEST(ListeZeigen, UngueltigesDatumBehaeltBisherigeZeilen)
{
    // Rows are handled in table order, so the line made before the bad row stays and "danach" is
    // not reached, although it is due in two days.
    Tabellen t(
        {Termin(Heute + 1, 7, "gut"), {"32.12.2026", "#", "7", "kaputt"}, Termin(Heute + 2, 7, "danach")});
    EXPECT_THROW(t.Vorschau(7), Konvertierungsfehler);
    EXPECT_EQ(t.Spalte(1), std::vector<std::string>{"gut"});
    EXPECT_EQ(t.liste.sortierung(), (Sortierung{0, true}));
}

struct FehlerFall {
    const char *name;
    Zeile kaputt;
    // Text the exception message has to contain, so that the user can find the offending cell.
    const char *imText;
};

class StartlisteFehlerTest : public ::testing::TestWithParam<FehlerFall> {};

TEST_P(StartlisteFehlerTest, UnsortiertUndOhneStatus)
{
    // Two due lines in reverse date order, then the bad row: the list keeps
    // them as made, unsorted.
    Tabellen t({Termin(Heute + 3, 7, "spaeter"), Termin(Heute + 1, 7, "frueher"), GetParam().kaputt,
                Termin(Heute, 7, "nie erreicht")});
    // The exception takes the place of a result, so there is no count or status to check, only the
    // message and the lines left behind.
    try {
        t.Start();
        FAIL() << "kein Fehler";
    } catch (const Konvertierungsfehler &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().imText), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.Spalte(1), (std::vector<std::string>{"spaeter", "frueher"}));
}

// The row of the first case has a valid date, the day after Heute, so its failure comes from the
// lead time: "7x" is refused as a whole, not read as 7.
INSTANTIATE_TEST_SUITE_P(
    Faelle, StartlisteFehlerTest,
    ::testing::Values(FehlerFall{"Frist", {"16.12.2026", "#", "7x", "f"}, "7x"},
                      FehlerFall{"Datum", {"1.13.2026", "#", "7", "d"}, "1.13.2026"},
                      FehlerFall{"GeburtstagDatum", {"30.02.1970", "*", "7", "g"}, "30.02.1970"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
