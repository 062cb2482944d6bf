// The main window's rules without a window: view x command -> what is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "abgleich/adressbuch.h"
#include "abgleich/vdirabgleich.h"
#include "ansicht/hauptansicht.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "gemeinsam/ordner.h"

using namespace rimbel;

namespace rimbel {
void PrintTo(const Fensterhinweis &hinweis, std::ostream *aus)
{
    *aus << hinweis.titel << ": " << hinweis.text;
}
} // namespace rimbel

namespace {

const Tag Heute = TagAusDatum(2024, 3, 15);

std::string D(int tage)
{
    return DatumText(Heute + tage);
}

// Five entries: three due within the file's 7 days, one past, one far.
std::string Beispiel()
{
    return "5;Zeilen;7;TageFrist\r\n" + D(1) + ";#;7;Zahnarzt\r\n" + D(5) + ";#;2;Meeting\r\n" + D(-5) +
           ";#;7;Vergangen\r\n" + D(0) + ";#;0;Heute\r\n" + D(40) + ";#;3;Fern\r\n";
}

// Counts what the views were told.
struct Zaehler : Tabellenbeobachter {
    int offen = 0;
    int termine = 0;
    int liste = 0;
    int auswahl = 0;
    void vorAenderung(Tabellenwahl) override { ++offen; }
    void nachAenderung(Tabellenwahl t) override
    {
        --offen;
        ++(t == Tabellenwahl::Termine ? termine : liste);
    }
    void auswahlGeaendert(Tabellenwahl) override { ++auswahl; }
};

using Befehl = std::function<void(Hauptansicht &)>;
const Befehl Richtung = [](Hauptansicht &a) { a.richtungWechseln(); };
const Befehl Bearbeiten = [](Hauptansicht &a) { a.ansichtWechseln(); };
const Befehl Neu = [](Hauptansicht &a) { a.neu(); };
const Befehl Esc = [](Hauptansicht &a) { a.esc(); };
const Befehl Aendern = [](Hauptansicht &a) {
    a.auswahlSetzen(Tabellenwahl::Termine, 0, 0);
    a.aendern();
};
Befehl Ok(std::string information)
{
    return [information](Hauptansicht &a) { a.ok({Heute + 2, false, "3", information}); };
}
Befehl Tage(int tage)
{
    return [tage](Hauptansicht &a) { a.tageAendern(tage); };
}
Befehl Maus(Tabellenwahl t, std::optional<int> spalte)
{
    return [t, spalte](Hauptansicht &a) { a.mausLos(t, spalte); };
}

class HauptansichtTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ordner_.schreibe("save.csv", Beispiel());
        ansicht_.setzeBeobachter(&zaehler_);
    }
    Hauptansicht &gestartet(bool autoStart = false)
    {
        ansicht_.starten(autoStart);
        return ansicht_;
    }

    // A calendar folder the data file is mirrored into, as after
    // rimbel --abgleich ORDNER.
    std::string gespiegelterKalenderordner()
    {
        const std::string ordner = ordner_.datei("kalender");
        std::filesystem::create_directory(ordner);
        Terminbuch buch(ordner_.datei("save.csv"));
        buch.laden(Heute);
        Spiegeln(buch, ordner, Heute, 0);
        return ordner;
    }

    test::Ordner ordner_{"rimbel-ansicht"};
    FesteUhr uhr_{Heute};
    Zaehler zaehler_;
    Hauptansicht ansicht_{uhr_, ordner_.datei("save.csv")};
};

// What each view shows; the rest of the description is checked by the cases
// that change it.
struct Sicht {
    Ansicht ansicht;
    bool rueckschau;
    bool neu, aendern, loeschen, eingabe;
    bool felder, geburtstag, beschriftungen;
    const char *status; // the start, when empty
};

struct Fall {
    const char *name;
    std::vector<Befehl> befehle;
    Sicht sicht;
};

class Uebergaenge : public HauptansichtTest, public testing::WithParamInterface<Fall> {};

// The start list takes each entry's own lead time; the list afterwards the
// days setting.
const std::string StartStatus = "  .:. 5 Termine geladen, davon 1 angezeigt";
const char *const VorschauStatus = "  .:. 5 Termine geladen, davon 3 angezeigt";

TEST_P(Uebergaenge, ZeigenWasDieAnsichtVerlangt)
{
    const Fall &f = GetParam();
    gestartet();
    for (const Befehl &b : f.befehle)
        b(ansicht_);
    const Ansichtszustand z = ansicht_.zustand();
    const Sicht &s = f.sicht;
    EXPECT_TRUE(z.eingerichtet);
    EXPECT_EQ(z.ansicht, s.ansicht);
    const bool erinnerungen = s.ansicht == Ansicht::Erinnerungen;
    EXPECT_EQ(z.bearbeiten, erinnerungen ? "T. bearbeiten" : "bearb. Ende");
    EXPECT_EQ(z.endeAktiv, erinnerungen);
    EXPECT_EQ(z.richtungAktiv, erinnerungen);
    EXPECT_EQ(z.bereinigenAktiv, !erinnerungen);
    EXPECT_EQ(z.rueckschau, s.rueckschau);
    EXPECT_EQ(z.richtung, s.rueckschau ? "Rückschau" : "Vorschau");
    EXPECT_EQ(z.tageText, s.rueckschau ? "Tage zurück" : "Tage voraus");
    EXPECT_EQ(z.neuSichtbar, s.neu);
    EXPECT_EQ(z.aendernSichtbar, s.aendern);
    EXPECT_EQ(z.loeschenSichtbar, s.loeschen);
    EXPECT_EQ(z.eingabeOffen, s.eingabe);
    EXPECT_EQ(z.felderAktiv, s.felder);
    EXPECT_EQ(z.geburtstagAktiv, s.geburtstag);
    EXPECT_EQ(z.beschriftungenAktiv, s.beschriftungen);
    EXPECT_EQ(z.status, *s.status ? std::string(s.status) : StartStatus);
    EXPECT_EQ(zaehler_.offen, 0);
}

const Sicht Start{Ansicht::Erinnerungen, false, false, false, false, false, false, false, false, ""};
const Sicht Vorschau{Ansicht::Erinnerungen, false, false, false, false, false, false, false, false,
                     VorschauStatus};
const Sicht Edit{Ansicht::Bearbeiten,
                 false,
                 true,
                 true,
                 true,
                 false,
                 false,
                 false,
                 false,
                 "  .:. Termine barbeiten ist aktiv"};

INSTANTIATE_TEST_SUITE_P(
    Hauptansicht, Uebergaenge,
    testing::Values(Fall{"Start", {}, Start},
                    Fall{"Rueckschau",
                         {Richtung},
                         {Ansicht::Erinnerungen, true, false, false, false, false, false, false, false,
                          "  .:. 5 Termine geladen, davon 1 angezeigt"}},
                    Fall{"ZweimalRichtung", {Richtung, Richtung}, Vorschau},
                    Fall{"Bearbeiten", {Bearbeiten}, Edit},
                    // The direction survives the edit view but leaving it looks ahead.
                    Fall{"BearbeitenBeiRueckschau",
                         {Richtung, Bearbeiten},
                         {Ansicht::Bearbeiten, true, true, true, true, false, false, false, false,
                          "  .:. Termine barbeiten ist aktiv"}},
                    Fall{"BearbeitenUndZurueck", {Richtung, Bearbeiten, Bearbeiten}, Vorschau},
                    Fall{"Neu",
                         {Bearbeiten, Neu},
                         {Ansicht::Bearbeiten, false, true, false, false, true, true, true, true,
                          "  .:. neuer Termin entsteht"}},
                    Fall{"Aendern",
                         {Bearbeiten, Aendern},
                         {Ansicht::Bearbeiten, false, false, true, false, true, true, true, true,
                          "  .:. aktuellen Termin ändern"}},
                    // Esc keeps the fields open for typing; only the check box closes.
                    Fall{"NeuEsc",
                         {Bearbeiten, Neu, Esc},
                         {Ansicht::Bearbeiten, false, true, true, true, false, true, false, false,
                          "  .:. Termine barbeiten ist aktiv"}},
                    Fall{"NeuOk",
                         {Bearbeiten, Neu, Ok("Arzt")},
                         {Ansicht::Bearbeiten, false, true, true, true, false, true, true, true,
                          "  .:. neuer Termin gesichert, jetzt insgesamt 6"}},
                    Fall{"AendernOk",
                         {Bearbeiten, Aendern, Ok("Arzt")},
                         {Ansicht::Bearbeiten, false, true, true, true, false, true, true, true,
                          "  .:. geänderter Termin gesichert"}},
                    // Leaving the edit view abandons an open entry.
                    Fall{"NeuUndZurueck", {Bearbeiten, Neu, Bearbeiten}, Vorschau},
                    Fall{"KlickInDieZeilen", {Maus(Tabellenwahl::Liste, std::nullopt)}, Start}),
    [](const testing::TestParamInfo<Fall> &i) { return std::string(i.param.name); });

TEST_F(HauptansichtTest, StartZeigtDieErinnerungsansicht)
{
    const Ansichtszustand z = gestartet().zustand();
    EXPECT_TRUE(ansicht_.gridGeladen());
    EXPECT_EQ(z.tage, 7);
    EXPECT_EQ(z.heute, Heute);
    EXPECT_EQ(z.felder.datum, Heute);
    EXPECT_EQ(z.felder.suchwort, "");
    EXPECT_EQ(ansicht_.liste().anzahl(), 1);
    EXPECT_FALSE(ansicht_.beendenAngefordert());
}

TEST_F(HauptansichtTest, StartOhneLesbareDateiZeigtDieErinnerungsansicht)
{
    ordner_.schreibe("save.csv", "x;Zeilen;7;TageFrist\r\n");
    EXPECT_ANY_THROW(ansicht_.starten(false));
    const Ansichtszustand z = ansicht_.zustand();
    // A whole window: the reminder view over the empty table.
    EXPECT_TRUE(z.eingerichtet);
    EXPECT_EQ(z.ansicht, Ansicht::Erinnerungen);
    EXPECT_FALSE(z.eingabeOffen);
    EXPECT_FALSE(ansicht_.gridGeladen());
    EXPECT_EQ(z.status, "  .:. save.csv wurde nicht geladen");
    EXPECT_EQ(zaehler_.offen, 0);
}

TEST_F(HauptansichtTest, AutoStartEndetNurOhneFaelliges)
{
    struct {
        std::string datei;
        bool autoStart;
        bool faellig;
        bool beenden;
    } faelle[] = {
        {"1;Zeilen;7;TageFrist\r\n" + D(20) + ";#;7;Fern\r\n", true, false, true},
        {"1;Zeilen;7;TageFrist\r\n" + D(2) + ";#;7;Nah\r\n", true, true, false},
        {"1;Zeilen;7;TageFrist\r\n" + D(20) + ";#;7;Fern\r\n", false, false, false},
    };
    for (const auto &f : faelle) {
        ordner_.schreibe("save.csv", f.datei);
        Hauptansicht a(uhr_, ordner_.datei("save.csv"));
        a.starten(f.autoStart);
        EXPECT_EQ(a.beendenAngefordert(), f.beenden) << f.datei;
        EXPECT_EQ(a.etwasFaellig(), f.faellig) << f.datei;
    }
}

TEST_F(HauptansichtTest, KopfklickSortiertUndKippt)
{
    gestartet();
    // The first heading click sorts ascending, a click into the rows flips
    // the direction once more, so the next heading click sorts ascending too.
    Maus(Tabellenwahl::Termine, Spalte::Frist)(ansicht_);
    EXPECT_EQ(ansicht_.sortmodus(), Sortmodus::Aufsteigend);
    EXPECT_EQ(ansicht_.buch().termine().sortierung(), (Sortierung{Spalte::Frist, true}));
    Maus(Tabellenwahl::Termine, Spalte::Frist)(ansicht_);
    EXPECT_EQ(ansicht_.buch().termine().sortierung(), (Sortierung{Spalte::Frist, false}));
    Maus(Tabellenwahl::Termine, std::nullopt)(ansicht_);
    Maus(Tabellenwahl::Termine, Spalte::Frist)(ansicht_);
    EXPECT_EQ(ansicht_.buch().termine().sortierung(), (Sortierung{Spalte::Frist, false}));
    // Left of the grid: the appointment table takes its last column, the
    // list its first.
    Maus(Tabellenwahl::Termine, LinksVomGitter)(ansicht_);
    EXPECT_EQ(ansicht_.buch().termine().sortierung(), (Sortierung{Spalte::Information, true}));
    Maus(Tabellenwahl::Liste, LinksVomGitter)(ansicht_);
    EXPECT_EQ(ansicht_.liste().sortierung(), (Sortierung{0, false}));
    EXPECT_EQ(zaehler_.offen, 0);
}

TEST_F(HauptansichtTest, TageSetzenSortrichtungZurueck)
{
    gestartet();
    Maus(Tabellenwahl::Liste, 0)(ansicht_);
    Tage(45)(ansicht_);
    EXPECT_EQ(ansicht_.sortmodus(), Sortmodus::Anfang);
    EXPECT_EQ(ansicht_.zustand().tage, 45);
    EXPECT_EQ(ansicht_.buch().tage(), 45);
    EXPECT_EQ(ansicht_.liste().anzahl(), 4);
    EXPECT_EQ(ansicht_.liste().sortierung(), (Sortierung{0, true}));
}

TEST_F(HauptansichtTest, OkErsetztSemikolonUndFuelltDieFelder)
{
    gestartet();
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    const int vorher = ansicht_.zustand().felderStand;
    EXPECT_EQ(ansicht_.zustand().felder.frist, "7");
    Ok("Arzt; 10 Uhr")(ansicht_);
    const Ansichtszustand z = ansicht_.zustand();
    EXPECT_GT(z.felderStand, vorher);
    EXPECT_EQ(z.felder.information, "Arzt, 10 Uhr");
    EXPECT_FALSE(z.felder.frist.has_value());
    EXPECT_EQ(ansicht_.sortmodus(), Sortmodus::Aufsteigend);
}

// The field shows what the table holds: control characters go as well.
TEST_F(HauptansichtTest, OkZeigtDenTextWieGespeichert)
{
    gestartet();
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    Ok("Arzt\x01\x7f; 10 Uhr")(ansicht_);
    EXPECT_EQ(ansicht_.zustand().felder.information, "Arzt, 10 Uhr");
    const Termintabelle &t = ansicht_.buch().termine();
    bool gefunden = false;
    for (const Termineintrag &e : t)
        gefunden = gefunden || e.information() == "Arzt, 10 Uhr";
    EXPECT_TRUE(gefunden);
}

TEST_F(HauptansichtTest, OkNurMitLeerzeichenWieBeiDerSerie)
{
    gestartet();
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    const Ansichtszustand vorher = ansicht_.zustand();
    try {
        Ok("   ")(ansicht_);
        ADD_FAILURE() << "Leerzeichen gespeichert";
    } catch (const Unausfuehrbar &h) {
        EXPECT_STREQ(h.what(), "Es fehlen Angaben");
    }
    EXPECT_EQ(ansicht_.zustand(), vorher);
    EXPECT_EQ(ansicht_.buch().termine().anzahl(), 5);
}

TEST_F(HauptansichtTest, FehlgeschlagenesOkAendertNichts)
{
    gestartet();
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    const Ansichtszustand vorher = ansicht_.zustand();
    EXPECT_ANY_THROW(Ok("")(ansicht_));
    EXPECT_EQ(ansicht_.zustand(), vorher);
}

TEST_F(HauptansichtTest, AendernMitFalschemDatumOeffnetNichts)
{
    ordner_.schreibe("save.csv", "1;Zeilen;7;TageFrist\r\n31.02.2024;#;7;Kaputt\r\n");
    EXPECT_ANY_THROW(ansicht_.starten(false));
    Bearbeiten(ansicht_);
    const Ansichtszustand vorher = ansicht_.zustand();
    EXPECT_ANY_THROW(Aendern(ansicht_));
    EXPECT_EQ(ansicht_.zustand(), vorher);
    EXPECT_EQ(ansicht_.eingabemodus(), Eingabemodus::Keiner);
}

TEST_F(HauptansichtTest, SuchenWechseltInDieBearbeitung)
{
    gestartet();
    EXPECT_EQ(ansicht_.suchen(""), Suchergebnis::Leer);
    EXPECT_EQ(ansicht_.zustand().ansicht, Ansicht::Erinnerungen);
    EXPECT_EQ(ansicht_.suchen("zahn"), Suchergebnis::Gefunden);
    Ansichtszustand z = ansicht_.zustand();
    EXPECT_EQ(z.ansicht, Ansicht::Bearbeiten);
    EXPECT_TRUE(z.weiterSuchenAktiv);
    EXPECT_EQ(zaehler_.auswahl, 1);
    EXPECT_FALSE(ansicht_.weiterSuchen("zahn"));
    EXPECT_FALSE(ansicht_.zustand().weiterSuchenAktiv);
    EXPECT_EQ(ansicht_.suchen("nirgends"), Suchergebnis::NichtGefunden);
    EXPECT_FALSE(ansicht_.zustand().weiterSuchenAktiv);
    // Back in the reminder view the search is over.
    Bearbeiten(ansicht_);
    ansicht_.suchen("zahn");
    Bearbeiten(ansicht_);
    z = ansicht_.zustand();
    EXPECT_FALSE(z.weiterSuchenAktiv);
    EXPECT_EQ(z.felder.suchwort, "");
}

TEST_F(HauptansichtTest, LoeschenFragtUndSagtWasBleibt)
{
    gestartet();
    Bearbeiten(ansicht_);
    ansicht_.auswahlSetzen(Tabellenwahl::Termine, 0, 0);
    const std::string eintrag = ansicht_.aktuellerEintrag().information();
    std::string gefragt;
    ansicht_.loeschen([&](const std::string &frage) {
        gefragt = frage;
        // The question is in the status line while it is asked.
        EXPECT_EQ(ansicht_.status(), frage);
        return false;
    });
    EXPECT_NE(gefragt.find(eintrag), std::string::npos);
    EXPECT_NE(ansicht_.status().find(" nicht gelöscht."), std::string::npos);
    EXPECT_EQ(ansicht_.buch().termine().anzahl(), 5);
    ansicht_.loeschen([](const std::string &) { return true; });
    EXPECT_EQ(ansicht_.buch().termine().anzahl(), 4);
    EXPECT_EQ(ordner_.lies("save.csv").find(eintrag), std::string::npos);
}

TEST_F(HauptansichtTest, BereinigenNurNachJa)
{
    gestartet();
    Bearbeiten(ansicht_);
    const std::string vorher = ansicht_.status();
    ansicht_.bereinigen([](const std::string &) { return false; });
    EXPECT_EQ(ansicht_.status(), vorher);
    EXPECT_EQ(ansicht_.buch().termine().anzahl(), 5);
    ansicht_.bereinigen([](const std::string &) { return true; });
    EXPECT_EQ(ansicht_.status(), "  .:. Es wurde ein alter Termin gelöscht.");
    EXPECT_EQ(ansicht_.buch().termine().anzahl(), 4);
}

// A command returns what it has to tell beyond the status line: a file that
// another program deleted is made anew and said so by the command that wrote
// it, once; a command declined or without news has nothing to tell.
TEST_F(HauptansichtTest, BefehleSagenSelbstWasSieZuSagenHaben)
{
    gestartet();
    Bearbeiten(ansicht_);
    const Frage nein = [](const std::string &) { return false; };
    EXPECT_EQ(ansicht_.loeschen(nein).wert, Fensterhinweise{});
    EXPECT_EQ(ansicht_.bereinigen(nein).wert, Fensterhinweise{});
    Neu(ansicht_);
    EXPECT_EQ(ansicht_.ok({Heute + 2, false, "3", "Arzt"}).wert, Fensterhinweise{});

    std::filesystem::remove(ordner_.datei("save.csv"));
    Neu(ansicht_);
    EXPECT_EQ(
        ansicht_.ok({Heute + 3, false, "3", "Zahnarzt"}).wert,
        (Fensterhinweise{
            {"save.csv war von einem anderen Programm gelöscht worden und wurde neu angelegt", "Hinweis"}}));
    ansicht_.auswahlSetzen(Tabellenwahl::Termine, 0, 0);
    EXPECT_EQ(ansicht_.loeschen([](const std::string &) { return true; }).wert, Fensterhinweise{});
}

// What a step found about the file is said by the command that made it, and
// only by that one: a later command that writes nothing (a heading click, an
// import of entries already there) says nothing of it again.
struct Nachklang {
    const char *name;
    bool geloescht; // the file deleted by another program, else rewritten
    std::function<Fensterhinweise(Hauptansicht &, const std::string &kalender)> danach;
};

void PrintTo(const Nachklang &f, std::ostream *aus)
{
    *aus << f.name;
}

class NurDerEigeneSchritt : public HauptansichtTest, public testing::WithParamInterface<Nachklang> {};

TEST_P(NurDerEigeneSchritt, SagtWasErFand)
{
    const Nachklang &f = GetParam();
    gestartet();
    const std::string kalender = ordner_.datei("termine.ics");
    ansicht_.exportieren(kalender);
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    if (f.geloescht)
        std::filesystem::remove(ordner_.datei("save.csv"));
    else
        ordner_.schreibe("save.csv", Beispiel() + D(9) + ";#;1;von außen\r\n");
    const Fensterhinweise gesagt = ansicht_.ok({Heute + 2, false, "3", "Arzt"}).wert;
    ansicht_.befehlBeendet();
    if (f.geloescht) {
        EXPECT_EQ(gesagt,
                  (Fensterhinweise{{"save.csv war von einem anderen Programm gelöscht worden und wurde "
                                    "neu angelegt",
                                    "Hinweis"}}));
    } else {
        EXPECT_EQ(gesagt, Fensterhinweise{});
        EXPECT_EQ(ansicht_.zustand().status, "  .:. save.csv wurde außerhalb geändert und neu geladen");
    }

    Neu(ansicht_);
    ansicht_.befehlBeendet();
    EXPECT_EQ(f.danach(ansicht_, kalender), Fensterhinweise{});
    ansicht_.befehlBeendet();
    EXPECT_EQ(ansicht_.zustand().status, "  .:. neuer Termin entsteht");
}

const std::function<Fensterhinweise(Hauptansicht &, const std::string &)> Kopfklick =
    [](Hauptansicht &a, const std::string &) {
        a.mausLos(Tabellenwahl::Termine, Spalte::Frist);
        return Fensterhinweise{};
    };
const std::function<Fensterhinweise(Hauptansicht &, const std::string &)> NichtsNeuesImportiert =
    [](Hauptansicht &a, const std::string &kalender) {
        Hauptansicht::Importiert i = a.importieren(kalender);
        EXPECT_TRUE(i.pruefung.neu.empty());
        return i.hinweise;
    };

INSTANTIATE_TEST_SUITE_P(
    Hauptansicht, NurDerEigeneSchritt,
    testing::Values(Nachklang{"GeaendertDannKopfklick", false, Kopfklick},
                    Nachklang{"GeaendertDannNichtsImportiert", false, NichtsNeuesImportiert},
                    Nachklang{"GeloeschtDannKopfklick", true, Kopfklick},
                    Nachklang{"GeloeschtDannNichtsImportiert", true, NichtsNeuesImportiert}),
    [](const testing::TestParamInfo<Nachklang> &i) { return std::string(i.param.name); });

// The step the calendar folder makes after "ok" does not hide what the step
// of "ok" found: a file another program deleted is still said to be made anew.
TEST_F(HauptansichtTest, KalenderordnerVerdecktNichtWasDerSchrittFand)
{
    const std::string ordner = gespiegelterKalenderordner();
    gestartet();
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    std::filesystem::remove(ordner_.datei("save.csv"));
    const Fensterergebnis<Fensterhinweise> ok = ansicht_.ok({Heute + 2, false, "3", "Arzt"});
    EXPECT_EQ(ok.wert, (Fensterhinweise{{"save.csv war von einem anderen Programm gelöscht worden und wurde "
                                         "neu angelegt",
                                         "Hinweis"}}));
    EXPECT_EQ(ok.ordner.kalenderordner, "");
    EXPECT_NE(test::Lesen(ordner_.datei("save.csv")).find("Arzt"), std::string::npos);
}

std::vector<std::string> Informationen(const Erinnerungsliste &liste)
{
    std::vector<std::string> texte;
    for (const Listeneintrag &e : liste)
        texte.push_back(e.text);
    std::sort(texte.begin(), texte.end());
    return texte;
}

// Another program changes save.csv: the list on screen is built anew as the
// kind it was. "Geburtstag" is due by its own lead (10 days) but lies past the
// days setting (3); "Neu" comes from outside.
struct AussenFall {
    const char *name;
    std::vector<Befehl> vorher;
    std::vector<std::string> liste;
};

class AussenGeaendert : public HauptansichtTest, public testing::WithParamInterface<AussenFall> {};

TEST_P(AussenGeaendert, BehaeltDieArtDerListe)
{
    const std::string kopf = "2;Zeilen;3;TageFrist\r\n";
    const std::string alt = D(6) + ";#;10;Geburtstag\r\n" + D(1) + ";#;7;Zahnarzt\r\n";
    ordner_.schreibe("save.csv", kopf + alt);
    gestartet();
    for (const Befehl &b : GetParam().vorher)
        b(ansicht_);
    ordner_.schreibe("save.csv", "3;Zeilen;3;TageFrist\r\n" + alt + D(2) + ";#;7;Neu\r\n");
    EXPECT_TRUE(ansicht_.aussenPruefen().wert);
    EXPECT_EQ(Informationen(ansicht_.liste()), GetParam().liste);
    EXPECT_EQ(ansicht_.zustand().status, "  .:. save.csv wurde außerhalb geändert und neu geladen");
    EXPECT_EQ(zaehler_.offen, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hauptansicht, AussenGeaendert,
    testing::Values(AussenFall{"Startliste", {}, {"Geburtstag", "Neu", "Zahnarzt"}},
                    AussenFall{"TageListe", {Tage(3)}, {"Neu", "Zahnarzt"}},
                    AussenFall{"NachDerBearbeitung", {Bearbeiten, Bearbeiten}, {"Neu", "Zahnarzt"}},
                    // Built anew while hidden: leaving the edit view shows it.
                    AussenFall{"InDerBearbeitung", {Bearbeiten}, {"Geburtstag", "Neu", "Zahnarzt"}}),
    [](const testing::TestParamInfo<AussenFall> &i) { return std::string(i.param.name); });

// A series made from the reminder view: the list on screen and the status
// line count the new entries at once.
TEST_F(HauptansichtTest, SerieErneuertListeUndStatus)
{
    gestartet();
    Serie serie;
    serie.art = Serienart::Woechentlich;
    serie.beginn = Heute;
    serie.anzahl = 3;
    serie.frist = "7";
    serie.information = "Chor";
    ansicht_.serieAnlegen(serie);
    const Ansichtszustand z = ansicht_.zustand();
    EXPECT_EQ(z.ansicht, Ansicht::Erinnerungen);
    // Still the start list, each entry by its own lead: of the three only
    // today's is due and joins "Zahnarzt" (the days list would hold more).
    EXPECT_EQ(Informationen(ansicht_.liste()), (std::vector<std::string>{"Chor [zykl.]", "Zahnarzt"}));
    EXPECT_EQ(z.status, "  .:. 8 Termine geladen, davon 2 angezeigt");
    EXPECT_EQ(zaehler_.offen, 0);
}

TEST_F(HauptansichtTest, NeuerTagBautDieListeNeu)
{
    gestartet();
    Richtung(ansicht_);
    EXPECT_FALSE(ansicht_.tagPruefen());
    uhr_.setze(Heute + 1);
    EXPECT_TRUE(ansicht_.tagPruefen());
    const Ansichtszustand z = ansicht_.zustand();
    EXPECT_EQ(z.heute, Heute + 1);
    EXPECT_EQ(z.felder.datum, Heute + 1);
    EXPECT_FALSE(z.rueckschau);
    EXPECT_FALSE(ansicht_.beendenAngefordert());
}

TEST_F(HauptansichtTest, NeuerTagLaesstEineOffeneEingabe)
{
    gestartet();
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    const Ansichtszustand vorher = ansicht_.zustand();
    uhr_.setze(Heute + 1);
    EXPECT_TRUE(ansicht_.tagPruefen());
    EXPECT_EQ(ansicht_.zustand().felderStand, vorher.felderStand);
    EXPECT_EQ(ansicht_.zustand().status, vorher.status);
}

// A remembered calendar folder is named in the state (its menu entry), each
// mirror is said once at the end of the status line, and the entry tells the
// last report or why the mirror failed.
TEST_F(HauptansichtTest, KalenderordnerImStatusUndImBericht)
{
    const std::string ordner = gespiegelterKalenderordner();
    gestartet();
    ansicht_.befehlBeendet();
    Ansichtszustand z = ansicht_.zustand();
    EXPECT_EQ(z.kalenderordner, ordner);
    EXPECT_EQ(z.status, "  .:. 5 Termine geladen, davon 1 angezeigt");
    EXPECT_EQ(z.abgleichBericht, "save.csv wird mit dem Kalenderordner " + ordner +
                                     " abgeglichen, nach jeder Änderung hier und dort.\n\n"
                                     "Seit dem Start war kein Abgleich nötig.");

    Bearbeiten(ansicht_);
    Neu(ansicht_);
    Ok("Übung")(ansicht_);
    ansicht_.befehlBeendet();
    z = ansicht_.zustand();
    const std::string notiz = "  .:. Kalenderordner abgeglichen";
    ASSERT_TRUE(z.status.ends_with(notiz)) << z.status;
    EXPECT_NE(z.abgleichBericht.find("Letzter Abgleich um "), std::string::npos) << z.abgleichBericht;
    EXPECT_NE(z.abgleichBericht.find(" Uhr:\nAbgleich mit " + ordner +
                                     ": hier 0 Einträge hinzugefügt, 0 "
                                     "geändert, 0 gelöscht; dort 1 Datei "
                                     "geschrieben, 0 gelöscht."),
              std::string::npos)
        << z.abgleichBericht;

    // A command that ran no mirror leaves the line as it is; the next mirror
    // replaces the note instead of adding a second.
    ansicht_.befehlBeendet();
    EXPECT_EQ(ansicht_.zustand().status, z.status);
    ordner_.schreibe(
        "kalender/telefon.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:telefon\r\n"
        "DTSTAMP:20240301T090000Z\r\nDTSTART;VALUE=DATE:20240318\r\nSUMMARY:vom Telefon\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n");
    EXPECT_TRUE(ansicht_.aussenPruefen().wert);
    ansicht_.befehlBeendet();
    const std::string nachTelefon = ansicht_.zustand().status;
    EXPECT_TRUE(nachTelefon.ends_with(notiz)) << nachTelefon;
    EXPECT_EQ(nachTelefon.find(notiz), nachTelefon.rfind(notiz)) << nachTelefon;
    EXPECT_NE(ansicht_.zustand().abgleichBericht.find("hier 1 Eintrag hinzugefügt"), std::string::npos)
        << ansicht_.zustand().abgleichBericht;

    // The folder is gone: the entry is stored, the line and the report say
    // the mirror failed.
    std::filesystem::remove_all(ordner);
    ordner_.schreibe("kalender", "kein Ordner");
    Neu(ansicht_);
    const Fensterergebnis<Fensterhinweise> ohneOrdner = ansicht_.ok({Heute + 2, false, "3", "ohne Ordner"});
    ansicht_.befehlBeendet();
    z = ansicht_.zustand();
    EXPECT_TRUE(z.status.ends_with("  .:. Kalenderordner nicht abgeglichen")) << z.status;
    EXPECT_EQ(z.status.find(notiz), std::string::npos) << z.status;
    EXPECT_NE(z.abgleichBericht.find("Der Kalenderordner wurde nicht abgeglichen: "), std::string::npos)
        << z.abgleichBericht;
    EXPECT_NE(test::Lesen(ordner_.datei("save.csv")).find("ohne Ordner"), std::string::npos);
    // The failure comes with the command that stored the entry, once.
    EXPECT_EQ(ohneOrdner.ordner.kalenderordner.find("Der Kalenderordner wurde nicht abgeglichen: "), 0U)
        << ohneOrdner.ordner.kalenderordner;
    EXPECT_EQ(ohneOrdner.ordner.adressbuch, "");
}

// The folders the window follows, each with what its failure says.
struct Folgeordner {
    const char *name;
    const char *fehler;
    std::string Ordnerhinweis::*hinweis;
};

void PrintTo(const Folgeordner &f, std::ostream *aus)
{
    *aus << f.name;
}

class OrdnerfehlerTest : public HauptansichtTest, public testing::WithParamInterface<Folgeordner> {
  protected:
    bool kalender() const { return GetParam().hinweis == &Ordnerhinweis::kalenderordner; }
    std::string ordner() { return ordner_.datei(kalender() ? "kalender" : "kontakte"); }
    // The folder as it was taken in first (mirrored, or read with one
    // contact), and as the user mends it.
    void einrichten()
    {
        if (kalender()) {
            gespiegelterKalenderordner();
            return;
        }
        heilen();
        Terminbuch buch(ordner_.datei("save.csv"));
        buch.laden(Heute);
        AdressbuchEinlesen(buch, ordner(), Heute);
    }
    void heilen()
    {
        std::filesystem::remove_all(ordner());
        std::filesystem::create_directory(ordner());
        if (!kalender())
            ordner_.schreibe("kontakte/a.vcf",
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nFN:Anna\r\nBDAY:1980-12-20\r\nEND:VCARD\r\n");
    }
    void kaputt()
    {
        std::filesystem::remove_all(ordner());
        ordner_.schreibe(kalender() ? "kalender" : "kontakte", "kein Ordner");
    }
    const std::string &gesagt(const Fensterergebnis<bool> &e) const { return e.ordner.*GetParam().hinweis; }
};

// A folder that fails is tried again whenever the window looks while idle
// (as each time it is activated), but only a failure not told yet is told:
// the start and every command that wrote tell theirs, a look that fails as
// the last one did tells nothing, and after a look that worked the next
// failure is told again.
TEST_P(OrdnerfehlerTest, ImLeerlaufNurEinmalGesagt)
{
    const std::string fehler = GetParam().fehler;
    einrichten();
    kaputt();
    EXPECT_TRUE((ansicht_.starten(false).*GetParam().hinweis).starts_with(fehler));
    for (int mal = 0; mal < 2; ++mal) {
        const Fensterergebnis<bool> leerlauf = ansicht_.aussenPruefen();
        EXPECT_EQ(leerlauf.ordner.text(), "") << mal;
        ansicht_.befehlBeendet();
        if (kalender()) {
            EXPECT_TRUE(ansicht_.zustand().status.ends_with("  .:. Kalenderordner nicht abgeglichen"))
                << ansicht_.zustand().status;
        }
    }
    if (kalender()) {
        Bearbeiten(ansicht_);
        Neu(ansicht_);
        EXPECT_TRUE(
            ansicht_.ok({Heute + 2, false, "3", "Arzt"}).ordner.kalenderordner.starts_with(fehler));
        EXPECT_EQ(ansicht_.aussenPruefen().ordner.text(), "");
    }

    // Mended, the folder is taken in; broken again, that is told.
    heilen();
    const Fensterergebnis<bool> geheilt = ansicht_.aussenPruefen();
    EXPECT_EQ(gesagt(geheilt).find(fehler), std::string::npos);
    if (kalender()) {
        EXPECT_EQ(geheilt.ordner.text(), "");
        EXPECT_EQ(ansicht_.zustand().abgleichBericht.find("nicht abgeglichen"), std::string::npos)
            << ansicht_.zustand().abgleichBericht;
    }
    kaputt();
    EXPECT_TRUE(gesagt(ansicht_.aussenPruefen()).starts_with(fehler));
}

INSTANTIATE_TEST_SUITE_P(
    Folgeordner, OrdnerfehlerTest,
    testing::Values(Folgeordner{"Kalenderordner", "Der Kalenderordner wurde nicht abgeglichen: ",
                                &Ordnerhinweis::kalenderordner},
                    Folgeordner{"Adressbuch", "Das Adressbuch wurde nicht eingelesen: ", &Ordnerhinweis::adressbuch}),
    [](const testing::TestParamInfo<Folgeordner> &i) { return std::string(i.param.name); });

// Without a remembered folder nothing is said about one.
TEST_F(HauptansichtTest, OhneKalenderordnerKeinWort)
{
    gestartet();
    Bearbeiten(ansicht_);
    Neu(ansicht_);
    Ok("Übung")(ansicht_);
    ansicht_.befehlBeendet();
    const Ansichtszustand z = ansicht_.zustand();
    EXPECT_EQ(z.kalenderordner, "");
    EXPECT_EQ(z.abgleichBericht, "");
    EXPECT_EQ(z.status.find("Kalenderordner"), std::string::npos) << z.status;
}

// The export names its file on the status line; one refused leaves the
// status line and the file it would have replaced as they were.
TEST_F(HauptansichtTest, ExportNenntDieDatei)
{
    gestartet();
    const std::string ziel = ordner_.datei("termine.ics");
    ansicht_.exportieren(ziel);
    EXPECT_EQ(ansicht_.zustand().status, "  .:. Kalender exportiert: " + ziel);
    EXPECT_TRUE(test::Lesen(ziel).starts_with("BEGIN:VCALENDAR"));

    const std::string status = ansicht_.zustand().status;
    const std::string daten = test::Lesen(ordner_.datei("save.csv"));
    EXPECT_THROW(ansicht_.exportieren(ordner_.datei("save.csv")), Unausfuehrbar);
    EXPECT_EQ(ansicht_.zustand().status, status);
    EXPECT_EQ(test::Lesen(ordner_.datei("save.csv")), daten);
}

// "Ende" writes the days setting the window shows.
TEST_F(HauptansichtTest, EndeSchreibtDieTage)
{
    gestartet();
    Tage(21)(ansicht_);
    EXPECT_TRUE(ansicht_.ende().wert);
    EXPECT_TRUE(test::Lesen(ordner_.datei("save.csv")).starts_with("6;Zeilen;21;TageFrist\r\n"));
}

// The book keeps the days setting; before a file is read, and after one is
// refused, the window's own 7 count, and a change is the book's at once.
TEST_F(HauptansichtTest, TageGehoerenDemBuch)
{
    EXPECT_EQ(ansicht_.tage(), 7);
    ordner_.schreibe("save.csv", "kein Termin\r\n");
    EXPECT_ANY_THROW(ansicht_.starten(false));
    EXPECT_EQ(ansicht_.zustand().tage, 7);
    EXPECT_EQ(ansicht_.buch().tage(), 7);
    Tage(30)(ansicht_);
    EXPECT_EQ(ansicht_.zustand().tage, 30);
    EXPECT_EQ(ansicht_.buch().tage(), 30);
}

} // namespace

// What the folders told during one command, as the window shows it: the
// calendar folder first, then the address book, a blank line between; a
// later look with news replaces an earlier one of the same folder, one
// without news leaves it.
TEST(Ordnerhinweise, FolgenUndWerdenEinText)
{
    struct Fall {
        Ordnerhinweis erst;
        Ordnerhinweis dann;
        std::string text;
    };
    const Fall faelle[] = {
        {{"", ""}, {"", ""}, ""},
        {{"Ordner", ""}, {"", ""}, "Ordner"},
        {{"", ""}, {"", "Buch"}, "Buch"},
        {{"Ordner", ""}, {"", "Buch"}, "Ordner\n\nBuch"},
        {{"alt", "Buch"}, {"neu", ""}, "neu\n\nBuch"},
        {{"Ordner", "alt"}, {"", "neu"}, "Ordner\n\nneu"},
    };
    for (const Fall &f : faelle) {
        Ordnerhinweis h = f.erst;
        h.folgen(f.dann);
        EXPECT_EQ(h.text(), f.text) << f.erst.kalenderordner << "|" << f.erst.adressbuch << " + "
                                    << f.dann.kalenderordner << "|" << f.dann.adressbuch;
    }
}
