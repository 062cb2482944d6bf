#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benachrichtigung.h"
#include "datumstext.h"
#include "gemeinsam/ordner.h"

namespace rimbel {
// Readable failures: the line, not its bytes.
inline void PrintTo(const Erinnerungszeile &z, std::ostream *aus)
{
    *aus << '"' << z.datum << "  " << z.text << '"';
}
} // namespace rimbel

using namespace rimbel;

namespace {

const Tag Heute = TagAusDatum(2026, 12, 15);

std::vector<Erinnerungszeile> Zeilen(int anzahl, const std::string &praefix = "Termin ")
{
    std::vector<Erinnerungszeile> z;
    for (int i = 0; i < anzahl; ++i)
        z.push_back({DatumText(Heute + i % 5), praefix + std::to_string(i)});
    return z;
}

class AusDatei : public testing::Test {
  protected:
    rimbel::test::Ordner ordner_{"rimbel-benachrichtigung"};
    std::vector<Erinnerungszeile> Faellig(const std::vector<std::string> &eintraege)
    {
        std::ofstream aus(datei_, std::ios::binary);
        aus << eintraege.size() + 1 << ";Zeilen;7;TageFrist\r\n";
        for (const std::string &e : eintraege)
            aus << e << "\r\n";
        aus.close();
        return FaelligeZeilen(StartlisteAusDatei(datei_.string(), Heute));
    }
    std::filesystem::path datei_ = ordner_.pfad() / "save.csv";
};

// The same rules and texts as the start list: an appointment within its lead
// time, a birthday with the age reached, sorted by date as stored.
TEST_F(AusDatei, NurWasFaelligIstWieInDerStartliste)
{
    const auto zeilen = Faellig({
        "20.12.2026;#;7;Geschenke besorgen",
        "15.12.1960;*;7;Jürgen Müller",
        "22.12.2026;#;7;nicht fällig (7,5 Tage)",
        "18.12.2026;#;2;zu früh für die Frist",
    });
    const std::vector<Erinnerungszeile> erwartet = {
        {"15.12.1960", "Jürgen Müller" + std::string(16, ' ') + " (66 Jahre) ***"},
        {"20.12.2026", "Geschenke besorgen"},
    };
    EXPECT_EQ(zeilen, erwartet);
}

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
    const Benachrichtigungstext b = BenachrichtigungVerfassen(zeilen);
    EXPECT_EQ(b.titel, u.titel);
    ASSERT_EQ(b.zeilen.size(), u.gezeigt + (u.rest ? 1 : 0));
    for (std::size_t i = 0; i < u.gezeigt; ++i)
        EXPECT_EQ(b.zeilen[i], zeilen[i].datum + "  " + zeilen[i].text);
    if (u.rest)
        EXPECT_EQ(b.zeilen.back(), u.rest);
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
