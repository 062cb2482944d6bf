// Switching the start at log-in and the daily notification, with what the
// terminal and the window say about it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faelle/selbststart.h"
#include "gemeinsam/ordner.h"
#include "system/autostart.h"
#include "system/zeitplan.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

// Switches the two self-starts, at log-in and daily, in a throwaway user environment and compares
// the resulting texts for terminal and window with exact expected strings. Each table row goes
// through one parameterised test: an optional switch-on first, the switch under test, both
// reports, then the state read back from the configuration. Expected texts carry a placeholder for
// the entry's path, which is filled in only once that path is known. Two further tests cover what
// the table cannot: a timer that takes effect at once, and a configuration that cannot be written.
const std::string Verzeichnis = "/home/anna/Termine";
const std::string Programm = "/usr/bin/rimbel";
// Reaches the window text only in the rows without a program; the other rows pass it too, and
// their exact comparison shows that it is left out there.
const std::vector<std::string> Gesucht = {"/opt/a/rimbel", "/opt/b/rimbel"};

// Marks what went through the terminal's filter: every path must.
std::string Markiert(std::string_view text)
{
    // "/usr/bin/rimbel" becomes "</usr/bin/rimbel>", so a path that skipped the filter lacks its
    // brackets and fails the comparison.
    return "<" + std::string(text) + ">";
}

// "{datei}" stands for the entry or timer file, which the configuration
// directory decides.
std::string Einsetzen(std::string text, const std::string &datei)
{
    // The search starts again at the front after each replacement, so `datei` must not contain
    // "{datei}" itself or the loop would not end. The 7 is the length of the placeholder.
    for (std::size_t i; (i = text.find("{datei}")) != std::string::npos;)
        text.replace(i, 7, datei);
    return text;
}

class SelbststartTest : public testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse: the folder has to exist before its
    // path is taken, and it outlives the environment set up inside it.
    test::Ordner ordner_{"rimbel-selbststart"};
    fs::path basis_ = ordner_.pfad();
    // No user manager here: the timer counts from the next log-in.
    rimbel::test::EigeneNutzerumgebung umgebung_{basis_};
};

struct Schaltfall {
    const char *name;
    Selbststart art;
    bool vorherEin; // switched on first
    bool ein;
    // Empty stands for a launcher that was not found when switching on; the rows that switch off
    // leave it empty as well, since removing an entry needs no program.
    std::string programm;
    // Paths stand in angle brackets here because the terminal report is given the marking filter;
    // the window text below has them plain.
    std::string terminal;
    std::string fenster;
    bool danachEin;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of its raw bytes.
void PrintTo(const Schaltfall &fall, std::ostream *aus)
{
    *aus << fall.name;
}

// Adds the parameter to the existing fixture through the interface class; TestWithParam would
// bring in testing::Test a second time. The plain fixture stays usable for TEST_F.
class Schalten : public SelbststartTest, public testing::WithParamInterface<Schaltfall> {};

TEST_P(Schalten, SchaltetUndSagtEs)
{
    const Schaltfall &f = GetParam();
    // Uses the fixed program, not the row's, which is empty in the rows that switch off again.
    if (f.vorherEin)
        SelbststartSchalten(f.art, true, Programm, Verzeichnis);
    const Schaltbericht bericht = SelbststartSchalten(f.art, f.ein, f.programm, Verzeichnis);
    const std::string datei =
        f.art == Selbststart::Anmeldung ? AutostartDatei(Verzeichnis) : ZeitplanDateien(Verzeichnis).timer;
    EXPECT_EQ(Terminalbericht(bericht, Markiert), Einsetzen(f.terminal, datei));
    EXPECT_EQ(Fensterbericht(bericht, Gesucht), Einsetzen(f.fenster, datei));
    // Read back separately, so a report that claims success without a stored entry still fails.
    const Selbststartstand stand = SelbststartLesen(Verzeichnis);
    EXPECT_EQ(f.art == Selbststart::Anmeldung ? stand.anmeldung : stand.taeglich, f.danachEin);
    // Each test has a fresh environment in which both switches begin off, so unchanged means off
    // here.
    EXPECT_FALSE(f.art == Selbststart::Anmeldung ? stand.taeglich : stand.anmeldung)
        << "the other switch stays as it was";
}

// Ends only the terminal text of the row that switches the daily timer on. It names no path and
// therefore has no brackets.
const std::string OhneDienst = "Der systemd-Dienst des Benutzers läuft nicht oder ließ sich nicht erreichen; "
                               "der Timer gilt ab der nächsten Anmeldung.\n";

// Four situations for each of the two kinds: switched on, switched off, already off, and no
// program known. The empty prefix gives names such as "Schalten.SchaltetUndSagtEs/TaeglichEin", so
// the row names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    , Schalten,
    testing::Values(
        Schaltfall{"AnmeldungEin", Selbststart::Anmeldung, false, true, Programm,
                   "Autostart eingeschaltet: <{datei}>\nBeim Anmelden startet </usr/bin/rimbel> -auto im "
                   "Verzeichnis </home/anna/Termine>\n",
                   "Beim Anmelden startet jetzt\n/usr/bin/rimbel -auto\nim Verzeichnis /home/anna/Termine.\n"
                   "Eingetragen in: {datei}",
                   true},
        Schaltfall{
            "AnmeldungAus", Selbststart::Anmeldung, true, false, "",
            "Autostart für </home/anna/Termine> ausgeschaltet.\n",
            "Der Start beim Anmelden für /home/anna/Termine ist ausgeschaltet.\nEntfernt wurde: {datei}",
            false},
        Schaltfall{"AnmeldungWarAus", Selbststart::Anmeldung, false, false, "",
                   "Für </home/anna/Termine> war kein Autostart eingetragen.\n",
                   "Für /home/anna/Termine war kein Start beim Anmelden eingetragen.", false},
        // Without the launcher nothing is written; the window says where
        // it looked.
        Schaltfall{"AnmeldungOhneProgramm", Selbststart::Anmeldung, false, true, "",
                   "Der Pfad des Programms ist nicht bekannt.",
                   "Das Programm rimbel, das beim Anmelden starten soll, wurde nicht gefunden. Gesucht "
                   "wurde:\n/opt/a/rimbel\n/opt/b/rimbel\n\nDer Start beim Anmelden bleibt ausgeschaltet.",
                   false},
        Schaltfall{
            "TaeglichEin", Selbststart::Taeglich, false, true, Programm,
            "Tägliche Benachrichtigung eingeschaltet: <{datei}>\nTäglich um 8 Uhr und kurz nach dem "
            "Anmelden zeigt </usr/bin/rimbel> --benachrichtigen, was in </home/anna/Termine> ansteht.\n" +
                OhneDienst,
            "Täglich um 8 Uhr und kurz nach dem Anmelden zeigt jetzt\n/usr/bin/rimbel --benachrichtigen\n"
            "als Benachrichtigung, was in /home/anna/Termine ansteht.\nEingetragen in: {datei}\n"
            "Der Timer gilt ab der nächsten Anmeldung.",
            true},
        // Switching off needs no service manager: nothing is said about it.
        Schaltfall{"TaeglichAus", Selbststart::Taeglich, true, false, "",
                   "Tägliche Benachrichtigung für </home/anna/Termine> ausgeschaltet.\n",
                   "Die tägliche Benachrichtigung für /home/anna/Termine ist ausgeschaltet.", false},
        Schaltfall{"TaeglichWarAus", Selbststart::Taeglich, false, false, "",
                   "Für </home/anna/Termine> war keine tägliche Benachrichtigung eingetragen.\n",
                   "Für /home/anna/Termine war keine tägliche Benachrichtigung eingetragen.", false},
        Schaltfall{
            "TaeglichOhneProgramm", Selbststart::Taeglich, false, true, "",
            "Der Pfad des Programms ist nicht bekannt.",
            "Das Programm rimbel, das täglich benachrichtigen soll, wurde nicht gefunden. Gesucht "
            "wurde:\n/opt/a/rimbel\n/opt/b/rimbel\n\nDie tägliche Benachrichtigung bleibt ausgeschaltet.",
            false}),
    [](const testing::TestParamInfo<Schaltfall> &i) { return std::string(i.param.name); });

// A running service manager took the timer: no word about the next log-in.
TEST(Selbststartbericht, TimerSofortAktiv)
{
    // Filled in by hand because the fixture has no user manager and so cannot produce `sofort`.
    // Nothing is switched or written; the timer path is only text.
    Schaltbericht b;
    b.art = Selbststart::Taeglich;
    b.ein = true;
    b.eingetragen = true;
    b.verzeichnis = Verzeichnis;
    b.programm = Programm;
    b.datei = "/k/rimbel.timer";
    b.sofort = true;
    EXPECT_EQ(
        Terminalbericht(b, Markiert),
        "Tägliche Benachrichtigung eingeschaltet: </k/rimbel.timer>\nTäglich um 8 Uhr und kurz nach dem "
        "Anmelden zeigt </usr/bin/rimbel> --benachrichtigen, was in </home/anna/Termine> ansteht.\n");
    // Checking the end of the text proves that no sentence about the next log-in follows the file
    // name.
    EXPECT_TRUE(Fensterbericht(b, {}).ends_with("Eingetragen in: /k/rimbel.timer"));
}

// A configuration that cannot be written is an error, and the switch stays
// off.
TEST_F(SelbststartTest, KonfigurationAlsDatei)
{
    // A regular file takes this name, so no directory can be created in its place.
    ordner_.schreibe("konfig", "keine Konfiguration");
    for (const Selbststart art : {Selbststart::Anmeldung, Selbststart::Taeglich})
        EXPECT_ANY_THROW(SelbststartSchalten(art, true, Programm, Verzeichnis));
    // Reading has to cope with the same blocked configuration: it reports both as off instead of
    // throwing.
    const Selbststartstand stand = SelbststartLesen(Verzeichnis);
    EXPECT_FALSE(stand.anmeldung);
    EXPECT_FALSE(stand.taeglich);
}

} // namespace
