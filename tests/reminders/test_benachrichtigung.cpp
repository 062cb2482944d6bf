#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/datendatei.h"
#include "data/datumstext.h"
#include "gemeinsam/ordner.h"
#include "gemeinsam/tabellen.h"
#include "reminders/benachrichtigung.h"

namespace rimbel {
// Readable failures: the line, not its bytes.
inline void PrintTo(const Erinnerungszeile &z, std::ostream *aus)
{
    *aus << '"' << z.datum << "  " << z.text << "\" am " << DatumText(z.tag);
}
} // namespace rimbel

using namespace rimbel;
using testhilfe::Texte;

namespace {

const Tag Heute = TagAusDatum(2026, 12, 15);

std::vector<Erinnerungszeile> Zeilen(int anzahl, const std::string &praefix = "Termin ")
{
    std::vector<Erinnerungszeile> z;
    for (int i = 0; i < anzahl; ++i) {
        const std::string information = praefix + std::to_string(i);
        z.push_back({DatumText(Heute + i % 5), information, Heute + i % 5, information});
    }
    return z;
}

class AusDatei : public testing::Test {
  protected:
    rimbel::test::Ordner ordner_{"rimbel-benachrichtigung"};
    std::vector<Erinnerungszeile> Faellig(const std::vector<std::string> &eintraege, Tag heute = Heute)
    {
        std::ofstream aus(datei_, std::ios::binary);
        aus << eintraege.size() + 1 << ";Zeilen;7;TageFrist\r\n";
        for (const std::string &e : eintraege)
            aus << e << "\r\n";
        aus.close();
        return FaelligeZeilen(StartlisteAusDatei(datei_.string(), heute));
    }
    std::filesystem::path datei_ = ordner_.pfad() / "save.csv";
};

// The same rules and texts as the start list: an appointment within its lead
// time, a birthday with the age reached, sorted by the day they fall on.
TEST_F(AusDatei, NurWasFaelligIstWieInDerStartliste)
{
    const auto zeilen = Faellig({
        "20.12.2026;#;7;Geschenke besorgen",
        "17.12.1960;*;7;Jürgen Müller",
        "22.12.2026;#;7;nicht fällig (7,5 Tage)",
        "18.12.2026;#;2;zu früh für die Frist",
        "15.12.2026;#;1;heute",
    });
    const std::vector<Erinnerungszeile> erwartet = {
        {"15.12.2026", "heute", Heute, "heute"},
        {"17.12.1960", "Jürgen Müller" + std::string(16, ' ') + " (66 Jahre)", Heute + 2, "Jürgen Müller",
         true, 66},
        {"20.12.2026", "Geschenke besorgen", Heute + 5, "Geschenke besorgen"},
    };
    EXPECT_EQ(zeilen, erwartet);
}

// After taking the folders in, the exchange program lists from the table it
// holds: the same list, status and due lines as from the file, with the
// file's days setting. A row that does not pass leaves it to the file, whose
// message names the line.
TEST_F(AusDatei, AusDerTabelleWieAusDerDatei)
{
    std::ofstream(datei_, std::ios::binary) << "5;Zeilen;20;TageFrist\r\n20.12.2026;#;7;Geschenke besorgen\r\n"
                                               "17.12.1960;*;7;Jürgen Müller\r\n30.12.2026;#;2;Vorschau\r\n"
                                               "01.12.2026;#;1;vorbei\r\n";
    const Startliste ausDatei = StartlisteAusDatei(datei_.string(), Heute);
    Termintabelle termine;
    const Ladeergebnis geladen = GridLaden(termine, datei_.string(), Heute);
    const std::optional<Startliste> ausTabelle = StartlisteAusTabelle(termine, geladen.tage, Heute);
    ASSERT_TRUE(ausTabelle.has_value());
    EXPECT_EQ(Texte(ausTabelle->liste), Texte(ausDatei.liste));
    EXPECT_EQ(ausTabelle->ergebnis.status, ausDatei.ergebnis.status);
    EXPECT_EQ(ausTabelle->ergebnis.gelistet, ausDatei.ergebnis.gelistet);
    EXPECT_EQ(FaelligeZeilen(*ausTabelle), FaelligeZeilen(ausDatei));

    Zeile falsch = termine[1].texte();
    falsch[Spalte::Frist] = "sieben";
    termine.eintraege()[1] = Termineintrag(falsch);
    EXPECT_FALSE(StartlisteAusTabelle(termine, geladen.tage, Heute).has_value());
}

// The notification tells the day an entry falls on, not its stored date, and
// what a birthday means; no padding and no marks of the list.
struct Satzfall {
    const char *eintrag;
    const char *satz;
    Tag heute = Heute;
};

void PrintTo(const Satzfall &f, std::ostream *os)
{
    *os << f.eintrag;
}

class Satz : public AusDatei, public testing::WithParamInterface<Satzfall> {};

TEST_P(Satz, AlsSatzMitDemTagDesEintrags)
{
    const Satzfall &f = GetParam();
    const auto zeilen = Faellig({f.eintrag}, f.heute);
    const Benachrichtigungstext b = BenachrichtigungVerfassen(zeilen, f.heute);
    ASSERT_EQ(b.zeilen.size(), 1u);
    EXPECT_EQ(b.zeilen[0], f.satz);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Satz,
    testing::Values(Satzfall{"15.12.2026;#;1;Zahnarzt", "Heute, Di. 15.12.: Zahnarzt"},
                    Satzfall{"16.12.2026;#;3;Zahnarzt", "Morgen, Mi. 16.12.: Zahnarzt"},
                    Satzfall{"18.12.1980;*;7;Jürgen Müller", "Fr. 18.12.: Jürgen Müller wird 46"},
                    Satzfall{"15.12.1960;*;7;Anna", "Heute, Di. 15.12.: Anna wird 66"},
                    // Past the year's end an appointment says its year.
                    Satzfall{"02.01.2027;#;20;Neujahrsempfang", "Sa. 02.01.2027: Neujahrsempfang"},
                    Satzfall{"01.01.2027;#;20;Silvester vorbei", "Morgen, Fr. 01.01.2027: Silvester vorbei",
                             TagAusDatum(2026, 12, 31)},
                    // Beyond 100 years the age is unknown; born this year
                    // there is no age to turn.
                    Satzfall{"16.12.1900;*;7;Urahn", "Morgen, Mi. 16.12.: Urahn hat Geburtstag"},
                    Satzfall{"17.12.2026;*;7;Neugeboren", "Do. 17.12.: Neugeboren hat Geburtstag"},
                    // 29 February falls on 28 February in a common year.
                    Satzfall{"29.02.2004;*;7;Schaltkind", "So. 28.02.: Schaltkind wird 23",
                             TagAusDatum(2027, 2, 25)}),
    [](const testing::TestParamInfo<Satzfall> &i) { return "Fall" + std::to_string(i.index); });

// With nothing due the start list holds the look-ahead list: that is no
// reminder and must not reach a notification.
TEST_F(AusDatei, NichtsFaelligTrotzVorschau)
{
    EXPECT_TRUE(Faellig({"17.12.2026;#;0;in der Vorschau, Frist 0"}).empty());
    EXPECT_TRUE(Faellig({}).empty());
}

TEST(Tagesvermerk, ZweiterLaufAmSelbenTagMeldetNurNeues)
{
    Tagesvermerk vermerk;
    auto zeilen = Zeilen(3);
    EXPECT_EQ(NochNichtGemeldet(vermerk, Heute, zeilen), zeilen);

    // Through the file, as the next run reads it.
    Tagesvermerk gelesen = VermerkLesen(VermerkText(vermerk));
    EXPECT_TRUE(NochNichtGemeldet(gelesen, Heute, zeilen).empty());

    // Became due since, or changed its text: notified.
    zeilen.push_back({DatumText(Heute), "neu hinzugekommen"});
    zeilen[0].text += " (geändert)";
    EXPECT_EQ(NochNichtGemeldet(gelesen, Heute, zeilen),
              (std::vector<Erinnerungszeile>{zeilen[0], zeilen[3]}));

    // A new day starts afresh.
    Tagesvermerk morgen = VermerkLesen(VermerkText(gelesen));
    EXPECT_EQ(NochNichtGemeldet(morgen, Heute + 1, zeilen), zeilen);
    EXPECT_EQ(morgen.tag, Heute + 1);
}

TEST(Tagesvermerk, DatumUndTextZaehlenGetrennt)
{
    Tagesvermerk vermerk;
    const std::vector<Erinnerungszeile> zeilen = {{"15.12.2026", "ab"}, {"15.12.2026a", "b"}};
    EXPECT_EQ(NochNichtGemeldet(vermerk, Heute, zeilen).size(), 2u);
}

TEST(Tagesvermerk, UnlesbaresZaehltNichts)
{
    for (const char *text : {"", "kein Datum\n", "2026-12-15\nxyz\n", "2026-12-15\n12345678901234567890\n",
                             "2026-12-15", "2026-13-40\n0000000000000001\n"}) {
        const Tagesvermerk v = VermerkLesen(text);
        EXPECT_EQ(v.tag, 0) << text;
        EXPECT_TRUE(v.gemeldet.empty()) << text;
    }
    EXPECT_EQ(VermerkLesen("2026-12-15\n").tag, Heute);
}

struct Umfang {
    int zeilen;
    std::size_t gezeigt;
    const char *rest; // the last line, or nullptr when every line is shown
    const char *titel;
};

void PrintTo(const Umfang &u, std::ostream *os)
{
    *os << u.titel;
}

class Verfassen : public testing::TestWithParam<Umfang> {};

TEST_P(Verfassen, HoechstensZehnZeilenDannDerRest)
{
    const Umfang &u = GetParam();
    const auto zeilen = Zeilen(u.zeilen);
    const Benachrichtigungstext b = BenachrichtigungVerfassen(zeilen, Heute);
    EXPECT_EQ(b.titel, u.titel);
    ASSERT_EQ(b.zeilen.size(), u.gezeigt + (u.rest ? 1 : 0));
    for (std::size_t i = 0; i < u.gezeigt; ++i)
        EXPECT_EQ(b.zeilen[i], Tagesangabe(zeilen[i].tag, Heute) + ": " + zeilen[i].information);
    if (u.rest) {
        EXPECT_EQ(b.zeilen.back(), u.rest);
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, Verfassen,
                         testing::Values(Umfang{1, 1, nullptr, "1 Termin steht an"},
                                         Umfang{2, 2, nullptr, "2 Termine stehen an"},
                                         Umfang{10, 10, nullptr, "10 Termine stehen an"},
                                         // "… und 1 weitere" would take that line's room.
                                         Umfang{11, 11, nullptr, "11 Termine stehen an"},
                                         Umfang{12, 10, "… und 2 weitere", "12 Termine stehen an"},
                                         Umfang{250, 10, "… und 240 weitere", "250 Termine stehen an"}),
                         [](const testing::TestParamInfo<Umfang> &i) {
                             return std::to_string(i.param.zeilen) + "Faellig";
                         });

} // namespace
