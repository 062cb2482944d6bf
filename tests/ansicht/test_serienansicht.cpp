// The series window's rules without a window: what the user typed -> what
// the book holds and what the window shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ansicht/hauptansicht.h"
#include "ansicht/serienansicht.h"
#include "buch/terminbuch.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "gemeinsam/ordner.h"

using namespace rimbel;

namespace {

const Tag Heute = TagAusDatum(2003, 11, 15);

// Two entries and a days setting of 12.
const std::string Datei = "2;Zeilen;12;TageFrist\r\n24.12.2003;*;7;Anna\r\n01.12.2003;#;3;Zahnarzt\r\n";

// "date|kind|lead|information" of every row.
std::vector<std::string> Zeilen(const Termintabelle &t)
{
    std::vector<std::string> zeilen;
    for (const Termineintrag &e : t) {
        const Zeile &z = e.texte();
        zeilen.push_back(z[0] + "|" + z[1] + "|" + z[2] + "|" + z[3]);
    }
    return zeilen;
}

Serieneingabe Eingabe(Serienart art, std::string intervall, std::string anzahl, std::string frist = "7",
                      std::string information = "Miete")
{
    return {art, Heute, std::move(intervall), std::move(anzahl), std::move(frist), std::move(information)};
}

class SerienansichtTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ordner_.schreibe("save.csv", Datei);
        haupt_.starten(false);
    }
    // The window as the user finds it after typing the information.
    Serienansicht &bereit()
    {
        serie_.oeffnen();
        serie_.informationGeaendert();
        return serie_;
    }

    test::Ordner ordner_{"rimbel-serie"};
    FesteUhr uhr_{Heute};
    Hauptansicht haupt_{uhr_, ordner_.datei("save.csv")};
    Serienansicht serie_{haupt_, uhr_};
};

TEST_F(SerienansichtTest, OeffnenSetztZurueck)
{
    Serienzustand z = serie_.zustand();
    EXPECT_FALSE(z.geoeffnet);
    EXPECT_EQ(z.programm, "Rimbel 10");
    EXPECT_EQ(z.status, "");

    serie_.oeffnen();
    z = serie_.zustand();
    EXPECT_TRUE(z.geoeffnet);
    EXPECT_EQ(z.programm, "Rimbel 10");
    EXPECT_EQ(z.status, "  .:.  zyklische Terminfolge entsteht");
    // The interval starts as the days setting; count and lead keep what they
    // show.
    EXPECT_EQ(
        z.felder,
        (Serienfelder{.art = Serienart::Monatlich, .beginn = Heute, .intervall = "12", .information = ""}));
    EXPECT_EQ(z.heute, Heute);
    EXPECT_FALSE(z.intervallAktiv);
    EXPECT_FALSE(z.anzahlAktiv);
    EXPECT_FALSE(z.uebernehmenAktiv);

    // Opened again after a series: reset once more, the fields set anew.
    const int stand = z.felderStand;
    serie_.informationGeaendert();
    serie_.zyklischGewaehlt();
    serie_.oeffnen();
    EXPECT_GT(serie_.zustand().felderStand, stand);
    EXPECT_FALSE(serie_.zustand().intervallAktiv);
    EXPECT_FALSE(serie_.zustand().uebernehmenAktiv);
}

// Which control takes input after which commands.
struct Freigabe {
    const char *name;
    std::vector<std::function<void(Serienansicht &)>> befehle;
    bool intervall, anzahl, uebernehmen;
};

// ctest names the case, not its bytes.
void PrintTo(const Freigabe &fall, std::ostream *aus)
{
    *aus << fall.name;
}

class Freigaben : public SerienansichtTest, public testing::WithParamInterface<Freigabe> {};

TEST_P(Freigaben, FolgenDenBefehlen)
{
    serie_.oeffnen();
    const int stand = serie_.zustand().felderStand;
    for (const auto &befehl : GetParam().befehle)
        befehl(serie_);
    const Serienzustand z = serie_.zustand();
    EXPECT_EQ(z.intervallAktiv, GetParam().intervall);
    EXPECT_EQ(z.anzahlAktiv, GetParam().anzahl);
    EXPECT_EQ(z.uebernehmenAktiv, GetParam().uebernehmen);
    // None of them puts anything into the fields.
    EXPECT_EQ(z.felderStand, stand);
}

const auto Zyklisch = [](Serienansicht &s) { s.zyklischGewaehlt(); };
const auto Information = [](Serienansicht &s) { s.informationGeaendert(); };

INSTANTIATE_TEST_SUITE_P(, Freigaben,
                         testing::Values(Freigabe{"Geoeffnet", {}, false, false, false},
                                         Freigabe{"Zyklisch", {Zyklisch}, true, false, false},
                                         Freigabe{"Information", {Information}, false, true, true},
                                         Freigabe{"Beides", {Information, Zyklisch}, true, true, true}),
                         [](const testing::TestParamInfo<Freigabe> &i) { return std::string(i.param.name); });

struct Serienfall {
    const char *name;
    Serieneingabe eingabe;
    std::vector<std::string> tabelle; // the whole table afterwards
};

// ctest names the case, not its bytes.
void PrintTo(const Serienfall &fall, std::ostream *aus)
{
    *aus << fall.name;
}

class Serien : public SerienansichtTest, public testing::WithParamInterface<Serienfall> {};

TEST_P(Serien, LandenImBuchUndSetzenZurueck)
{
    bereit();
    serie_.zyklischGewaehlt();
    const int stand = serie_.zustand().felderStand;
    serie_.uebernehmen(GetParam().eingabe);

    EXPECT_EQ(Zeilen(haupt_.buch().termine()), GetParam().tabelle);
    const Serienzustand z = serie_.zustand();
    EXPECT_EQ(z.status, "  .:. neue zyklische Terminfolge gesichert");
    // Ready for the next one: monthly from today, an interval of 7; count,
    // lead and information stay as typed, and so does the count's input.
    EXPECT_EQ(z.felder, (Serienfelder{.art = Serienart::Monatlich, .beginn = Heute, .intervall = "7"}));
    EXPECT_GT(z.felderStand, stand);
    EXPECT_FALSE(z.intervallAktiv);
    EXPECT_FALSE(z.uebernehmenAktiv);
    EXPECT_TRUE(z.anzahlAktiv);
}

const char *const Anna = "24.12.2003|*|7|Anna";
const char *const Zahnarzt = "01.12.2003|#|3|Zahnarzt";

INSTANTIATE_TEST_SUITE_P(
    , Serien,
    testing::Values(
        Serienfall{"Monatlich",
                   Eingabe(Serienart::Monatlich, "1.5", "2"),
                   {Anna, "15.11.2003|m|7|Miete [zykl.]", "15.12.2003|m|7|Miete [zykl.]", Zahnarzt}},
        // Only the cyclic kind reads the interval.
        Serienfall{
            "WoechentlichOhneIntervall",
            Eingabe(Serienart::Woechentlich, "x", "2", "2", "Chor; Probe"),
            {Anna, "15.11.2003|w|2|Chor, Probe [zykl.]", "22.11.2003|w|2|Chor, Probe [zykl.]", Zahnarzt}},
        Serienfall{"Zyklisch",
                   Eingabe(Serienart::Zyklisch, " 10 ", "2", "0"),
                   {Anna, "15.11.2003|z|0|Miete [zykl.]", "25.11.2003|z|0|Miete [zykl.]", Zahnarzt}},
        // No rows, yet sorted and written like any series.
        Serienfall{"AnzahlNull", Eingabe(Serienart::Zyklisch, "3", "-4"), {Anna, Zahnarzt}}),
    [](const testing::TestParamInfo<Serienfall> &i) { return std::string(i.param.name); });

enum class Fehlerart { Umwandlung, Hinweis };

struct Ablehnung {
    const char *name;
    Serieneingabe eingabe;
    Fehlerart art;
    std::string meldung;
};

// ctest names the case, not its bytes.
void PrintTo(const Ablehnung &fall, std::ostream *aus)
{
    *aus << fall.name;
}

class Ablehnungen : public SerienansichtTest, public testing::WithParamInterface<Ablehnung> {};

// The numbers are read first and named by their field; then the book checks
// the series as every entry. Either way nothing is written and the window
// keeps what the user typed, for another try.
TEST_P(Ablehnungen, AendernNichts)
{
    bereit();
    serie_.zyklischGewaehlt();
    const Serienzustand vorher = serie_.zustand();
    const std::string datei = test::Lesen(ordner_.datei("save.csv"));
    try {
        serie_.uebernehmen(GetParam().eingabe);
        FAIL() << "accepted";
    } catch (const Konvertierungsfehler &e) {
        EXPECT_EQ(GetParam().art, Fehlerart::Umwandlung);
        EXPECT_EQ(e.what(), GetParam().meldung);
    } catch (const Unausfuehrbar &e) {
        EXPECT_EQ(GetParam().art, Fehlerart::Hinweis);
        EXPECT_EQ(e.what(), GetParam().meldung);
    }
    EXPECT_EQ(serie_.zustand(), vorher);
    EXPECT_EQ(Zeilen(haupt_.buch().termine()), (std::vector<std::string>{Anna, Zahnarzt}));
    EXPECT_EQ(test::Lesen(ordner_.datei("save.csv")), datei);
}

INSTANTIATE_TEST_SUITE_P(
    , Ablehnungen,
    testing::Values(
        Ablehnung{"AnzahlKeineZahl", Eingabe(Serienart::Monatlich, "7", "x"), Fehlerart::Umwandlung,
                  "Zyklenanzahl: 'x' ist keine gültige ganze Zahl."},
        Ablehnung{"AnzahlLeer", Eingabe(Serienart::Woechentlich, "7", ""), Fehlerart::Umwandlung,
                  "Zyklenanzahl: '' ist keine gültige ganze Zahl."},
        Ablehnung{"IntervallKeineGanzeZahl", Eingabe(Serienart::Zyklisch, "1.5", "3"), Fehlerart::Umwandlung,
                  "Tage: '1.5' ist keine gültige ganze Zahl."},
        // The count is read before the interval, the numbers before the text.
        Ablehnung{"BeideZahlenFalsch", Eingabe(Serienart::Zyklisch, "y", "x", "7", ""), Fehlerart::Umwandlung,
                  "Zyklenanzahl: 'x' ist keine gültige ganze Zahl."},
        Ablehnung{"AngabenFehlen", Eingabe(Serienart::Monatlich, "7", "3", "7", "   "), Fehlerart::Hinweis,
                  "Es fehlen Angaben"},
        Ablehnung{"FristKeineGanzeZahl", Eingabe(Serienart::Monatlich, "7", "3", "7;8"), Fehlerart::Hinweis,
                  "Die Erinnerungsfrist muss eine ganze Zahl sein."},
        Ablehnung{"ZuVieleZyklen", Eingabe(Serienart::Monatlich, "7", "10001"), Fehlerart::Hinweis,
                  "Die Zyklenanzahl 10001 ist zu groß: höchstens 10000 Termine auf einmal."},
        Ablehnung{"UeberDenKalender", Eingabe(Serienart::Zyklisch, "2000000000", "2"), Fehlerart::Hinweis,
                  "Die Terminfolge reicht über den Kalender hinaus (Jahre " +
                      std::to_string(KalenderJahrMin) + " bis " + std::to_string(KalenderJahrMax) + ")."}),
    [](const testing::TestParamInfo<Ablehnung> &i) { return std::string(i.param.name); });

// A write that fails leaves the window as it was: "übernehmen" repeated once
// the cause is gone adds the series once.
TEST_F(SerienansichtTest, SpeicherfehlerLaesstAllesStehen)
{
    bereit();
    std::filesystem::remove(ordner_.datei("save.csv"));
    std::filesystem::create_directory(ordner_.datei("save.csv"));
    const Serienzustand vorher = serie_.zustand();
    EXPECT_THROW(serie_.uebernehmen(Eingabe(Serienart::Monatlich, "", "2")), Dateifehler);
    EXPECT_EQ(serie_.zustand(), vorher);
    EXPECT_EQ(haupt_.buch().termine().anzahl(), 2);

    std::filesystem::remove(ordner_.datei("save.csv"));
    serie_.uebernehmen(Eingabe(Serienart::Monatlich, "", "2"));
    EXPECT_EQ(haupt_.buch().termine().anzahl(), 4);
    EXPECT_EQ(serie_.zustand().status, "  .:. neue zyklische Terminfolge gesichert");
}

} // namespace
