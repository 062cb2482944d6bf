// The appointment book without a window: every command is one step that is
// written first, "ok" follows what "neu" or "ändern" opened, and a file that
// could not be read is never replaced unasked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "buch/terminbuch.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "gemeinsam/ordner.h"
#include "reminders/serie.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

// The cases pass this fixed day to the book instead of reading a clock, so each expected date and
// count holds whenever the tests run.
const Tag Heute = TagAusDatum(2024, 3, 15);

// Day as the file writes it, counted from Heute: D(1) is 16.03.2024 and D(-5) is 10.03.2024.
std::string D(int tage)
{
    return DatumText(Heute + tage);
}

// Header line with the days setting in the third field. The leading 2 stays the same however many
// rows follow; the book still loads such a file with seven rows. When it saves, the number follows
// the rows: one row gives 2, two rows give 3.
std::string Kopf(int tage = 7)
{
    return "2;Zeilen;" + std::to_string(tage) + ";TageFrist\r\n";
}

// Joins the four cells with semicolons and ends each row with CR LF. Nothing is escaped, so a cell
// with a semicolon of its own would shift the columns after it.
std::string Zeilen(const std::vector<Zeile> &zeilen)
{
    std::string text;
    for (const Zeile &z : zeilen)
        text += z[0] + ";" + z[1] + ";" + z[2] + ";" + z[3] + "\r\n";
    return text;
}

// Brings a table into the form of the literal rows, so that it can be compared with beispiel and
// with what a second book reads from the file.
std::vector<Zeile> Daten(const Termintabelle &t)
{
    return Texte(t);
}

// Gives each test a folder and a path for its file, but no file yet: a case that wants one calls
// schreibe or geladen first, and a case that loads without one gets the book's default entry.
class Buch : public testing::Test {
  protected:
    rimbel::test::Ordner ordner_{"rimbel-buch"};

    // Rewrites the file in place, without a lock. Binary mode leaves CR LF and null bytes as
    // given, and the stream closes on return, so the next read sees the whole text.
    void schreibe(const std::string &inhalt)
    {
        std::ofstream aus(datei_, std::ios::binary | std::ios::trunc);
        aus << inhalt;
    }
    // A missing file gives an empty string, just like an empty one; cases that care about the
    // difference ask fs::exists.
    std::string lies(const std::string &name = "save.csv") const
    {
        std::ifstream ein(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
    }
    // Every write fails until `freigeben`: a directory has the file's name.
    void sperren()
    {
        // The file has to go first, since a directory cannot take a name still in use. Its rows
        // are gone with it: a retry after freigeben finds no file and must write from the table
        // the book holds in memory.
        fs::remove(datei_);
        fs::create_directory(datei_);
    }
    // fs::remove takes away only an empty directory, so this throws if anything was left inside
    // it.
    void freigeben() { fs::remove(datei_); }

    // The seven entries most cases start from, in file order.
    const std::vector<Zeile> beispiel{
        {D(1), "#", "7", "Zahnarzt"},      {D(5), "#", "2", "Meeting"}, {"17.03.1960", "*", "7", "Oma"},
        {D(-5), "#", "7", "Vergangen"},    {D(0), "#", "0", "Heute"},   {D(-1), "#", "3", "Gestern"},
        {"14.03.1980", "*", "3", "Onkel"},
    };
    // Starts a case from a known state: the file is overwritten and the book has just read it. Any
    // later schreibe therefore counts as a change from outside, and a loop can call this again for
    // each of its cases.
    Terminbuch geladen(const std::vector<Zeile> &zeilen)
    {
        schreibe(Kopf() + Zeilen(zeilen));
        Terminbuch buch(datei_);
        buch.laden(Heute);
        return buch;
    }

    // Must stay below ordner_, because members are initialised in the order they are declared, and
    // datei_ in turn needs dir_.
    fs::path dir_ = ordner_.pfad();
    std::string datei_ = (dir_ / "save.csv").string();
};

// ------------------------------------------------ a failed write changes nothing

struct Befehl {
    // Becomes part of the test's name, where googletest accepts only letters, digits and
    // underscores; hence "aendern" without the umlaut.
    const char *name;
    // Runs twice on the same book, first with the write blocked and then with it free, so it must
    // not count on anything the first run did.
    std::function<void(Terminbuch &)> tun;
    int zeilenDanach; // after the retry
};

// A valid series beginning on Heute. Cases change single fields of it, so that the changed field
// is the one being tested.
Serie Woechentlich(int anzahl)
{
    Serie s;
    s.art = Serienart::Woechentlich;
    s.beginn = Heute;
    s.anzahl = anzahl;
    s.frist = "1";
    s.information = "Chor";
    return s;
}

// The counts start from the seven rows of beispiel: a new one makes 8, a replaced one leaves 7, a
// deleted one leaves 6. Cleaning up drops the "#" rows of D(-5) and D(-1) and gives 5, as the "*"
// rows stay despite their dates of 1960 and 1980. The series adds 3 and gives 10.
const Befehl Befehle[] = {
    {"neu",
     [](Terminbuch &b) {
         b.eintragHinzufuegen({Heute, true, "7", "Anna"});
     },
     8},
    {"aendern",
     [](Terminbuch &b) {
         b.eintragErsetzen({D(1), "#", "7", "Zahnarzt"}, 1, {Heute, true, "7", "Anna"});
     },
     7},
    {"loeschen", [](Terminbuch &b) { b.loeschen(b.termine()[0].texte()); }, 6},
    {"bereinigen", [](Terminbuch &b) { b.alteLoeschen(Heute); }, 5},
    {"serie", [](Terminbuch &b) { b.serieAnlegen(Woechentlich(3), 1); }, 10},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one from Buch.
class SchreibenScheitert : public Buch, public testing::WithParamInterface<Befehl> {};

TEST_P(SchreibenScheitert, NichtsGeaendertUndWiederholungEinmal)
{
    Terminbuch buch = geladen(beispiel);
    // A copy, so that the comparison below still has the old rows if the command touches the
    // book's own table.
    const Termintabelle vorher = buch.termine();
    const Dateistempel stempel = buch.stempel();

    sperren();
    EXPECT_THROW(GetParam().tun(buch), Dateifehler);
    EXPECT_EQ(Texte(buch.termine()), Texte(vorher));
    // The stamp must not move either: it stands for the file the book last knew, and the next step
    // compares against it.
    EXPECT_EQ(buch.stempel(), stempel);

    freigeben();
    // The same command again on the same book. Had the failed run left its row in memory, "neu"
    // would now give 9 rows instead of 8.
    GetParam().tun(buch);
    EXPECT_EQ(buch.termine().anzahl(), GetParam().zeilenDanach);
    // A second book reads the file afresh, which shows that the rows were written and not just
    // kept in memory.
    Terminbuch wieder(datei_);
    wieder.laden(Heute);
    EXPECT_EQ(Daten(wieder.termine()), Daten(buch.termine()));
    // After its own write the book holds the stamp of the new file; otherwise the next command
    // would take that write for a change from outside.
    EXPECT_EQ(buch.stempel(), StempelLesen(datei_));
}

INSTANTIATE_TEST_SUITE_P(Befehle, SchreibenScheitert, testing::ValuesIn(Befehle),
                         [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------ a file that could not be read

struct Kaputt {
    const char *name;
    std::function<void(const std::string &datei)> anlegen;
};

// Each entry creates a file that loading must refuse. The null byte case gives its length, 11,
// because the text would otherwise end before the null: nine bytes up to the line break, then the
// null and a semicolon.
const Kaputt KaputteDateien[] = {
    {"Kopf",
     [](const std::string &d) { std::ofstream(d) << "x;Zeilen;7;TageFrist\r\n24.12.2023;#;7;W\r\n"; }},
    {"NullBytes",
     [](const std::string &d) { std::ofstream(d, std::ios::binary) << std::string("2;Z;7;T\r\n\0;", 11); }},
    {"Leer", [](const std::string &d) { std::ofstream{d}; }},
    // Rows the lists cannot read refuse the file as a whole.
    {"Datum",
     [](const std::string &d) {
         // The row before the 31st of February is good, yet the test expects no rows at all: a
         // file is taken whole or not at all.
         std::ofstream(d) << "3;Zeilen;7;TageFrist\r\n24.12.2023;#;7;W\r\n31.02.2024;#;7;X\r\n";
     }},
    {"Frist",
     [](const std::string &d) { std::ofstream(d) << "2;Zeilen;7;TageFrist\r\n24.12.2023;#;sieben;W\r\n"; }},
    {"Verzeichnis", [](const std::string &d) { fs::create_directory(d); }},
};

class NachKaputterDatei : public Buch, public testing::WithParamInterface<Kaputt> {
  protected:
    // A directory has no bytes to compare, so a fixed word stands for it; before and after are
    // then equal only if it is still a directory.
    std::string inhalt() const { return fs::is_directory(datei_) ? "<dir>" : lies(); }
};

// Goes through a refused file in order: closing writes nothing, a change answered with no leaves
// everything alone, and a change answered with yes copies the old bytes aside before it writes.
TEST_P(NachKaputterDatei, EndeSchreibtNichtsUndAenderungFragt)
{
    GetParam().anlegen(datei_);
    const std::string vorher = inhalt();
    Terminbuch buch(datei_);
    // The kind of exception depends on what is broken, so any will do here; the state after it is
    // what counts.
    EXPECT_ANY_THROW(buch.laden(Heute));
    EXPECT_EQ(buch.ladezustand(), Ladezustand::Abgelehnt);
    EXPECT_EQ(buch.termine().anzahl(), 0);

    // The result is false because nothing was written. Writing here would put an empty table over
    // entries that may still be rescued by hand.
    EXPECT_FALSE(buch.ende().wert);
    EXPECT_EQ(inhalt(), vorher);

    int gefragt = 0;
    // The comma counts the call first and then returns the answer, so gefragt shows how often the
    // book asked.
    buch.setzeNeueDateiFrage([&] { return ++gefragt, false; });
    EXPECT_THROW(buch.eintragHinzufuegen({Heute, false, "7", "Neu"}), Abgebrochen);
    EXPECT_EQ(gefragt, 1);
    EXPECT_EQ(inhalt(), vorher);
    EXPECT_EQ(buch.termine().anzahl(), 0);
    EXPECT_FALSE(fs::exists(datei_ + ".bak"));

    buch.setzeNeueDateiFrage([&] { return ++gefragt, true; });
    // The backup must succeed before the file is replaced, so a failed copy ends the step even
    // though the user agreed.
    if (fs::is_directory(datei_)) {
        // A directory cannot be copied aside: nothing is written over it.
        EXPECT_THROW(buch.eintragHinzufuegen({Heute, false, "7", "Neu"}), Dateifehler);
        EXPECT_TRUE(fs::is_directory(datei_));
        return;
    }
    buch.eintragHinzufuegen({Heute, false, "7", "Neu"});
    // The backup holds the refused bytes exactly as they were, null bytes and broken rows
    // included.
    EXPECT_EQ(lies("save.csv.bak"), vorher);
    // Nothing of the refused file is taken over: the days are 5, although most of the broken files
    // say 7. The leading 2 goes with the single row.
    EXPECT_EQ(lies(), "2;Zeilen;5;TageFrist\r\n" + Zeilen({{D(0), "#", "7", "Neu"}}));
    // Asked once: the next change and "Ende" just write.
    buch.eintragHinzufuegen({Heute, false, "7", "Zwei"});
    EXPECT_TRUE(buch.ende().wert);
    // One question answered with no and one with yes; the two steps after that added none.
    EXPECT_EQ(gefragt, 2);
    EXPECT_FALSE(fs::exists(datei_ + ".bak2"));
}

INSTANTIATE_TEST_SUITE_P(Dateien, NachKaputterDatei, testing::ValuesIn(KaputteDateien),
                         [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------ never write what the reader refuses

TEST_F(Buch, UngueltigeEingabenWerdenAbgewiesen)
{
    struct Fall {
        Termineingabe eingabe;
        const char *meldung;
    };
    // Each input breaks one rule, so the message tells which check refused it. The text of a tab,
    // a space and a control character counts as empty too, because nothing readable is left of it.
    // The last date is one day past the end of the allowed range.
    const Fall faelle[] = {
        {{Heute, false, "7", ""}, "Es fehlen Angaben"},
        // The same rule as for a series: spaces alone are no information.
        {{Heute, false, "7", "   "}, "Es fehlen Angaben"},
        {{Heute, false, "7", "\t \x01"}, "Es fehlen Angaben"},
        {{Heute, false, "7,5", "x"}, "Die Erinnerungsfrist muss eine ganze Zahl sein."},
        {{Heute, false, "", "x"}, "Die Erinnerungsfrist muss eine ganze Zahl sein."},
        {{Heute, false, "7", "zwei\nZeilen"}, "Der Text darf keinen Zeilenumbruch enthalten."},
        {{TagAusDatum(9999, 12, 31) + 1, false, "7", "x"},
         "Das Datum muss zwischen dem 01.01.0001 und dem 31.12.9999 liegen."},
    };
    Terminbuch buch = geladen(beispiel);
    const std::string vorher = lies();
    for (const Fall &f : faelle) {
        try {
            buch.eintragHinzufuegen(f.eingabe);
            // Reached only if the input was accepted. ADD_FAILURE lets the loop go on, so one bad
            // case does not hide the others.
            ADD_FAILURE() << "angenommen: " << f.meldung;
        } catch (const Unausfuehrbar &h) {
            EXPECT_STREQ(h.what(), f.meldung);
        }
    }
    // One check after the loop is enough: a row accepted in any of the cases would still be in the
    // file and in the table.
    EXPECT_EQ(lies(), vorher);
    EXPECT_EQ(Daten(buch.termine()), beispiel);
}

// A series of spaces alone would make entries that say only " [zykl.]".
TEST_F(Buch, SerieOhneInformationWirdAbgewiesen)
{
    Terminbuch buch = geladen(beispiel);
    const std::string vorher = lies();
    for (const char *information : {"", "   ", "\t "}) {
        // The other fields stay valid, so only the information can be the reason for the refusal.
        Serie s = Woechentlich(3);
        s.information = information;
        try {
            buch.serieAnlegen(s, 1);
            ADD_FAILURE() << "angenommen: '" << information << "'";
        } catch (const Unausfuehrbar &h) {
            EXPECT_STREQ(h.what(), "Es fehlen Angaben");
        }
    }
    EXPECT_EQ(lies(), vorher);
}

// The semicolon separates the cells in the file, so one inside the text would be read back as the
// start of another column.
TEST_F(Buch, SemikolonWirdKomma)
{
    Terminbuch buch = geladen({});
    buch.eintragHinzufuegen({Heute, false, "7", "a;b"});
    EXPECT_EQ(Zelle(buch.termine()[0], Spalte::Information), "a,b");
}

// The size limit is checked before the file is touched, and the table in memory has to stay at its
// old rows as well.
TEST_F(Buch, ZuGrosseDateiWirdNichtGeschrieben)
{
    Terminbuch buch = geladen(beispiel);
    Serie s = Woechentlich(MaxZyklen);
    s.beginn = TagAusDatum(2000, 1, 1);
    // A row comes to about 4,025 bytes: 4,000 for the text, the rest for date, kind, days, the "
    // [zykl.]" ending and the line break. Some 8,340 such rows pass 32 MiB, which is 33,554,432
    // bytes.
    s.information = std::string(4000, 'x');
    const std::string vorher = lies();
    try {
        buch.serieAnlegen(s, 1);
        FAIL() << "40 MB geschrieben";
    } catch (const Dateifehler &f) {
        EXPECT_NE(std::string(f.what()).find("höchstens 32 MiB"), std::string::npos) << f.what();
    }
    EXPECT_EQ(lies(), vorher);
    EXPECT_EQ(Daten(buch.termine()), beispiel);
}

// Without a file the book makes up a first entry. Three days before the end of the calendar that
// entry must still fall on a day the reader accepts, or the book would write a file that it
// refuses at the next start.
TEST_F(Buch, ErsterTerminAmEndeDesKalenders)
{
    Terminbuch buch(datei_);
    buch.laden(TagAusDatum(9999, 12, 29));
    EXPECT_EQ(Zelle(buch.termine()[0], Spalte::Datum), "31.12.9999");
    // No command was given, yet closing writes the file, so that the second book below has one to
    // read.
    EXPECT_TRUE(buch.ende().wert);
    Terminbuch wieder(datei_);
    EXPECT_NO_THROW(wieder.laden(TagAusDatum(9999, 12, 29)));
}

TEST_F(Buch, LangerFalscherTextWirdInDerMeldungGekuerzt)
{
    // A million and more digits, as a damaged file might hold them. The message keeps the first 80
    // and an ellipsis, so it still fits a dialog.
    const std::string lang(1 << 20, '9');
    try {
        TextZuDatum(lang);
        FAIL();
    } catch (const Konvertierungsfehler &f) {
        const std::string m = f.what();
        EXPECT_LT(m.size(), 200u);
        EXPECT_NE(m.find(std::string(80, '9') + "…'"), std::string::npos) << m;
    }
}

// ------------------------------------------------ the file keeps its coding

TEST_F(Buch, SpeichernBehaeltDieKodierung)
{
    struct Fall {
        const char *name;
        std::string datei;
        std::string info; // added with "neu"
        std::string erwartet;
    };
    const std::string bom = "\xEF\xBB\xBF";
    // The byte FC is "ü" in Windows-1252 but not valid UTF-8, which tells the two codings apart.
    // In the last case "€" would still fit into Windows-1252, but "☺" would not, so the whole file
    // changes to UTF-8 and gets the mark. The header goes from 2 to 3 because there are now two
    // rows.
    const Fall faelle[] = {
        {"UTF-8 bleibt UTF-8", Kopf() + "01.01.2030;#;7;Müller\r\n", "Bär",
         "3;Zeilen;7;TageFrist\r\n01.01.2030;#;7;Bär\r\n01.01.2030;#;7;Müller\r\n"},
        {"UTF-8 mit Marke behält sie", bom + Kopf() + "01.01.2030;#;7;Müller\r\n", "Bär",
         bom + "3;Zeilen;7;TageFrist\r\n01.01.2030;#;7;Bär\r\n01.01.2030;#;7;Müller\r\n"},
        {"Windows-1252 bleibt Windows-1252", Kopf() + "01.01.2030;#;7;M\xFCller\r\n", "B\xC3\xA4r",
         "3;Zeilen;7;TageFrist\r\n01.01.2030;#;7;B\xE4r\r\n01.01.2030;#;7;M\xFCller\r\n"},
        {"Windows-1252 mit mehr wird UTF-8 mit Marke", Kopf() + "01.01.2030;#;7;M\xFCller\r\n", "€ ☺",
         bom + "3;Zeilen;7;TageFrist\r\n01.01.2030;#;7;Müller\r\n01.01.2030;#;7;€ ☺\r\n"},
    };
    for (const Fall &f : faelle) {
        schreibe(f.datei);
        Terminbuch buch(datei_);
        buch.laden(Heute);
        // The text comes in as UTF-8 whatever the file uses; turning it into the file's coding is
        // the book's task when it saves.
        buch.eintragHinzufuegen({TagAusDatum(2030, 1, 1), false, "7", f.info});
        EXPECT_EQ(lies(), f.erwartet) << f.name;
    }
}

} // namespace

namespace {

// ------------------------------------------------ changes made outside are kept

// What another program does to the file while the book is open.
struct Aussen {
    const char *name;
    // Works on the rows, not on the file: the test writes the result out, so the same change
    // serves as the outside edit and as the expectation.
    std::function<void(std::vector<Zeile> &)> tun;
};

// These touch rows 2 and 3 or the end of the list. The book's own commands use row 0 or add one,
// so the two changes do not meet and row 0 stays where it is.
const Aussen AussenAenderungen[] = {
    {"hinzugefuegt",
     [](std::vector<Zeile> &z) {
         z.push_back({"01.05.2024", "#", "3", "von aussen"});
     }},
    {"geaendert", [](std::vector<Zeile> &z) { z[2][3] = "Oma Erna"; }},
    {"geloescht", [](std::vector<Zeile> &z) { z.erase(z.begin() + 3); }},
};

struct Innen {
    const char *name;
    std::function<void(Terminbuch &)> vorher; // before the outside change
    std::function<Schrittergebnis<>(Terminbuch &)> tun;
    // Repeats by hand what the command should do, applied after the outside change, which gives
    // the merged result expected in the file.
    std::function<void(std::vector<Zeile> &)> wirkung; // on the rows the outside left
};

const Innen InnenBefehle[] = {
    {"neu", [](Terminbuch &) {},
     [](Terminbuch &b) {
         return b.eintragHinzufuegen({Heute + 2, false, "7", "Neu"});
     },
     [](std::vector<Zeile> &z) {
         z.push_back({D(2), "#", "7", "Neu"});
     }},
    {"aendern", [](Terminbuch &) {},
     [](Terminbuch &b) {
         return b.eintragErsetzen({D(1), "#", "7", "Zahnarzt"}, 1, {Heute + 1, false, "7", "Zahnarzt 9 Uhr"});
     },
     [](std::vector<Zeile> &z) { z[0][3] = "Zahnarzt 9 Uhr"; }},
    {"loeschen", [](Terminbuch &) {},
     [](Terminbuch &b) {
         return b.loeschen({D(1), "#", "7", "Zahnarzt"});
     },
     [](std::vector<Zeile> &z) { z.erase(z.begin()); }},
    {"ende", [](Terminbuch &) {},
     [](Terminbuch &b) {
         // Closing returns a bool besides the usual result. It is checked here and then dropped,
         // so that all commands share one return type and the test can still ask for
         // aussenGeaendert.
         Schrittergebnis<bool> e = b.ende();
         EXPECT_TRUE(e.wert);
         return OhneWert(std::move(e));
     },
     [](std::vector<Zeile> &) {}},
};

// Combine pairs each outside change with each command: 3 times 4 makes 12 tests, named for example
// "geaendert_loeschen".
class AussenUndInnen : public Buch, public testing::WithParamInterface<std::tuple<Aussen, Innen>> {};

TEST_P(AussenUndInnen, BeideAenderungenSindInDerDatei)
{
    const auto &[aussen, innen] = GetParam();
    Terminbuch buch = geladen(beispiel);
    // Set in the book but not saved, while the outside file below says 7. The merge takes rows
    // from the file, but this setting from the book.
    buch.setzeTage(9);
    innen.vorher(buch);

    std::vector<Zeile> erwartet = beispiel;
    aussen.tun(erwartet);
    // The blank line at the end adds two bytes, so the stamp differs even when both writes fall
    // into the same clock tick; the reader skips it.
    schreibe(Kopf(7) + Zeilen(erwartet) + "\r\n"); // another size, whatever the clock says
    // Must come after the file is written, or the outside file would already hold the book's own
    // change.
    innen.wirkung(erwartet);

    EXPECT_TRUE(innen.tun(buch).aussenGeaendert);
    Terminbuch wieder(datei_);
    wieder.laden(Heute);
    std::vector<Zeile> inDatei = Daten(wieder.termine());
    // Only the set of rows matters here. The book puts rows into its own order when it saves,
    // while the expectation keeps the order of the edits.
    std::sort(inDatei.begin(), inDatei.end());
    std::sort(erwartet.begin(), erwartet.end());
    EXPECT_EQ(inDatei, erwartet);
    EXPECT_EQ(wieder.tage(), 9) << "the days setting is the window's";
    // The open book must show the merged rows too, not only write them.
    EXPECT_EQ(Daten(buch.termine()), Daten(wieder.termine()));

    // The next command finds nothing changed outside.
    EXPECT_FALSE(buch.eintragHinzufuegen({Heute, false, "1", "danach"}).aussenGeaendert);
}

INSTANTIATE_TEST_SUITE_P(Faelle, AussenUndInnen,
                         testing::Combine(testing::ValuesIn(AussenAenderungen),
                                          testing::ValuesIn(InnenBefehle)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_F(Buch, AussenGeloeschterEintragWirdWederGeaendertNochGeloescht)
{
    // Changing and deleting both look for the old row in the fresh file, so both have to notice
    // that it is gone.
    for (const bool aendern : {true, false}) {
        Terminbuch buch = geladen(beispiel);
        std::vector<Zeile> aussen = beispiel;
        aussen.erase(aussen.begin() + 1);
        const std::string datei = Kopf() + Zeilen(aussen);
        schreibe(datei);
        try {
            if (aendern)
                buch.eintragErsetzen({D(5), "#", "2", "Meeting"}, 2, {Heute, false, "2", "Meeting 10 Uhr"});
            else
                buch.loeschen({D(5), "#", "2", "Meeting"});
            ADD_FAILURE() << "kein Hinweis";
        } catch (const Unausfuehrbar &h) {
            EXPECT_STREQ(h.what(), aendern
                                       ? "Der Termin, der geändert werden sollte, ist nicht mehr vorhanden."
                                       : "Der Termin, der gelöscht werden sollte, ist nicht mehr vorhanden.");
        }
        // The refused command leaves the outside version alone, byte for byte.
        EXPECT_EQ(lies(), datei);
        // While idle the window takes the fresh table.
        EXPECT_TRUE(buch.neuLadenFallsGeaendert().wert);
        EXPECT_EQ(Daten(buch.termine()), aussen);
        // The first call took over the new stamp, so the second has nothing to do.
        EXPECT_FALSE(buch.neuLadenFallsGeaendert().wert);
    }
}

// "löschen" takes the entry asked about, found by its content wherever it
// is: exactly one row goes, also when equal rows are there.
TEST_F(Buch, LoeschenNimmtGenauEineGleicheZeile)
{
    const Zeile chor{D(3), "#", "1", "Chor"};
    const Zeile arzt{D(2), "#", "3", "Arzt"};
    struct Fall {
        const char *name;
        std::vector<Zeile> zeilen;
        std::vector<Zeile> danach;
    };
    // The doubled row stands apart in one case and together in the other, since a delete that
    // removes every match, or only neighbours, would give a different count in one of them.
    const Fall faelle[] = {
        {"eine", {arzt, chor}, {arzt}},
        {"zwei gleiche, getrennt", {chor, arzt, chor}, {arzt, chor}},
        {"zwei gleiche, beisammen", {chor, chor, arzt}, {chor, arzt}},
    };
    for (const Fall &f : faelle) {
        Terminbuch buch = geladen(f.zeilen);
        buch.loeschen(chor);
        std::vector<Zeile> inDatei;
        {
            Terminbuch wieder(datei_);
            wieder.laden(Heute);
            inDatei = Daten(wieder.termine());
        }
        std::vector<Zeile> erwartet = f.danach;
        std::sort(inDatei.begin(), inDatei.end());
        std::sort(erwartet.begin(), erwartet.end());
        EXPECT_EQ(inDatei, erwartet) << f.name;
        EXPECT_EQ(Daten(buch.termine()).size(), f.danach.size()) << f.name;
    }
}

// A save changes size and time of the file as an outside edit does. The book has to remember the
// stamp of its own write to tell them apart.
TEST_F(Buch, EigeneSpeicherungGiltNichtAlsAussenAenderung)
{
    Terminbuch buch = geladen(beispiel);
    EXPECT_FALSE(buch.eintragHinzufuegen({Heute, false, "7", "eins"}).aussenGeaendert);
    EXPECT_FALSE(buch.neuLadenFallsGeaendert().wert);
}

// The command reads the changed file before it writes. As that fails, neither side is altered: the
// broken text stays for its owner, and the book goes on with the rows it had.
TEST_F(Buch, AussenKaputtGeschriebenBleibtUnberuehrt)
{
    Terminbuch buch = geladen(beispiel);
    schreibe("kaputt;Zeilen;7;TageFrist\r\n");
    EXPECT_THROW(buch.eintragHinzufuegen({Heute, false, "7", "Neu"}), Konvertierungsfehler);
    EXPECT_EQ(lies(), "kaputt;Zeilen;7;TageFrist\r\n");
    EXPECT_EQ(Daten(buch.termine()), beispiel);
}

} // namespace

namespace {

// ------------------------------------------------ import as one step

const char *const Kontakte = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Oma\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ohne Geburtstag\r\nEND:VCARD\r\n";

// Of the three contacts, Anna is new, Oma is already in beispiel with the same date, and the third
// has no birthday. So one is added, one counted as present, one as without birthday, and 7 rows
// become 8.
TEST_F(Buch, ImportFuegtNurNeuesHinzuInEinemSchritt)
{
    Terminbuch buch = geladen(beispiel);
    sperren();
    EXPECT_THROW(buch.importieren(ImportAusText(Kontakte, "k.vcf", Heute)), Dateifehler);
    // All or nothing: when the write fails, not even Anna may stay in the table.
    EXPECT_EQ(Daten(buch.termine()), beispiel);
    freigeben();

    const Dublettenpruefung a = buch.importieren(ImportAusText(Kontakte, "k.vcf", Heute)).wert;
    EXPECT_EQ(rimbel::Texte(a.neu), (std::vector<Zeile>{{"17.03.1960", "*", "7", "Anna Berg"}}));
    EXPECT_EQ(a.schonVorhanden, 1);
    EXPECT_EQ(a.ohneGeburtstag, 1);
    Terminbuch wieder(datei_);
    wieder.laden(Heute);
    EXPECT_EQ(wieder.termine().anzahl(), 8);
    EXPECT_EQ(Zelle(wieder.termine()[0], Spalte::Information), "Anna Berg") << "sorted by information";

    // Nothing new: nothing written.
    const Dateistempel stempel = buch.stempel();
    EXPECT_TRUE(buch.importieren(ImportAusText(Kontakte, "k.vcf", Heute)).wert.neu.empty());
    // An equal stamp shows that the file was not written again, not even with the same content.
    EXPECT_EQ(StempelLesen(datei_), stempel);
}

TEST_F(Buch, ExportUndImportInEinenLeerenOrdnerGebenDieselbenEintraege)
{
    Terminbuch buch = geladen(beispiel);
    const std::string ics = KalenderExportieren(buch.termine().eintraege(), 0);
    fs::create_directory(dir_ / "leer");
    Terminbuch neu((dir_ / "leer" / "save.csv").string());
    neu.laden(Heute); // no file: the default first entry
    // The default entry would otherwise be one row too many in the comparison below.
    neu.loeschen(neu.termine()[0].texte());
    neu.importieren(ImportAusText(ics, "k.ics", Heute));
    std::vector<Zeile> a = Daten(buch.termine()), b = Daten(neu.termine());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

} // namespace

// ------------------------------------------------ what others leave behind

TEST_F(Buch, SteuerzeichenAusEingefuegtemTextWerdenEntfernt)
{
    struct Fall {
        std::string eingabe;
        std::string gespeichert;
    };
    // A tab becomes a space, so the words stay apart; other control characters are dropped. Of the
    // escape sequence only the escape byte goes, its printable rest "[31m" stays. The first text
    // gives its length, 9, to carry the null byte along.
    const Fall faelle[] = {
        {std::string("Anna\0Berg", 9), "AnnaBerg"},
        {"Tab\tgetrennt", "Tab getrennt"},
        {"Glocke\a und Escape\x1b[31m", "Glocke und Escape[31m"},
        {"Entf\x7f", "Entf"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.gespeichert);
        Terminbuch buch = geladen(beispiel);
        buch.eintragHinzufuegen({Heute + 2, false, "3", f.eingabe});
        Serie s;
        s.art = Serienart::Zyklisch;
        s.beginn = Heute;
        s.intervall = 3;
        s.anzahl = 2;
        // The days of a series can carry a stray null byte too; the row must then say plain 1, as
        // the search for ";1;" below checks.
        s.frist = std::string("1\0", 2);
        s.information = "Serie " + f.eingabe;
        buch.serieAnlegen(s, 1);
        // The next start reads every row.
        Terminbuch neu(datei_);
        ASSERT_NO_THROW(neu.laden(Heute));
        const std::string inhalt = lies();
        // The search runs from the days to the line break, so a byte left over at either end of
        // the text would make it fail.
        EXPECT_NE(inhalt.find(";3;" + f.gespeichert + "\r\n"), std::string::npos) << inhalt;
        EXPECT_NE(inhalt.find(";1;Serie " + f.gespeichert + " [zykl.]\r\n"), std::string::npos) << inhalt;
    }
    // Nothing but control characters is no text.
    Terminbuch buch = geladen(beispiel);
    // Cleaning comes before the check for empty text, so what is left here is refused like a blank
    // entry.
    EXPECT_THROW(buch.eintragHinzufuegen({Heute, false, "1", std::string("\0\x01", 2)}), Unausfuehrbar);
}

TEST_F(Buch, AussenUnlesbareZeileWirdNichtUebernommen)
{
    struct Fall {
        const char *name;
        std::string zeile;
    };
    // The first row has no full date, the second has a good date but no number for the days.
    const Fall faelle[] = {
        {"Bruchstück", "01.01;;;\r\n"},
        {"Frist keine Zahl", D(2) + ";#;bald;Text\r\n"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        Terminbuch buch = geladen(beispiel);
        // Line 1 is the header, then the seven entries and a blank line.
        const std::string aussen = Kopf() + Zeilen(beispiel) + "\r\n" + f.zeile;
        schreibe(aussen);
        try {
            buch.eintragHinzufuegen({Heute + 2, false, "3", "Meins"});
            ADD_FAILURE() << "gespeichert";
        } catch (const Dateifehler &e) {
            EXPECT_NE(std::string(e.what()).find(datei_), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Zeile 10"), std::string::npos) << e.what();
        }
        EXPECT_EQ(lies(), aussen);
    }
}

TEST_F(Buch, HalbGeschriebeneDateiWirdNichtGenommen)
{
    // Another program keeps writing without finishing the last line.
    Terminbuch buch = geladen(beispiel);
    // The last line stops after its second semicolon and has no line break, which is how the book
    // can tell that more may follow.
    schreibe(Kopf() + Zeilen(beispiel) + D(3) + ";#;");
    std::atomic<bool> fertig = false;
    std::thread schreiber([&] {
        // One byte every 20 ms keeps the file growing, and no line break ever comes, so waiting
        // does not help and the book has to give up with a message.
        for (int i = 0; !fertig; ++i) {
            std::ofstream aus(datei_, std::ios::binary | std::ios::app);
            aus << "x";
            aus.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    try {
        buch.eintragHinzufuegen({Heute + 2, false, "3", "Meins"});
        ADD_FAILURE() << "gespeichert";
    } catch (const Dateifehler &e) {
        EXPECT_NE(std::string(e.what()).find("gerade von einem anderen Programm geschrieben"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(datei_), std::string::npos) << e.what();
    }
    // The writer has to be stopped and joined before the file is written anew below, or it would
    // add another "x" to the finished text.
    fertig = true;
    schreiber.join();
    EXPECT_EQ(lies().find("Meins"), std::string::npos);
    // Finished, it is taken; a last line without its break that stays so too.
    schreibe(Kopf() + Zeilen(beispiel) + D(3) + ";#;1;Fremd");
    buch.eintragHinzufuegen({Heute + 2, false, "3", "Meins"});
    // The book ends the last row when it saves; without that, the next row would run on in the
    // same line.
    EXPECT_NE(lies().find("Fremd\r\n"), std::string::npos);
    EXPECT_NE(lies().find("Meins\r\n"), std::string::npos);
}

TEST_F(Buch, AussenGeloeschteDateiWirdNeuAngelegtUndGesagt)
{
    Terminbuch buch = geladen(beispiel);
    fs::remove(datei_);
    // The missing file does not stop the step, but the result says that it was created, so the
    // user can be told. The second step finds a file again and reports nothing.
    EXPECT_TRUE(buch.eintragHinzufuegen({Heute + 2, false, "3", "Meins"}).neuAngelegt);
    EXPECT_NE(lies().find("Meins"), std::string::npos);
    EXPECT_FALSE(buch.eintragHinzufuegen({Heute + 2, false, "3", "Noch eins"}).neuAngelegt);
}

TEST_F(Buch, AbgelehnteDateiWirdNachReparaturGeladen)
{
    // The length, 7, keeps the null byte at the end of the text.
    schreibe(Kopf() + std::string("kaputt\0", 7));
    Terminbuch buch(datei_);
    EXPECT_THROW(buch.laden(Heute), Dateifehler);
    // The refused file has not changed, so it is not read again and no second error comes up.
    EXPECT_FALSE(buch.neuLadenFallsGeaendert().wert);
    // Mended, but with a row the lists cannot read: still refused, as at
    // the start, and tried again only once it changes.
    schreibe(Kopf() + "31.02.2026;#;7;kein Tag\r\n");
    EXPECT_THROW(buch.neuLadenFallsGeaendert(), Konvertierungsfehler);
    EXPECT_EQ(buch.ladezustand(), Ladezustand::Abgelehnt);
    // The failed attempt has noted the stamp of this version too. Otherwise a watcher would bring
    // up the same error each time it looks.
    EXPECT_FALSE(buch.neuLadenFallsGeaendert().wert);
    schreibe(Kopf() + Zeilen(beispiel));
    EXPECT_TRUE(buch.neuLadenFallsGeaendert().wert);
    EXPECT_EQ(buch.ladezustand(), Ladezustand::Geladen);
    EXPECT_EQ(Daten(buch.termine()), beispiel);
    // The first change now keeps the repaired entries, without a backup.
    buch.eintragHinzufuegen({Heute + 2, false, "3", "Meins"});
    // Once the mended file is loaded, the state is no longer Abgelehnt, so the change goes the
    // ordinary way without question or copy.
    EXPECT_FALSE(fs::exists(datei_ + ".bak"));
    EXPECT_NE(lies().find("Onkel"), std::string::npos);
}

// ------------------------------------------------ another program at the same time

namespace {

// What another careful program does to add one line: it locks the file as
// the book does, then appends, rewrites it in place in two parts, or
// replaces it by rename.
void AussenHinzufuegen(const std::string &datei, int art, const std::string &zeile)
{
    // The other programs keep out of each other's way (they know nothing
    // of the book's lock).
    const int untereinander = ::open((datei + ".aussen").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::flock(untereinander, LOCK_EX);
    int fd = -1;
    // The book saves by putting a new file in the old one's place. Between open and flock the name
    // may therefore come to mean another file, and the lock would sit on the one replaced. Only
    // when the inode behind the name is the one opened does the lock protect the right file;
    // otherwise it tries again.
    for (;;) {
        fd = ::open(datei.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return;
        ::flock(fd, LOCK_EX);
        struct stat offen {
        }, jetzt{};
        ::fstat(fd, &offen);
        if (::stat(datei.c_str(), &jetzt) == 0 && jetzt.st_ino == offen.st_ino)
            break;
        ::close(fd);
    }
    std::string inhalt;
    char puffer[65536];
    // Reads at an offset equal to what is already collected, until nothing more comes, so the
    // descriptor's own position plays no part.
    for (ssize_t n; (n = ::pread(fd, puffer, sizeof puffer, static_cast<off_t>(inhalt.size()))) > 0;)
        inhalt.append(puffer, static_cast<size_t>(n));
    inhalt += zeile;
    if (art == 0) {
        ::lseek(fd, 0, SEEK_END);
        EXPECT_EQ(::write(fd, zeile.data(), zeile.size()), static_cast<ssize_t>(zeile.size()));
    } else if (art == 1) {
        // The file is empty for a moment and then half full for 2 ms. The cut falls at any byte,
        // so a reader that ignored the lock could meet half a line.
        EXPECT_EQ(::ftruncate(fd, 0), 0);
        const size_t haelfte = inhalt.size() / 2;
        EXPECT_EQ(::pwrite(fd, inhalt.data(), haelfte, 0), static_cast<ssize_t>(haelfte));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(::pwrite(fd, inhalt.data() + haelfte, inhalt.size() - haelfte, static_cast<off_t>(haelfte)),
                  static_cast<ssize_t>(inhalt.size() - haelfte));
    } else {
        // One fixed name is enough, as the lock among the outside programs lets only one of them
        // get here at a time.
        const std::string temp = datei + ".neu";
        std::ofstream(temp, std::ios::binary | std::ios::trunc) << inhalt;
        EXPECT_EQ(::rename(temp.c_str(), datei.c_str()), 0);
    }
    ::close(fd);
    ::close(untereinander);
}

// One that writes its rows as it computes them: in place, without the
// book's lock, whole lines, a pause of seconds, the rest.
void LangsamHinzufuegen(const std::string &datei, const std::string &zeile, std::chrono::milliseconds pause)
{
    // The same side lock as above, held through the whole pause, so the other outside writers
    // wait. The book does not know it and can save in the middle of the pause.
    const int untereinander = ::open((datei + ".aussen").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::flock(untereinander, LOCK_EX);
    const int fd = ::open(datei.c_str(), O_RDWR | O_CLOEXEC);
    std::string inhalt;
    char puffer[65536];
    for (ssize_t n; (n = ::pread(fd, puffer, sizeof puffer, static_cast<off_t>(inhalt.size()))) > 0;)
        inhalt.append(puffer, static_cast<size_t>(n));
    inhalt += zeile;
    // Cuts after the last line break in the first half, so that what stands there during the pause
    // looks like a complete file. If there is none, rfind gives npos, adding 1 wraps to 0, and the
    // first part is empty.
    const size_t bruch = inhalt.rfind('\n', inhalt.size() / 2) + 1;
    EXPECT_EQ(::ftruncate(fd, 0), 0);
    EXPECT_EQ(::pwrite(fd, inhalt.data(), bruch, 0), static_cast<ssize_t>(bruch));
    std::this_thread::sleep_for(pause);
    // Goes to the file opened at the start, even if the book has put another one under that name
    // by now. These are the late rows the book must still pick up.
    EXPECT_EQ(::pwrite(fd, inhalt.data() + bruch, inhalt.size() - bruch, static_cast<off_t>(bruch)),
              static_cast<ssize_t>(inhalt.size() - bruch));
    ::close(fd);
    ::close(untereinander);
}

} // namespace

namespace {

// What a program that writes its rows as it computes them does (a script, a
// slow network folder): it rewrites the file in place without a lock, the
// first `bruch` bytes, a pause, then the rest.
void LangsamUmschreiben(const std::string &datei, const std::string &inhalt, size_t bruch,
                        std::chrono::milliseconds pause)
{
    const int fd = ::open(datei.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, 0), 0);
    EXPECT_EQ(::pwrite(fd, inhalt.data(), bruch, 0), static_cast<ssize_t>(bruch));
    std::this_thread::sleep_for(pause);
    EXPECT_EQ(::pwrite(fd, inhalt.data() + bruch, inhalt.size() - bruch, static_cast<off_t>(bruch)),
              static_cast<ssize_t>(inhalt.size() - bruch));
    ::close(fd);
}

// Until the book has taken over every file it kept, as the window's watcher
// does it: the book's descriptor says when to look again.
// Returns the warnings of the steps that took over what was written.
std::vector<std::string> NachlaufWieDasFenster(Terminbuch &buch)
{
    std::vector<std::string> warnungen;
    // A limit, so that a book that never finishes makes the checks after this fail instead of
    // hanging the run.
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (buch.nachlaufOffen() && std::chrono::steady_clock::now() < ende) {
        // The wait ends after a second at the latest, and the book is asked either way. A negative
        // descriptor does no harm, as poll skips it and just waits.
        pollfd melder{buch.nachlaufMelder(), POLLIN, 0};
        ::poll(&melder, 1, 1000);
        for (std::string &w : buch.neuLadenFallsGeaendert().warnungen)
            warnungen.push_back(std::move(w));
    }
    return warnungen;
}

// Works on its own copy, so the caller's rows keep their order.
std::vector<Zeile> Sortiert(std::vector<Zeile> zeilen)
{
    std::sort(zeilen.begin(), zeilen.end());
    return zeilen;
}

// ------------------------------------------------ listeners

// Several listeners hear every step that wrote, in the order they came, for
// as long as their handles live; a step that wrote nothing tells nobody.
TEST_F(Buch, ZuhoererHoerenJedenSchritt)
{
    Terminbuch buch = geladen(beispiel);
    std::vector<std::string> gehoert;
    Schrittzuhoerer ordner = buch.nachSchrittAnmelden([&] { gehoert.push_back("Ordner"); });
    // Optional, so that this handle can be ended in the middle of the test while the other lives
    // on.
    std::optional<Schrittzuhoerer> adressen =
        buch.nachSchrittAnmelden([&] { gehoert.push_back("Adressbuch"); });

    buch.loeschen(buch.termine()[0].texte());
    EXPECT_EQ(gehoert, (std::vector<std::string>{"Ordner", "Adressbuch"}));

    sperren();
    EXPECT_THROW(buch.alteLoeschen(Heute), Dateifehler);
    EXPECT_EQ(gehoert.size(), 2u) << "a step that did not land is no change";
    freigeben();

    // Moved, the handle keeps its listener; gone, the listener is gone.
    Schrittzuhoerer verschoben = std::move(*adressen);
    // Destroys the handle that was moved from. It must not sign off the listener, which now
    // belongs to verschoben.
    adressen.reset();
    buch.alteLoeschen(Heute);
    EXPECT_EQ(gehoert, (std::vector<std::string>{"Ordner", "Adressbuch", "Ordner", "Adressbuch"}));
    verschoben.abmelden();
    // Closing writes and so counts as a step. Only "Ordner" is still signed on, which makes 4
    // calls into 5.
    buch.ende();
    EXPECT_EQ(gehoert.back(), "Ordner");
    EXPECT_EQ(gehoert.size(), 5u);
}

// A listener that makes a step of its own, or removes another listener,
// while it is told: the removed one is not told any more, the step's own
// listeners run inside, and what the first step found from outside stays.
TEST_F(Buch, ZuhoererDuerfenSchritteMachenUndAbmelden)
{
    Terminbuch buch = geladen(beispiel);
    int zweiter = 0, schritte = 0;
    // Declared before the first listener, whose function refers to it, and filled after it, so
    // that the first listener is told first and can still remove the second.
    std::optional<Schrittzuhoerer> andere;
    Schrittzuhoerer erster = buch.nachSchrittAnmelden([&] {
        // The step made in here calls this listener again. Without the count it would start
        // another one each time and not come to an end.
        if (++schritte == 1) {
            andere->abmelden();
            buch.uebernehmen([](Termintabelle &t) {
                ZeilenAnhaengen(t, {{D(9), "#", "1", "Vom Ordner"}});
                return true;
            });
        }
    });
    andere = buch.nachSchrittAnmelden([&] { ++zweiter; });

    // Another program adds a row before the step.
    schreibe(Kopf() + Zeilen(beispiel) + Zeilen({{D(3), "#", "1", "Von aussen"}}));
    const Schrittergebnis<> geloescht = buch.loeschen(buch.termine()[0].texte());

    // Once for the delete and once for the step made inside it.
    EXPECT_EQ(schritte, 2);
    EXPECT_EQ(zweiter, 0);
    // The inner step finds nothing new outside; its result must not replace that of the delete,
    // which did.
    EXPECT_TRUE(geloescht.aussenGeaendert);
    const std::string datei = lies();
    EXPECT_NE(datei.find("Vom Ordner"), std::string::npos) << datei;
    EXPECT_NE(datei.find("Von aussen"), std::string::npos) << datei;
}

} // namespace

TEST_F(Buch, LangsamerSchreiberVerliertNichtsWaehrendOk)
{
    // The other program writes ten rows anew, the last one its own; it
    // pauses 2.5 s, longer than a file without its last line break is
    // otherwise waited for.
    std::vector<Zeile> zehn;
    for (int i = 1; i <= 10; ++i)
        zehn.push_back({DatumText(TagAusDatum(2031, 3, i)), "#", "3", "Eintrag " + std::to_string(i)});
    const std::string inhalt = Kopf() + Zeilen(zehn);
    // The cuts are measured from here. Three bytes further on, the file ends in "Ein"; back at the
    // line break before it, the file holds the header and three whole rows.
    const size_t vierte = inhalt.find("Eintrag 4");
    struct Fall {
        const char *name;
        size_t bruch;
    };
    const Fall faelle[] = {
        // The book waits for the rest: a half line is never an entry.
        {"mitten in einer Zeile", vierte + 3},
        // The book takes the whole lines; the rest goes into the file its
        // save replaced and is taken over once the program closes it.
        {"nach ganzen Zeilen", inhalt.rfind('\n', vierte) + 1},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        // The book knows the first nine rows; the tenth comes only with the writer's version.
        Terminbuch buch = geladen({zehn.begin(), zehn.end() - 1});
        std::thread schreiber(LangsamUmschreiben, datei_, inhalt, f.bruch, std::chrono::milliseconds(2500));
        // Time for the writer to empty the file and write its first part, so the command falls
        // into the pause of 2.5 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> warnungen =
            buch.eintragHinzufuegen({Heute + 2, false, "3", "Meins"}).warnungen;
        // In the second case the book has saved a file with three of the rows plus its own. The
        // other seven arrive only here, when the writer has closed the replaced file.
        for (std::string &w : NachlaufWieDasFenster(buch))
            warnungen.push_back(std::move(w));
        schreiber.join();
        EXPECT_FALSE(buch.nachlaufOffen());

        std::vector<Zeile> erwartet = zehn;
        erwartet.push_back({D(2), "#", "3", "Meins"});
        erwartet = Sortiert(erwartet);
        Terminbuch danach(datei_);
        danach.laden(Heute);
        EXPECT_EQ(Sortiert(Daten(danach.termine())), erwartet);
        EXPECT_EQ(Sortiert(Daten(buch.termine())), erwartet);
        // The text after the check is built only if it fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(warnungen.empty()) << warnungen.front();
    }
}

// Three writers work on one file: a child process that keeps the book's lock, a slow thread that
// does not, and the book itself. Each numbers its rows, so afterwards a lost or doubled row can be
// named.
TEST_F(Buch, AussenUndBuchSchreibenGleichzeitigUndNichtsGehtVerloren)
{
    schreibe(Kopf());
    Terminbuch buch(datei_);
    buch.laden(Heute);
    const auto dauer = std::chrono::milliseconds(2500);
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    // Forks before the thread below starts, as a child takes along only the thread that called
    // fork.
    const pid_t kind = ::fork();
    if (kind == 0) {
        const auto ende = std::chrono::steady_clock::now() + dauer;
        int n = 0;
        for (; std::chrono::steady_clock::now() < ende; ++n) {
            // Takes turns by n: append, rewrite in place, replace by rename. The number in the
            // text makes each row unique although the days repeat after 300.
            AussenHinzufuegen(datei_, n % 3, D(n % 300) + ";#;1;Aussen " + std::to_string(n) + "\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        // The child counts in its own copy of the memory, so the number has to go through the
        // pipe. _exit then leaves without destructors and without going on with the tests.
        if (::write(rohr[1], &n, sizeof n) != sizeof n)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(rohr[1]);
    const auto ende = std::chrono::steady_clock::now() + dauer;
    int langsam = 0;
    std::thread langsamer([&] {
        for (; std::chrono::steady_clock::now() < ende; ++langsam) {
            // A round takes at least 1.7 s with the pause below, so at most two begin within the
            // 2.5 s, and the last may end after them.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            LangsamHinzufuegen(datei_, D(langsam) + ";#;1;Langsam " + std::to_string(langsam) + "\r\n",
                               std::chrono::milliseconds(1500));
        }
    });
    int innen = 0;
    int wiederholt = 0;
    while (std::chrono::steady_clock::now() < ende) {
        try {
            // The number moves on only after success, so a failed step is tried again with the
            // same text. Had the failed one been written after all, the count below would be 2
            // instead of 1.
            buch.eintragHinzufuegen({Heute + innen % 300, false, "2", "Innen " + std::to_string(innen)});
            ++innen;
        } catch (const Dateifehler &) {
            ++wiederholt; // locked too long: "ok" again
        }
        // What the window's watcher does when a kept file is written to.
        pollfd melder{buch.nachlaufMelder(), POLLIN, 0};
        // Asks without waiting, so the loop goes on adding entries when there is nothing to take
        // over.
        if (melder.fd >= 0 && ::poll(&melder, 1, 0) > 0)
            buch.neuLadenFallsGeaendert();
    }
    // The slow writer must have closed its last file before the book can take over the rest of it;
    // only after the join may langsam be read as well.
    langsamer.join();
    NachlaufWieDasFenster(buch);
    int aussen = 0;
    // Waits until the child is done. The parent has closed its own writing end, so a child that
    // died without a count gives an end of file and a failed check instead of a hang.
    ASSERT_EQ(::read(rohr[0], &aussen, sizeof aussen), static_cast<ssize_t>(sizeof aussen));
    ::close(rohr[0]);
    int status = 0;
    ::waitpid(kind, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Terminbuch danach(datei_);
    danach.laden(Heute);
    // A text that is missing from the file counts as 0 and a doubled one as 2, so the checks for 1
    // find both.
    std::map<std::string, int> gezaehlt;
    for (const Zeile &z : Daten(danach.termine()))
        ++gezaehlt[z[3]];
    for (int i = 0; i < aussen; ++i)
        EXPECT_EQ(gezaehlt["Aussen " + std::to_string(i)], 1) << i;
    for (int i = 0; i < innen; ++i)
        EXPECT_EQ(gezaehlt["Innen " + std::to_string(i)], 1) << i;
    for (int i = 0; i < langsam; ++i)
        EXPECT_EQ(gezaehlt["Langsam " + std::to_string(i)], 1) << i;
    // The sum finds what the single checks cannot: rows that nobody wrote, such as one pieced
    // together from two halves.
    EXPECT_EQ(danach.termine().anzahl(), aussen + innen + langsam);
    std::printf("Nebenläufig: %d Einträge von außen, %d langsam, %d vom Buch, %d Wiederholungen\n", aussen,
                langsam, innen, wiederholt);
    // Both sides got to write, however busy the machine.
    EXPECT_GT(aussen, 0);
    EXPECT_GT(innen, 0);
}
