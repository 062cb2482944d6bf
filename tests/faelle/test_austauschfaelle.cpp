// The exchange program's use cases without the program: what each tells, in
// which form, and that a folder that cannot be used changes nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "abgleich/adressbuch.h"
#include "buch/terminbuch.h"
#include "data/fehler.h"
#include "data/uhr.h"
#include "faelle/austauschfaelle.h"
#include "gemeinsam/ordner.h"
#include "system/systemfehler.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

// A fixed day, handed on through FesteUhr, keeps the results independent of the day the tests run.
const Tag Heute = TagAusDatum(2026, 12, 15);
// One entry, Neujahr, which is why a fresh calendar folder receives exactly one file. Several
// tests compare save.csv with this text to show that it was not rewritten.
const std::string Daten = "2;Zeilen;7;TageFrist\r\n01.01.2030;#;7;Neujahr\r\n";

// A calendar with one all-day event. datum is written without separators, as in 20261224. Nothing
// is escaped, so text must not contain commas, semicolons, backslashes or line breaks.
std::string Ereignis(const std::string &uid, const std::string &datum, const std::string &text)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART;VALUE=DATE:" + datum + "\r\nSUMMARY:" + text +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A single contact whose bday carries hyphens, as in 1990-12-20, unlike the dates given to
// Ereignis. The values go in unescaped here as well.
std::string Karte(const std::string &uid, const std::string &name, const std::string &bday)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nBDAY:" + bday +
           "\r\nEND:VCARD\r\n";
}

// "{o}" stands for the test's folder, "{d}" for its data file.
std::string Einsetzen(std::string text, const std::string &ordner, const std::string &datei)
{
    // Each search starts again at the front until the placeholder is gone, so a value must not
    // contain its own placeholder. With the folder /tmp/x, "'{o}/datei'" becomes "'/tmp/x/datei'".
    for (const auto &[platz, wert] : {std::pair<std::string, std::string>{"{o}", ordner}, {"{d}", datei}})
        for (std::size_t i; (i = text.find(platz)) != std::string::npos;)
            text.replace(i, platz.size(), wert);
    return text;
}

// Names without their contents, and without descending into subfolders: enough to notice an entry
// that appeared or vanished, while changed bytes need a separate comparison.
std::set<std::string> Inhalt(const fs::path &ordner)
{
    std::set<std::string> namen;
    for (const auto &e : fs::directory_iterator(ordner))
        namen.insert(e.path().filename().string());
    return namen;
}

// The members are public because the preparation functions in Ordnerfall work on the fixture from
// outside.
class Austauschfall : public testing::Test {
  public:
    // Must stay the first member: o_ and datei_ are initialised from it, and members are built in
    // the order of their declaration.
    test::Ordner ordner_{"rimbel-austauschfall"};
    std::string o_ = ordner_.pfad().string();
    // This is just a path. A test that needs the data file writes it first.
    std::string datei_ = ordner_.datei("save.csv");
    FesteUhr uhr_{Heute};

    std::string einsetzen(const std::string &text) const { return Einsetzen(text, o_, datei_); }
    // Prepares a test through the real call, which also creates the folder and fills it. Since it
    // passes false for switching, it succeeds only while no other folder is remembered.
    void kalenderordnerMerken(const std::string &name)
    {
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_EQ(KalenderordnerSetzen(datei_, ordner_.datei(name), false, uhr_).ausgang, Ausgang::Erfolg);
    }
};

// ---------------------------------------------------------------- calendar folder

struct Ordnerfall {
    const char *name;
    // Runs after save.csv and "datei" are written and before the state is recorded. Left empty, it
    // is skipped, since calling an empty std::function throws.
    std::function<void(Austauschfall &)> vorher;
    std::string angabe; // under the test's folder
    // Consent to replace a remembered folder by another one; without it such a call is refused.
    bool wechseln;
    Ausgang ausgang;
    // The message, or the output when it landed.
    std::string text;
};

void PrintTo(const Ordnerfall &f, std::ostream *os)
{
    *os << f.name;
}

class Kalenderordner : public Austauschfall, public testing::WithParamInterface<Ordnerfall> {};

// A refused call must leave the data file, the state file and the folder's list of names as they
// were. A successful one may write, so there just the report is checked.
TEST_P(Kalenderordner, PruefungVorJederAenderung)
{
    const Ordnerfall &f = GetParam();
    ordner_.schreibe("save.csv", Daten);
    ordner_.schreibe("datei", "kein Ordner");
    if (f.vorher)
        f.vorher(*this);
    // Recorded after the preparation, because remembering a folder already writes files of its
    // own.
    const std::string daten = ordner_.lies("save.csv");
    const std::string zustand = ordner_.lies("save.csv.abgleich");
    // Also catches a state file or a calendar folder that a refused call would have created.
    const std::set<std::string> inhalt = Inhalt(ordner_.pfad());

    const Fallbericht b = KalenderordnerSetzen(datei_, ordner_.datei(f.angabe), f.wechseln, uhr_);
    EXPECT_EQ(b.ausgang, f.ausgang);
    EXPECT_FALSE(b.fehler);
    if (f.ausgang == Ausgang::Erfolg) {
        EXPECT_TRUE(b.meldungen.empty());
        ASSERT_TRUE(b.ausgabe);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(*b.ausgabe, (Falltext{einsetzen(f.text), Textform::Zeilen}));
        return;
    }
    // Comparing the whole vector also proves that there is no second message.
    EXPECT_EQ(b.meldungen, (std::vector<Falltext>{{einsetzen(f.text), Textform::Zeile}}));
    EXPECT_FALSE(b.ausgabe);
    EXPECT_EQ(ordner_.lies("save.csv"), daten);
    EXPECT_EQ(ordner_.lies("save.csv.abgleich"), zustand);
    EXPECT_EQ(Inhalt(ordner_.pfad()), inhalt);
}

// The end of the report for a folder that was empty before: the one entry of Daten goes out as one
// file and nothing comes in.
const std::string Geschrieben = ": hier 0 Einträge hinzugefügt, 0 geändert, 0 gelöscht; dort 1 Datei "
                                "geschrieben, 0 gelöscht.";

// "kalnder" stands for a mistyped name: without consent it is refused and the message gives the
// command for switching. "anders" is the same situation with consent, and the new folder is filled
// from scratch with one file.
INSTANTIATE_TEST_SUITE_P(
    Ordnerpruefung, Kalenderordner,
    testing::Values(
        Ordnerfall{"DateiStattOrdner",
                   {},
                   "datei",
                   false,
                   Ausgang::Aufruffehler,
                   "'{o}/datei' ist kein Ordner, sondern eine gewöhnliche Datei."},
        Ordnerfall{
            "OberordnerFehlt",
            {},
            "fehlt/kalender",
            false,
            Ausgang::Aufruffehler,
            "Der Ordner '{o}/fehlt/kalender' kann nicht angelegt werden: '{o}/fehlt' ist kein Ordner, in "
            "dem geschrieben werden darf."},
        Ordnerfall{
            "NeuerOrdner", {}, "kalender", false, Ausgang::Erfolg, "Abgleich mit {o}/kalender" + Geschrieben},
        Ordnerfall{
            "AndererAlsDerGemerkte", [](Austauschfall &t) { t.kalenderordnerMerken("kalender"); }, "kalnder",
            false, Ausgang::Aufruffehler,
            "{d} wird schon mit dem Kalenderordner '{o}/kalender' abgeglichen, nicht mit '{o}/kalnder'; "
            "es wurde nichts verändert. Wer bewusst zu diesem Ordner wechseln will, ruft auf: rimbel "
            "--abgleich-wechseln '{o}/kalnder'"},
        Ordnerfall{"GemerkterUeberEinenVerweis",
                   [](Austauschfall &t) {
                       // The same folder is reached by a second path. It must count as the
                       // remembered one, so no consent is needed and 0 files are written, while
                       // the report names the path as it was given.
                       t.kalenderordnerMerken("kalender");
                       fs::create_directory_symlink(t.ordner_.pfad() / "kalender",
                                                    t.ordner_.pfad() / "verweis");
                   },
                   "verweis", false, Ausgang::Erfolg,
                   "Abgleich mit {o}/verweis: hier 0 Einträge hinzugefügt, 0 geändert, 0 gelöscht; dort 0 "
                   "Dateien geschrieben, 0 gelöscht."},
        Ordnerfall{"BewusstGewechselt", [](Austauschfall &t) { t.kalenderordnerMerken("kalender"); },
                   "anders", true, Ausgang::Erfolg, "Abgleich mit {o}/anders" + Geschrieben}),
    [](const testing::TestParamInfo<Ordnerfall> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- address book

struct Adressbuchfall {
    const char *name;
    // The word "aus" is passed on as it stands and not turned into a path.
    std::string angabe; // under the test's folder, or "aus"
    Ausgang ausgang;
    // The failing cases give the text alone and so take the form that Falltext has by default.
    Falltext text; // the message, or the output when it landed
};

void PrintTo(const Adressbuchfall &f, std::ostream *os)
{
    *os << f.name;
}

class Adressbuch : public Austauschfall, public testing::WithParamInterface<Adressbuchfall> {};

// None of these cases may leave a trace: the data file keeps its bytes and no .adressbuch file
// appears beside it, even where switching off succeeds because nothing was followed.
TEST_P(Adressbuch, OrdnerNurLesbarOderAus)
{
    const Adressbuchfall &f = GetParam();
    ordner_.schreibe("save.csv", Daten);
    ordner_.schreibe("datei", "kein Ordner");
    const Fallbericht b =
        AdressbuchSetzen(datei_, f.angabe == "aus" ? f.angabe : ordner_.datei(f.angabe), uhr_);
    EXPECT_EQ(b.ausgang, f.ausgang);
    // Only the text holds placeholders; the form is taken over unchanged.
    const Falltext erwartet{einsetzen(f.text.text), f.text.form};
    if (f.ausgang == Ausgang::Erfolg) {
        EXPECT_TRUE(b.meldungen.empty());
        // An empty optional is unequal to any value, so a missing output fails here without being
        // dereferenced.
        EXPECT_EQ(b.ausgabe, erwartet);
    } else {
        EXPECT_EQ(b.meldungen, std::vector<Falltext>{erwartet});
        EXPECT_FALSE(b.ausgabe);
    }
    EXPECT_EQ(ordner_.lies("save.csv"), Daten);
    EXPECT_FALSE(fs::exists(datei_ + ".adressbuch"));
}

// A missing address book folder is an error, whereas a missing calendar folder is created if its
// parent exists. The reason comes from SystemfehlerText, so the test does not depend on the
// system's wording.
INSTANTIATE_TEST_SUITE_P(
    Adressbuchordner, Adressbuch,
    testing::Values(
        Adressbuchfall{
            "AusOhneAdressbuch", "aus", Ausgang::Erfolg, {"{d} folgte keinem Adressbuch.", Textform::Zeilen}},
        Adressbuchfall{"OrdnerFehlt",
                       "kontakte",
                       Ausgang::Aufruffehler,
                       {"Der Adressbuchordner '{o}/kontakte' lässt sich nicht lesen: " +
                        SystemfehlerText(ENOENT) + ". Es wurde nichts verändert."}},
        Adressbuchfall{
            "DateiStattOrdner",
            "datei",
            Ausgang::Aufruffehler,
            {"Der Adressbuchordner '{o}/datei' lässt sich nicht lesen: er ist kein Ordner, sondern eine "
             "gewöhnliche Datei. Es wurde nichts verändert."}}),
    [](const testing::TestParamInfo<Adressbuchfall> &i) { return std::string(i.param.name); });

// Follows a folder with one contact and then switches it off again. The birthday must arrive with
// the first call and outlive the second.
TEST_F(Austauschfall, AdressbuchFolgenUndVergessen)
{
    ordner_.schreibe("save.csv", Daten);
    fs::create_directory(ordner_.pfad() / "kontakte");
    ordner_.schreibe("kontakte/anna.vcf", Karte("anna", "Anna", "1990-12-20"));
    const Fallbericht gesetzt = AdressbuchSetzen(datei_, ordner_.datei("kontakte"), uhr_);
    EXPECT_EQ(gesetzt.ausgang, Ausgang::Erfolg);
    EXPECT_TRUE(gesetzt.meldungen.empty());
    ASSERT_TRUE(gesetzt.ausgabe);
    EXPECT_EQ(gesetzt.ausgabe->form, Textform::Zeilen);
    // The rule is the last part of the output and starts on a new line; the report before it is
    // left open.
    EXPECT_TRUE(gesetzt.ausgabe->text.ends_with("\n" + AdressbuchRegel())) << gesetzt.ausgabe->text;
    // BDAY 1990-12-20 arrives as 20.12.1990, with the year of birth kept.
    EXPECT_NE(ordner_.lies("save.csv").find("20.12.1990;*;"), std::string::npos) << ordner_.lies("save.csv");

    const Fallbericht aus = AdressbuchSetzen(datei_, "aus", uhr_);
    EXPECT_EQ(aus.ausgabe, (Falltext{datei_ + " folgt dem Adressbuch " + ordner_.datei("kontakte") +
                                         " nicht mehr; seine Geburtstage bleiben als eigene Einträge.",
                                     Textform::Zeilen}));
    // The entry now belongs to the user, so forgetting the address book must not remove it.
    EXPECT_NE(ordner_.lies("save.csv").find("20.12.1990;*;"), std::string::npos);
}

// ---------------------------------------------------------------- before a list

TEST_F(Austauschfall, OhneGemerkteOrdnerGeschiehtNichts)
{
    // save.csv is deliberately not written here: with neither a data file nor a remembered folder,
    // the call has to return an empty report.
    const Fallbericht b = GemerkteOrdnerEinnehmen(datei_, uhr_);
    EXPECT_TRUE(b.meldungen.empty());
    EXPECT_FALSE(b.ausgabe);
    EXPECT_FALSE(b.fehler);
    // Not even an empty data file.
    EXPECT_EQ(Inhalt(ordner_.pfad()), std::set<std::string>{});
}

TEST_F(Austauschfall, EinnahmeHoltDenKalenderordnerHerein)
{
    ordner_.schreibe("save.csv", Daten);
    kalenderordnerMerken("kalender");
    // Added after the folder was remembered, so the next intake meets it as a new file from the
    // other side: 20261224 must turn into an entry for 24.12.2026.
    ordner_.schreibe("kalender/telefon.ics", Ereignis("telefon", "20261224", "vom Telefon"));
    const Fallbericht b = GemerkteOrdnerEinnehmen(datei_, uhr_);
    EXPECT_TRUE(b.meldungen.empty());
    EXPECT_FALSE(b.fehler);
    EXPECT_NE(ordner_.lies("save.csv").find("24.12.2026;#;7;vom Telefon"), std::string::npos);
}

// The address book's failure is told and does not keep the calendar folder
// from its mirror; the mirror's fault comes after it, for the caller to
// report.
TEST_F(Austauschfall, FehlerDesSpiegelsNachDerMeldungDesAdressbuchs)
{
    ordner_.schreibe("save.csv", Daten);
    fs::create_directory(ordner_.pfad() / "kontakte");
    ordner_.schreibe("kontakte/anna.vcf", Karte("anna", "Anna", "1990-12-20"));
    // Both folders have to be remembered while they still work; only then are they broken.
    ASSERT_EQ(AdressbuchSetzen(datei_, ordner_.datei("kontakte"), uhr_).ausgang, Ausgang::Erfolg);
    kalenderordnerMerken("kalender");
    fs::remove_all(ordner_.pfad() / "kontakte");
    fs::remove_all(ordner_.pfad() / "kalender");
    // A regular file now holds the folder's name, so the folder can neither be read nor simply
    // created again.
    ordner_.schreibe("kalender", "kein Ordner mehr");
    // Taken after the setup, since Anna's birthday is already in the file. Losing the address book
    // must not remove it.
    const std::string daten = ordner_.lies("save.csv");

    const Fallbericht b = GemerkteOrdnerEinnehmen(datei_, uhr_);
    // Just the address book's failure is a message. The mirror's fault travels as an exception in
    // b.fehler and is not told twice.
    ASSERT_EQ(b.meldungen.size(), 1u);
    EXPECT_EQ(b.meldungen[0].form, Textform::Zeile);
    EXPECT_TRUE(b.meldungen[0].text.starts_with("Das Adressbuch wurde nicht eingelesen: "))
        << b.meldungen[0].text;
    ASSERT_TRUE(b.fehler);
    // Rethrowing is the way to look into an exception_ptr; types derived from runtime_error pass
    // too.
    EXPECT_THROW(std::rethrow_exception(b.fehler), std::runtime_error);
    EXPECT_EQ(ordner_.lies("save.csv"), daten);
}

// ---------------------------------------------------------------- import and export

TEST_F(Austauschfall, ImportSagtDiePruefungAufEinerZeile)
{
    ordner_.schreibe("save.csv", Daten);
    ordner_.schreibe("k.ics", Ereignis("importiert", "20300102", "Empfang"));
    const Fallbericht b = Importieren(datei_, ordner_.datei("k.ics"), uhr_);
    EXPECT_TRUE(b.meldungen.empty());
    ASSERT_TRUE(b.ausgabe);
    EXPECT_EQ(b.ausgabe->form, Textform::Zeile);
    // Only the beginning is fixed, because further counts may follow on the same line.
    EXPECT_TRUE(b.ausgabe->text.starts_with("1 Eintrag hinzugefügt")) << b.ausgabe->text;
    EXPECT_NE(ordner_.lies("save.csv").find("02.01.2030;#;"), std::string::npos);
}

TEST_F(Austauschfall, ExportNachStandardausgabeUndInEineDatei)
{
    ordner_.schreibe("save.csv", Daten);
    // "-" stands for standard output: the calendar comes back in the report, and the form Roh
    // marks it as text to be passed on unchanged.
    const Fallbericht roh = Exportieren(datei_, "-", uhr_);
    ASSERT_TRUE(roh.ausgabe);
    EXPECT_EQ(roh.ausgabe->form, Textform::Roh);
    EXPECT_TRUE(roh.ausgabe->text.starts_with("BEGIN:VCALENDAR\r\n")) << roh.ausgabe->text;

    // The folder "fehlt" does not exist. Export does not create it but reports the failure, with
    // no output.
    const std::string ziel = ordner_.datei("fehlt/k.ics");
    const Fallbericht fehlt = Exportieren(datei_, ziel, uhr_);
    EXPECT_EQ(fehlt.ausgang, Ausgang::Fehler);
    EXPECT_FALSE(fehlt.ausgabe);
    EXPECT_EQ(fehlt.meldungen, (std::vector<Falltext>{{"Die Datei '" + ziel +
                                                       "' konnte nicht gespeichert werden: "
                                                       "Den Ordner '" +
                                                       o_ +
                                                       "/fehlt' gibt es nicht. Es wurde "
                                                       "nichts angelegt."}}));

    const Fallbericht datei = Exportieren(datei_, ordner_.datei("k.ics"), uhr_);
    EXPECT_EQ(datei.ausgang, Ausgang::Erfolg);
    // Success with a file is silent: the calendar is in the file and the report carries no text.
    EXPECT_FALSE(datei.ausgabe);
    EXPECT_TRUE(ordner_.lies("k.ics").starts_with("BEGIN:VCALENDAR\r\n"));
}

// The window and the exchange program write the same file: a calendar
// replaces only a calendar, an empty file or nothing; the data file, under
// any of its names, and another document stay as they were.
TEST_F(Austauschfall, ExportUeberschreibtNurKalender)
{
    ordner_.schreibe("save.csv", Daten);
    Terminbuch buch(datei_);
    buch.laden(Heute);
    const fs::path dir = ordner_.pfad();
    // Needed so that the path "unter/../save.csv" used below can be resolved.
    fs::create_directory(dir / "unter");
    fs::create_symlink(datei_, dir / "verweis.ics");
    // A hard link has no target to follow. Only the file's identity, not its path, shows that it
    // is the data file.
    fs::create_hard_link(datei_, dir / "hart.ics");
    struct Fall {
        std::string pfad;
        // For the four names of save.csv, empty means that the existing file is left alone. "-"
        // creates a file of zero bytes.
        std::string vorher; // empty: the file does not exist
        bool erlaubt;
    };
    // In alt.ics the byte order mark is a literal of its own: a hex escape takes in every hex
    // digit that follows, so "\xBF" would swallow the B and E of BEGIN. The case shows that a
    // calendar is recognised behind such a mark.
    const Fall faelle[] = {
        {datei_, "", false},
        {(dir / "unter" / ".." / "save.csv").string(), "", false},
        {(dir / "verweis.ics").string(), "", false},
        {(dir / "hart.ics").string(), "", false},
        {(dir / "brief.txt").string(), "Lieber Hans", false},
        {(dir / "alt.ics").string(),
         "\xEF\xBB\xBF"
         "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
         true},
        {(dir / "leer.ics").string(), "-", true},
        {(dir / "neu.ics").string(), "", true},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.pfad);
        // The stream is a temporary and closes at the end of the statement, so the contents are on
        // disk before the export looks at them.
        if (!f.vorher.empty())
            std::ofstream(f.pfad, std::ios::binary) << (f.vorher == "-" ? "" : f.vorher);
        if (f.erlaubt) {
            EXPECT_NO_THROW(KalenderSchreiben(buch, f.pfad, 0));
            // Finding Neujahr proves that the old contents gave way to the calendar made from
            // Daten.
            EXPECT_NE(test::Lesen(f.pfad).find("Neujahr"), std::string::npos);
        } else {
            EXPECT_THROW(KalenderSchreiben(buch, f.pfad, 0), Unausfuehrbar);
            // Only files written by this loop have known earlier contents; the names of save.csv
            // are covered by the check after the branches.
            if (!f.vorher.empty()) {
                EXPECT_EQ(test::Lesen(f.pfad), f.vorher);
            }
        }
        // Checked in every round, because writing through a link would change save.csv under its
        // own name.
        EXPECT_EQ(ordner_.lies("save.csv"), Daten);
    }
}

} // namespace
