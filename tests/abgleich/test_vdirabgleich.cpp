// save.csv and a vdir kept in step: the three-way merge against the last
// mirror, on a real folder, with a fixed today. No server: vdirsyncer sees the
// same folder in the components test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "abgleich/vdirabgleich.h"
#include "abgleich/vdirablage.h"
#include "abgleich/vdirstand.h"
#include "austausch/austausch.h"
#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "data/fehler.h"
#include "gemeinsam/kalenderfaelle.h"
#include "gemeinsam/ordner.h"
#include "system/systemfehler.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

const Tag Heute = TagAusDatum(2026, 12, 15); // a Tuesday
constexpr std::time_t Jetzt = 1797292800;

using rimbel::test::Lesen;

// As another program writes: a new file renamed into place (a new inode).
void Ablegen(const fs::path &p, const std::string &inhalt)
{
    const fs::path tmp = p.parent_path() / (".neu-" + p.filename().string() + ".tmp");
    std::ofstream(tmp, std::ios::binary) << inhalt;
    fs::rename(tmp, p);
}

std::string Ics(const std::string &uid, const std::string &ereignis)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T090000Z\r\n" + ereignis + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

std::string Texte(const std::vector<std::string> &texte)
{
    std::string s;
    for (const std::string &t : texte)
        s += t + "|";
    return s;
}

// The value of the first line "NAME:value" (unfolded lines only).
std::string Eigenschaft(const std::string &ics, const std::string &name)
{
    const std::size_t p = ics.find("\n" + name + ":");
    if (p == std::string::npos)
        return {};
    const std::size_t anfang = p + name.size() + 2;
    return ics.substr(anfang, ics.find('\r', anfang) - anfang);
}

bool NurUidZeichen(const std::string &uid)
{
    return !uid.empty() && std::all_of(uid.begin(), uid.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_.+-").find(c) != std::string_view::npos;
    });
}

struct Datei {
    std::string inhalt;
    ino_t inode = 0;
};

class Abgleich : public testing::Test {
  protected:
    void SetUp() override
    {
        ordner_ = dir_ / "kalender";
        fs::create_directory(ordner_);
        datei_ = (dir_ / "save.csv").string();
    }

    void anlegen(const std::vector<Zeile> &zeilen, int tage = 7)
    {
        Termintabelle t;
        for (const Zeile &z : zeilen)
            t.eintraege().emplace_back(z);
        GridSpeichern(t, tage, datei_, Dateikodierung::Utf8);
    }
    Terminbuch geladen(Tag heute = Heute)
    {
        Terminbuch buch(datei_);
        buch.laden(heute);
        return buch;
    }
    Spiegelbericht spiegeln(Tag heute = Heute)
    {
        Terminbuch buch = geladen(heute);
        return Spiegeln(buch, ordner_.string(), heute, Jetzt);
    }
    std::vector<Zeile> buchzeilen()
    {
        const Terminbuch buch = geladen();
        return Texte(buch.termine());
    }
    // The book's texts, sorted.
    std::string hier()
    {
        std::vector<std::string> t;
        for (const Zeile &z : buchzeilen())
            t.push_back(z[Spalte::Information]);
        std::sort(t.begin(), t.end());
        return Texte(t);
    }
    std::map<std::string, Datei> dateien() const
    {
        std::map<std::string, Datei> d;
        for (const auto &e : fs::directory_iterator(ordner_)) {
            struct stat st {};
            ::stat(e.path().c_str(), &st);
            d[e.path().filename().string()] = Datei{Lesen(e.path()), st.st_ino};
        }
        return d;
    }
    // The folder's SUMMARY texts, sorted.
    std::string dort() const
    {
        std::vector<std::string> t;
        for (const auto &[name, d] : dateien())
            if (std::string s = Eigenschaft(d.inhalt, "SUMMARY"); !s.empty())
                t.push_back(s);
        std::sort(t.begin(), t.end());
        return Texte(t);
    }
    std::string dateiMit(const std::string &text) const
    {
        for (const auto &[name, d] : dateien())
            if (d.inhalt.find("SUMMARY:" + text + "\r\n") != std::string::npos)
                return name;
        return {};
    }
    // A change in the book as a step of it (the window's "ok" and "löschen").
    void imBuch(const std::function<void(std::vector<Zeile> &)> &aenderung)
    {
        Terminbuch buch = geladen();
        buch.uebernehmen([&](Termintabelle &t) {
            std::vector<Zeile> zeilen = Texte(t);
            aenderung(zeilen);
            t.eintraege().clear();
            for (const Zeile &z : zeilen)
                t.eintraege().emplace_back(z);
            return true;
        });
    }
    // The window's "ändern" and "ok" on the row `alt`, and the mirror its
    // step starts: the book tells the mirror which entry changed.
    void imFenster(const Zeile &alt, const Zeile &neu)
    {
        Terminbuch buch = geladen();
        const auto &zeilen = Texte(buch.termine());
        const auto r = std::find(zeilen.begin(), zeilen.end(), alt) - zeilen.begin();
        ASSERT_LT(r, static_cast<long>(zeilen.size()));
        buch.eintragErsetzen(alt, static_cast<int>(r),
                             {TextZuDatum(neu[Spalte::Datum]), neu[Spalte::Art] == KennungGeburtstag,
                              neu[Spalte::Frist], neu[Spalte::Information]});
        Spiegeln(buch, ordner_.string(), Heute, Jetzt);
    }
    struct stat zustandsdatei() const
    {
        struct stat st {};
        ::stat(Zustandspfad(datei_).c_str(), &st);
        return st;
    }
    // An idle round afterwards (on `heute`) changes nothing on either side,
    // the state file included. Only a file that did not read asks for the
    // next round.
    void ruhigeRunde(Tag heute = Heute, bool uebersprungen = false)
    {
        const std::string csv = Lesen(datei_);
        const auto vorher = dateien();
        const struct stat zustand = zustandsdatei();
        const Spiegelbericht b = spiegeln(heute);
        EXPECT_EQ(b.hierNeu + b.hierGeaendert + b.hierGeloescht + b.dortGeschrieben + b.dortGeloescht, 0)
            << BerichtText(b);
        EXPECT_EQ(Lesen(datei_), csv);
        const auto nachher = dateien();
        ASSERT_EQ(nachher.size(), vorher.size());
        for (const auto &[name, d] : vorher) {
            ASSERT_TRUE(nachher.count(name)) << name;
            EXPECT_EQ(nachher.at(name).inode, d.inode) << name;
            EXPECT_EQ(nachher.at(name).inhalt, d.inhalt) << name;
        }
        EXPECT_EQ(zustandsdatei().st_ino, zustand.st_ino);
        EXPECT_EQ(zustandsdatei().st_mtim.tv_nsec, zustand.st_mtim.tv_nsec);
        EXPECT_EQ(b.hierWeiter, 0);
        EXPECT_EQ(AbgleichNoetig(datei_, heute), uebersprungen);
    }
    // The item's events, the main one first (RRULE before RECURRENCE-ID).
    std::string einzigeDatei() const
    {
        const auto d = dateien();
        EXPECT_EQ(d.size(), 1u);
        return d.empty() ? std::string() : d.begin()->second.inhalt;
    }

    rimbel::test::Ordner wurzel_{"rimbel-abgleich"};
    fs::path dir_ = wurzel_.pfad();
    fs::path ordner_;
    std::string datei_;
};

const Zeile A{"20.12.2026", "#", "3", "Zahnarzt"};
const Zeile B{"29.02.1980", "*", "7", "Jörg Müller"};

// Each side does nothing, adds, changes or deletes; the other side does the
// same or something else. Both sides end alike, and nothing either side
// changed is lost.
enum class Tat { Nichts, Neu, Aendern, AendernGleich, Loeschen };

struct Fall {
    const char *name;
    Tat hier;
    Tat dort;
    const char *erwartet; // texts on both sides, sorted
};

class Regeln : public Abgleich, public testing::WithParamInterface<Fall> {};

TEST_P(Regeln, BeideSeitenGleichNichtsVerloren)
{
    const Fall &f = GetParam();
    anlegen({A, B});
    spiegeln();
    const std::string zahnarzt = dateiMit("Zahnarzt");
    ASSERT_FALSE(zahnarzt.empty());

    switch (f.hier) {
    case Tat::Nichts:
        break;
    case Tat::Neu:
        imBuch([](auto &z) { z.push_back(Zeile{"24.12.2026", "#", "1", "Bescherung"}); });
        break;
    case Tat::Aendern:
        imBuch([](auto &z) { z[0][Spalte::Information] = "Zahnarzt hier"; });
        break;
    case Tat::AendernGleich:
        imBuch([](auto &z) { z[0][Spalte::Information] = "Zahnarzt beide"; });
        break;
    case Tat::Loeschen:
        imBuch([](auto &z) { z.erase(z.begin()); });
        break;
    }
    const std::string ics = Lesen(ordner_ / zahnarzt);
    const auto mitText = [&](const std::string &text) {
        std::string neu = ics;
        const std::size_t p = neu.find("SUMMARY:Zahnarzt\r\n");
        return neu.replace(p, 18, "SUMMARY:" + text + "\r\n");
    };
    switch (f.dort) {
    case Tat::Nichts:
        break;
    case Tat::Neu:
        Ablegen(ordner_ / "telefon-1.ics",
                Ics("telefon-1", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:Bescherung dort\r\n"));
        break;
    case Tat::Aendern:
        Ablegen(ordner_ / zahnarzt, mitText("Zahnarzt dort"));
        break;
    case Tat::AendernGleich:
        Ablegen(ordner_ / zahnarzt, mitText("Zahnarzt beide"));
        break;
    case Tat::Loeschen:
        fs::remove(ordner_ / zahnarzt);
        break;
    }

    const Spiegelbericht b = spiegeln();
    EXPECT_TRUE(b.meldungen.empty()) << BerichtText(b);
    EXPECT_EQ(hier(), f.erwartet) << BerichtText(b);
    EXPECT_EQ(dort(), f.erwartet) << BerichtText(b);
    // A change made here goes out as a new item: the old file is gone.
    if (f.hier == Tat::Aendern && f.dort != Tat::Aendern) {
        EXPECT_FALSE(fs::exists(ordner_ / zahnarzt));
    }
    ruhigeRunde();
}

INSTANTIATE_TEST_SUITE_P(
    Abgleich, Regeln,
    testing::Values(
        Fall{"nichts", Tat::Nichts, Tat::Nichts, "Jörg Müller|Zahnarzt|"},
        Fall{"neuHier", Tat::Neu, Tat::Nichts, "Bescherung|Jörg Müller|Zahnarzt|"},
        Fall{"neuDort", Tat::Nichts, Tat::Neu, "Bescherung dort|Jörg Müller|Zahnarzt|"},
        Fall{"neuBeide", Tat::Neu, Tat::Neu, "Bescherung|Bescherung dort|Jörg Müller|Zahnarzt|"},
        Fall{"geaendertHier", Tat::Aendern, Tat::Nichts, "Jörg Müller|Zahnarzt hier|"},
        Fall{"geaendertDort", Tat::Nichts, Tat::Aendern, "Jörg Müller|Zahnarzt dort|"},
        Fall{"geloeschtHier", Tat::Loeschen, Tat::Nichts, "Jörg Müller|"},
        Fall{"geloeschtDort", Tat::Nichts, Tat::Loeschen, "Jörg Müller|"},
        Fall{"beideGeaendert", Tat::Aendern, Tat::Aendern, "Jörg Müller|Zahnarzt dort|Zahnarzt hier|"},
        Fall{"beideGleichGeaendert", Tat::AendernGleich, Tat::AendernGleich, "Jörg Müller|Zahnarzt beide|"},
        Fall{"hierGeloeschtDortGeaendert", Tat::Loeschen, Tat::Aendern, "Jörg Müller|Zahnarzt dort|"},
        Fall{"hierGeaendertDortGeloescht", Tat::Aendern, Tat::Loeschen, "Jörg Müller|Zahnarzt hier|"},
        Fall{"beideGeloescht", Tat::Loeschen, Tat::Loeschen, "Jörg Müller|"}),
    [](const testing::TestParamInfo<Fall> &i) { return std::string(i.param.name); });

TEST_F(Abgleich, ErsterAbgleichBringtBeideSeitenZusammenUndMerktDenOrdner)
{
    anlegen({A, B}, 12);
    Ablegen(ordner_ / "telefon-1.ics",
            Ics("telefon-1",
                "DTSTART;VALUE=DATE:20261217\r\nSUMMARY:Friseur\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                "TRIGGER:-P3D\r\nDESCRIPTION:x\r\nEND:VALARM\r\n"));
    const Spiegelbericht b = spiegeln();
    EXPECT_EQ(b.hierNeu, 1);
    EXPECT_EQ(b.dortGeschrieben, 2);
    EXPECT_EQ(GemerkterOrdner(datei_), ordner_.string());
    const std::vector<Zeile> zeilen = buchzeilen();
    EXPECT_NE(std::find(zeilen.begin(), zeilen.end(), Zeile{"17.12.2026", "#", "3", "Friseur"}),
              zeilen.end());
    // The days setting is the book's own.
    EXPECT_TRUE(Lesen(datei_).starts_with("4;Zeilen;12;TageFrist"));
    // One event and one UID per file, the file named after it, the UID of
    // letters, digits and '-' only; always UTF-8.
    for (const auto &[name, d] : dateien()) {
        if (name == "telefon-1.ics")
            continue;
        const std::string uid = Eigenschaft(d.inhalt, "UID");
        EXPECT_EQ(name, uid + ".ics");
        EXPECT_TRUE(NurUidZeichen(uid)) << uid;
        EXPECT_EQ(std::count(d.inhalt.begin(), d.inhalt.end(), '\n'),
                  std::count(d.inhalt.begin(), d.inhalt.end(), '\r'));
    }
    EXPECT_NE(dateien().at(dateiMit("Jörg Müller")).inhalt.find("DTSTART;VALUE=DATE:19800229"),
              std::string::npos);
    ruhigeRunde();
}

TEST_F(Abgleich, Windows1252ImBuchWirdUtf8ImOrdner)
{
    std::ofstream(datei_, std::ios::binary) << "2;Zeilen;5;TageFrist\r\n20.12.2026;#;3;Gr\xfc\xdf"
                                               "e\r\n";
    spiegeln();
    EXPECT_EQ(dort(), "Grüße|");
    // The data file keeps its coding.
    EXPECT_EQ(Lesen(datei_), "2;Zeilen;5;TageFrist\r\n20.12.2026;#;3;Gr\xfc\xdf"
                             "e\r\n");
    ruhigeRunde();
}

TEST_F(Abgleich, FremderTerminBehaeltAllesWasRimbelNichtGehoert)
{
    anlegen({});
    Ablegen(ordner_ / "Telefon Termin@x.ics",
            Ics("Telefon Termin@x",
                "DTSTART;VALUE=DATE:20261218\r\nSUMMARY:Konzert\r\nLOCATION:Stadthalle\r\n"
                "DESCRIPTION:Karten an der Kasse\r\nATTENDEE;CN=Anna:mailto:anna@example.org\r\n"
                "X-TELEFON-FARBE:rot\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P2D\r\n"
                "DESCRIPTION:Konzert\r\nEND:VALARM\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\n"
                "TRIGGER:-PT1H\r\nEND:VALARM\r\n"));
    spiegeln();
    const auto vorher = dateien();
    imFenster({"18.12.2026", "#", "2", "Konzert"}, {"19.12.2026", "#", "4", "Konzert mit Anna"});
    spiegeln();
    EXPECT_FALSE(fs::exists(ordner_ / "Telefon Termin@x.ics"));
    const auto nachher = dateien();
    ASSERT_EQ(nachher.size(), 1u);
    const std::string &ics = nachher.begin()->second.inhalt;
    for (const char *bleibt :
         {"LOCATION:Stadthalle", "DESCRIPTION:Karten an der Kasse", "mailto:anna@example.org",
          "X-TELEFON-FARBE:rot", "ACTION:AUDIO", "TRIGGER:-PT1H", "SUMMARY:Konzert mit Anna",
          "DTSTART;VALUE=DATE:20261219", "TRIGGER:-P4D"})
        EXPECT_NE(ics.find(bleibt), std::string::npos) << bleibt << "\n" << ics;
    EXPECT_EQ(ics.find("Telefon Termin@x"), std::string::npos);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"19.12.2026", "#", "4", "Konzert mit Anna"}}));
    ruhigeRunde();
}

// The lead is read from the first display alarm before the start, which may
// name a fixed time; a new lead from rimbel goes into that alarm, so the
// item reads back with it.
TEST_F(Abgleich, NeueFristStehtImAlarmAusDemSieGelesenWurde)
{
    anlegen({});
    Ablegen(ordner_ / "fest@x.ics",
            Ics("fest@x", "DTSTART;VALUE=DATE:20261218\r\nSUMMARY:Konzert\r\n"
                          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER;VALUE=DATE-TIME:20261215T000000Z\r\n"
                          "DESCRIPTION:Konzert\r\nEND:VALARM\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
                          "TRIGGER:-P1D\r\nDESCRIPTION:Konzert\r\nEND:VALARM\r\n"));
    spiegeln();
    ASSERT_EQ(buchzeilen(), (std::vector<Zeile>{{"18.12.2026", "#", "3", "Konzert"}}));
    // Moved by a day, the lead stays: the fixed time moves with the date.
    imBuch([](auto &z) { z[0][Spalte::Datum] = "19.12.2026"; });
    spiegeln();
    auto nachher = dateien();
    ASSERT_EQ(nachher.size(), 1u);
    Importergebnis wieder = ImportAusText(nachher.begin()->second.inhalt, "wieder.ics", Heute);
    EXPECT_EQ(rimbel::Texte(wieder.zeilen), (std::vector<Zeile>{{"19.12.2026", "#", "3", "Konzert"}}))
        << nachher.begin()->second.inhalt;
    EXPECT_NE(nachher.begin()->second.inhalt.find("TRIGGER;VALUE=DATE-TIME:20261216T000000Z"),
              std::string::npos)
        << nachher.begin()->second.inhalt;

    imBuch([](auto &z) { z[0][Spalte::Frist] = "5"; });
    spiegeln();
    nachher = dateien();
    ASSERT_EQ(nachher.size(), 1u);
    wieder = ImportAusText(nachher.begin()->second.inhalt, "wieder.ics", Heute);
    EXPECT_EQ(rimbel::Texte(wieder.zeilen), (std::vector<Zeile>{{"19.12.2026", "#", "5", "Konzert"}}))
        << nachher.begin()->second.inhalt;
    EXPECT_NE(nachher.begin()->second.inhalt.find("TRIGGER:-P1D"), std::string::npos);
    ruhigeRunde();
}

TEST_F(Abgleich, WiederkehrenderTerminZumNaechstenDatumUndNieGeaendert)
{
    anlegen({});
    // Tuesdays at ten, from 1 December: shown at its next date from today.
    const std::string chor =
        Ics("chor", "DTSTART;TZID=Europe/Berlin:20261201T100000\r\nDTEND;TZID=Europe/Berlin:"
                    "20261201T113000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Chorprobe\r\n");
    const std::string messe = Ics("messe", "DTSTART;VALUE=DATE:20261216\r\nDTEND;VALUE=DATE:20261219\r\n"
                                           "SUMMARY:Messe\r\n");
    Ablegen(ordner_ / "chor.ics", chor);
    Ablegen(ordner_ / "messe.ics", messe);
    spiegeln();
    EXPECT_EQ(buchzeilen(),
              (std::vector<Zeile>{{"15.12.2026", "#", "7", "Chorprobe"}, {"16.12.2026", "#", "7", "Messe"}}));
    ruhigeRunde();
    const auto vorher = dateien();

    // Days later the date moves on; the files stay as they are.
    const Tag spaeter = Heute + 3;
    EXPECT_TRUE(AbgleichNoetig(datei_, spaeter));
    spiegeln(spaeter);
    EXPECT_EQ(buchzeilen()[0], (Zeile{"22.12.2026", "#", "7", "Chorprobe"}));
    // A purge of past appointments never ends the recurring event.
    Terminbuch buch = geladen(Heute + 30);
    EXPECT_EQ(buch.alteLoeschen(Heute + 30).wert, 2);
    Spiegeln(buch, ordner_.string(), Heute + 30, Jetzt);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"19.01.2027", "#", "7", "Chorprobe"}}));
    EXPECT_TRUE(fs::exists(ordner_ / "chor.ics"));
    EXPECT_EQ(Lesen(ordner_ / "chor.ics"), chor);
    EXPECT_EQ(dateien().at("chor.ics").inode, vorher.at("chor.ics").inode);
    // The multi-day event was deleted by the purge like any past appointment.
    EXPECT_FALSE(fs::exists(ordner_ / "messe.ics"));
}

// Items as phones and servers send them: the row shows the day each falls
// on here; the next date moving on is no change on either side, and a
// finished series is left alone.
class Kalenderordner : public Abgleich, public testing::WithParamInterface<rimbel::test::Kalenderfall> {
  protected:
    rimbel::test::BerlinerZeit zeit_;
};

TEST_P(Kalenderordner, ZeigtDenTagHier)
{
    const rimbel::test::Kalenderfall &f = GetParam();
    anlegen({});
    Ablegen(ordner_ / "fall.ics", f.ics);
    const Spiegelbericht b = spiegeln(rimbel::test::KalenderHeute);
    EXPECT_TRUE(b.meldungen.empty()) << BerichtText(b);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{f.datum, "#", "7", f.text}}));
    ruhigeRunde(rimbel::test::KalenderHeute);
    const Tag danach = TextZuDatum(f.datum) + 1;
    if (!f.wiederkehrend) {
        // Nothing to move on: no mirror and no write on any later start.
        EXPECT_FALSE(AbgleichNoetig(datei_, danach + 30));
        return;
    }
    EXPECT_TRUE(AbgleichNoetig(datei_, danach));
    const Spiegelbericht spaeter = spiegeln(danach);
    EXPECT_EQ(spaeter.hierGeaendert + spaeter.hierNeu + spaeter.hierGeloescht + spaeter.dortGeschrieben +
                  spaeter.dortGeloescht,
              0)
        << BerichtText(spaeter);
    EXPECT_EQ(spaeter.hierWeiter, 1);
    EXPECT_GT(TextZuDatum(buchzeilen().at(0)[Spalte::Datum]), danach - 1);
    EXPECT_EQ(Lesen(ordner_ / "fall.ics"), f.ics);
    ruhigeRunde(danach);
}

INSTANTIATE_TEST_SUITE_P(Telefone, Kalenderordner, testing::ValuesIn(rimbel::test::Kalenderfaelle()),
                         [](const testing::TestParamInfo<rimbel::test::Kalenderfall> &i) {
                             return std::string(i.param.name);
                         });

// A Monday meeting moved to Tuesday in rimbel: that one occurrence moves, as
// a phone's "only this event"; the rule keeps its Mondays, and the next
// mirror keeps the row where the user put it.
TEST_F(Abgleich, DatumEinerReiheVerschiebtNurDiesesVorkommen)
{
    const rimbel::test::BerlinerZeit zeit;
    anlegen({});
    const std::string team =
        Ics("team@server", "DTSTART;TZID=Europe/Berlin:20261102T100000\r\nDTEND;TZID=Europe/Berlin:"
                           "20261102T110000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:Team\r\n"
                           "LOCATION:Raum 4\r\n");
    Ablegen(ordner_ / "team.ics", team);
    spiegeln();
    ASSERT_EQ(buchzeilen(), (std::vector<Zeile>{{"21.12.2026", "#", "7", "Team"}}));

    imBuch([](auto &z) { z[0][Spalte::Datum] = "22.12.2026"; });
    const Spiegelbericht b = spiegeln();
    EXPECT_TRUE(b.meldungen.empty()) << BerichtText(b);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"22.12.2026", "#", "7", "Team"}}));
    const std::string ics = einzigeDatei();
    for (const char *steht :
         {"RRULE:FREQ=WEEKLY;BYDAY=MO", "DTSTART;TZID=Europe/Berlin:20261102T100000",
          "RECURRENCE-ID;TZID=Europe/Berlin:20261221T100000", "DTSTART;TZID=Europe/Berlin:20261222T100000",
          "DTEND;TZID=Europe/Berlin:20261222T110000"})
        EXPECT_NE(ics.find(steht), std::string::npos) << steht << "\n" << ics;
    EXPECT_EQ(ics.find("BYDAY=TU"), std::string::npos) << ics;
    // The changed instance is a copy of the meeting: its place stays.
    const std::size_t ausnahme = ics.find("BEGIN:VEVENT", ics.find("BEGIN:VEVENT") + 1);
    ASSERT_NE(ausnahme, std::string::npos) << ics;
    EXPECT_NE(ics.find("LOCATION:Raum 4", ausnahme), std::string::npos) << ics;
    ruhigeRunde();

    // Once that Tuesday has passed, the Mondays go on.
    spiegeln(Heute + 8);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"28.12.2026", "#", "7", "Team"}}));
    // Moved again, the same changed instance moves on.
    imBuch([](auto &z) { z[0][Spalte::Datum] = "29.12.2026"; });
    spiegeln(Heute + 8);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"29.12.2026", "#", "7", "Team"}}));
    imBuch([](auto &z) { z[0][Spalte::Datum] = "30.12.2026"; });
    spiegeln(Heute + 8);
    const std::string zweimal = einzigeDatei();
    std::size_t ausnahmen = 0;
    for (std::size_t p = zweimal.find("RECURRENCE-ID"); p != std::string::npos;
         p = zweimal.find("RECURRENCE-ID", p + 1))
        ++ausnahmen;
    EXPECT_EQ(ausnahmen, 2u) << zweimal;
    EXPECT_NE(zweimal.find("DTSTART;TZID=Europe/Berlin:20261230T100000"), std::string::npos) << zweimal;
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"30.12.2026", "#", "7", "Team"}}));
    ruhigeRunde(Heute + 8);
}

// Moved behind the next regular occurrence, the row shows that one, and the
// user is told where the moved one is.
TEST_F(Abgleich, VerschobenHinterDasNaechsteVorkommenWirdGesagt)
{
    const rimbel::test::BerlinerZeit zeit;
    anlegen({});
    Ablegen(ordner_ / "team.ics", Ics("team@server", "DTSTART;VALUE=DATE:20261102\r\n"
                                                     "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:Team\r\n"));
    spiegeln();
    imBuch([](auto &z) { z[0][Spalte::Datum] = "30.12.2026"; });
    const Spiegelbericht b = spiegeln();
    EXPECT_EQ(Texte(b.meldungen),
              "Der wiederkehrende Termin 'Team' steht am 30.12.2026 im Kalender; die Zeile "
              "zeigt sein nächstes Datum, den 28.12.2026.|");
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"28.12.2026", "#", "7", "Team"}}));
    EXPECT_NE(einzigeDatei().find("RECURRENCE-ID;VALUE=DATE:20261221"), std::string::npos) << einzigeDatei();
    ruhigeRunde();
    spiegeln(Heute + 14);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"30.12.2026", "#", "7", "Team"}}));
}

// A text change is the series': the main event and the instances that had
// its title, and the instance shown; the date stays the occurrence's.
TEST_F(Abgleich, TextEinerReiheGiltDerReihe)
{
    const rimbel::test::BerlinerZeit zeit;
    anlegen({});
    const std::string kurs =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\n"
        "BEGIN:VEVENT\r\nUID:kurs\r\nDTSTAMP:20261201T090000Z\r\nDTSTART;VALUE=DATE:20261203\r\n"
        "RRULE:FREQ=WEEKLY\r\nSUMMARY:Kurs\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:kurs\r\nDTSTAMP:20261201T090000Z\r\nRECURRENCE-ID;VALUE=DATE:20261231\r\n"
        "DTSTART;VALUE=DATE:20261230\r\nSUMMARY:Kurs\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:kurs\r\nDTSTAMP:20261201T090000Z\r\nRECURRENCE-ID;VALUE=DATE:20270107\r\n"
        "DTSTART;VALUE=DATE:20270107\r\nSUMMARY:Kurs mit Prüfung\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    Ablegen(ordner_ / "kurs.ics", kurs);
    spiegeln();
    ASSERT_EQ(buchzeilen(), (std::vector<Zeile>{{"17.12.2026", "#", "7", "Kurs"}}));
    imBuch([](auto &z) { z[0][Spalte::Information] = "Kochkurs"; });
    const Spiegelbericht b = spiegeln();
    EXPECT_TRUE(b.meldungen.empty()) << BerichtText(b);
    const std::string ics = einzigeDatei();
    EXPECT_EQ(Eigenschaft(ics, "SUMMARY"), "Kochkurs") << ics;
    EXPECT_NE(ics.find("SUMMARY:Kochkurs\r\nEND:VEVENT\r\nBEGIN:VEVENT"), std::string::npos) << ics;
    EXPECT_NE(ics.find("SUMMARY:Kurs mit Prüfung"), std::string::npos) << ics;
    EXPECT_EQ(ics.find("SUMMARY:Kurs\r\n"), std::string::npos) << ics;
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"17.12.2026", "#", "7", "Kochkurs"}}));
    ruhigeRunde();
    // Days later the series goes on with its new title; the renamed
    // instance keeps its own.
    spiegeln(Heute + 15);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"30.12.2026", "#", "7", "Kochkurs"}}));
    spiegeln(Heute + 22);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"07.01.2027", "#", "7", "Kurs mit Prüfung"}}));
}

// The lead of a weekly event changed in the book while its date has passed
// (no mirror since): one row, one item, at the next date with the new lead.
TEST_F(Abgleich, ReiheBearbeitetWaehrendDieTageVergehen)
{
    const rimbel::test::BerlinerZeit zeit;
    anlegen({});
    Ablegen(ordner_ / "tonne.ics", Ics("tonne@telefon", "DTSTART;VALUE=DATE:20261202\r\n"
                                                        "RRULE:FREQ=WEEKLY\r\nSUMMARY:Altpapier\r\n"));
    spiegeln();
    ASSERT_EQ(buchzeilen(), (std::vector<Zeile>{{"16.12.2026", "#", "7", "Altpapier"}}));
    const Tag spaeter = Heute + 7;
    {
        Terminbuch buch = geladen(spaeter);
        buch.uebernehmen([](Termintabelle &t) {
            Zeile z = t[0].texte();
            z[Spalte::Frist] = "2";
            t.eintraege()[0] = Termineintrag(z);
            return true;
        });
    }
    const Spiegelbericht b = spiegeln(spaeter);
    EXPECT_TRUE(b.meldungen.empty()) << BerichtText(b);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"23.12.2026", "#", "2", "Altpapier"}}));
    const std::string ics = einzigeDatei();
    EXPECT_NE(ics.find("TRIGGER:-P2D"), std::string::npos) << ics;
    EXPECT_NE(ics.find("DTSTART;VALUE=DATE:20261202"), std::string::npos) << ics;
    EXPECT_EQ(ics.find("RECURRENCE-ID"), std::string::npos) << ics;
    ruhigeRunde(spaeter);
    // A week on, a text change as well: still one of each.
    imBuch([](auto &z) { z[0][Spalte::Information] = "Altpapier und Gelber Sack"; });
    spiegeln(spaeter + 7);
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{{"30.12.2026", "#", "2", "Altpapier und Gelber Sack"}}));
    EXPECT_EQ(Eigenschaft(einzigeDatei(), "SUMMARY"), "Altpapier und Gelber Sack");
    ruhigeRunde(spaeter + 7);
}

// A series that has ended shows its last date and stays put; deleting its
// row deletes its file, as the user asked.
TEST_F(Abgleich, BeendeteReiheLaesstSichLoeschen)
{
    const rimbel::test::BerlinerZeit zeit;
    anlegen({});
    Ablegen(ordner_ / "kurs.ics",
            Ics("kurs@telefon", "DTSTART;VALUE=DATE:20261020\r\n"
                                "RRULE:FREQ=WEEKLY;UNTIL=20261124\r\nSUMMARY:Kurs\r\n"));
    spiegeln();
    ASSERT_EQ(buchzeilen(), (std::vector<Zeile>{{"24.11.2026", "#", "7", "Kurs"}}));
    const std::string zustand = Lesen(Zustandspfad(datei_));
    for (const Tag tag : {Heute, Heute + 1, Heute + 365})
        EXPECT_FALSE(AbgleichNoetig(datei_, tag));
    spiegeln(Heute + 30);
    EXPECT_EQ(Lesen(Zustandspfad(datei_)), zustand);
    imBuch([](auto &z) { z.clear(); });
    const Spiegelbericht b = spiegeln();
    EXPECT_EQ(b.dortGeloescht, 1) << BerichtText(b);
    EXPECT_TRUE(dateien().empty());
    EXPECT_TRUE(buchzeilen().empty());
    ruhigeRunde();
}

TEST_F(Abgleich, UnlesbareDateiWirdUebersprungenNieGeloescht)
{
    anlegen({A});
    Ablegen(ordner_ / "kaputt.ics", "BEGIN:VCALENDAR\r\nDas ist kein Kalender\r\n");
    Ablegen(ordner_ / "zwei.ics",
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20261220\r\n"
            "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20261221\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n");
    Ablegen(ordner_ / "riesig.ics", std::string(MaxVdirDateigroesse + 1, 'x'));
    const Spiegelbericht b = spiegeln();
    EXPECT_EQ(b.meldungen.size(), 3u) << BerichtText(b);
    EXPECT_NE(BerichtText(b).find("'zwei.ics' wurde übersprungen: enthält mehr als einen Termin"),
              std::string::npos)
        << BerichtText(b);
    EXPECT_NE(BerichtText(b).find("'riesig.ics' wurde übersprungen: größer als 1024 KiB"), std::string::npos);
    EXPECT_EQ(hier(), "Zahnarzt|");
    // Tried and named again at every mirror; the files stay.
    ruhigeRunde(Heute, true);
    EXPECT_EQ(spiegeln().meldungen.size(), 3u);
    for (const char *name : {"kaputt.ics", "zwei.ics", "riesig.ics"})
        EXPECT_TRUE(fs::exists(ordner_ / name)) << name;
}

// A date the calendar cannot hold stays in the book and is named; the
// folder gets the rest.
TEST_F(Abgleich, EintragNachDemJahr3000BleibtHierUndWirdGenannt)
{
    anlegen({A});
    imBuch([](auto &z) { z.push_back(Zeile{"01.01.3001", "#", "7", "Tippfehler"}); });
    const Spiegelbericht b = spiegeln();
    EXPECT_EQ(Texte(b.meldungen),
              "Der Eintrag 'Tippfehler' geht nicht in den Kalender: Das Datum '01.01.3001' "
              "liegt nach dem Jahr 3000.|");
    EXPECT_EQ(hier(), "Tippfehler|Zahnarzt|");
    EXPECT_EQ(dort(), "Zahnarzt|");
}

TEST_F(Abgleich, SchnellePruefungSiehtJedeAenderung)
{
    anlegen({A, B});
    EXPECT_FALSE(AbgleichNoetig(datei_, Heute)); // no folder remembered
    spiegeln();
    EXPECT_FALSE(AbgleichNoetig(datei_, Heute));
    const std::string name = dateiMit("Zahnarzt");
    const std::string ics = Lesen(ordner_ / name);

    Ablegen(ordner_ / name, ics); // same bytes, a new etag
    EXPECT_TRUE(AbgleichNoetig(datei_, Heute));
    EXPECT_EQ(spiegeln().dortGeschrieben, 0);
    EXPECT_FALSE(AbgleichNoetig(datei_, Heute));

    Ablegen(ordner_ / "neu.ics", Ics("neu", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:x\r\n"));
    EXPECT_TRUE(AbgleichNoetig(datei_, Heute));
    spiegeln();
    fs::remove(ordner_ / "neu.ics");
    EXPECT_TRUE(AbgleichNoetig(datei_, Heute));
    spiegeln();
    anlegen({A});
    EXPECT_TRUE(AbgleichNoetig(datei_, Heute));
    spiegeln();
    EXPECT_FALSE(AbgleichNoetig(datei_, Heute));
    // Temporary files of a writer at work are not items.
    std::ofstream(ordner_ / ".x.ics.tmp") << "halb";
    EXPECT_FALSE(AbgleichNoetig(datei_, Heute));

    // A write in place keeps the name's inode; with the folder changed
    // beside it, the file's own etag tells.
    const std::string andere = dateiMit("Zahnarzt");
    {
        std::fstream f(ordner_ / andere, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f);
        f.seekp(0, std::ios::end);
        f << "\r\n";
    }
    const timespec frueher[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (ordner_ / andere).c_str(), frueher, 0), 0);
    std::ofstream(ordner_ / ".y.ics.tmp") << "halb";
    EXPECT_TRUE(AbgleichNoetig(datei_, Heute));
}

// An item another program puts in the folder while a mirror that writes
// nothing there is under way (here: right after the mirror's step) is not
// hidden by the folder stamp the mirror keeps: the next check sees it.
TEST_F(Abgleich, WasWaehrendDesAbgleichsDortAnkommtGehtNichtVerloren)
{
    anlegen({A});
    spiegeln();
    Ablegen(ordner_ / "feier.ics", Ics("feier@telefon", "DTSTART;VALUE=DATE:20261222\r\nSUMMARY:Feier\r\n"));
    {
        Terminbuch buch = geladen();
        bool abgelegt = false;
        const auto zuhoerer = buch.nachSchrittAnmelden([&] {
            if (!std::exchange(abgelegt, true))
                Ablegen(ordner_ / "zweite.ics",
                        Ics("zweite@telefon", "DTSTART;VALUE=DATE:20261223\r\nSUMMARY:Zweite\r\n"));
        });
        const Spiegelbericht b = Spiegeln(buch, ordner_.string(), Heute, Jetzt);
        ASSERT_TRUE(abgelegt);
        EXPECT_EQ(b.dortGeschrieben, 0) << BerichtText(b);
    }
    EXPECT_EQ(hier(), "Feier|Zahnarzt|");
    EXPECT_TRUE(AbgleichNoetig(datei_, Heute));
    spiegeln();
    EXPECT_EQ(hier(), "Feier|Zahnarzt|Zweite|");
    ruhigeRunde();
}

// An item whose etag is the one remembered is taken as it was, neither read
// nor parsed, whether only the data file changed or other items did too; a
// recurring event is read again once its date has passed. Shown by items
// changed in place with their old mtime, which keeps their etag.
TEST_F(Abgleich, NurGeaenderteDateienWerdenGelesen)
{
    const rimbel::test::BerlinerZeit zeit;
    anlegen({A});
    const fs::path tonne = ordner_ / "tonne.ics";
    const fs::path feier = ordner_ / "feier.ics";
    const auto tonneIcs = [](const std::string &titel) {
        return Ics("tonne@telefon",
                   "DTSTART;VALUE=DATE:20261202\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:" + titel + "\r\n");
    };
    const auto feierIcs = [](const std::string &titel) {
        return Ics("feier@telefon", "DTSTART;VALUE=DATE:20261222\r\nSUMMARY:" + titel + "\r\n");
    };
    Ablegen(tonne, tonneIcs("Altpapier"));
    Ablegen(feier, feierIcs("Feier"));
    spiegeln();
    ASSERT_EQ(hier(), "Altpapier|Feier|Zahnarzt|");
    const auto heimlich = [](const fs::path &p, const std::string &inhalt) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << inhalt;
        const timespec zeiten[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), zeiten, 0), 0);
    };
    heimlich(tonne, tonneIcs("Papier"));
    heimlich(feier, feierIcs("Fest"));

    imBuch([](auto &z) { z.push_back({"23.12.2026", "#", "0", "Neu hier"}); });
    Spiegelbericht b = spiegeln();
    EXPECT_EQ(b.dortGeschrieben, 1) << BerichtText(b);
    EXPECT_EQ(hier(), "Altpapier|Feier|Neu hier|Zahnarzt|");
    Ablegen(ordner_ / "neu.ics", Ics("neu@telefon", "DTSTART;VALUE=DATE:20261224\r\nSUMMARY:Neu dort\r\n"));
    b = spiegeln();
    EXPECT_EQ(b.hierNeu, 1) << BerichtText(b);
    EXPECT_EQ(hier(), "Altpapier|Feier|Neu dort|Neu hier|Zahnarzt|");
    ruhigeRunde();

    // The bin's 16 December has passed: read again, and found changed.
    b = spiegeln(Heute + 2);
    EXPECT_EQ(b.hierGeaendert, 1) << BerichtText(b);
    EXPECT_EQ(hier(), "Feier|Neu dort|Neu hier|Papier|Zahnarzt|");
    ruhigeRunde(Heute + 2);
}

TEST_F(Abgleich, FehlendeDatendateiLoeschtNichtsImOrdner)
{
    anlegen({A, B});
    spiegeln();
    const auto vorher = dateien();
    fs::remove(datei_);
    Terminbuch buch(datei_);
    buch.laden(Heute);
    buch.ohneErstenTermin();
    EXPECT_THROW(Spiegeln(buch, ordner_.string(), Heute, Jetzt), Unausfuehrbar);
    EXPECT_EQ(dateien().size(), vorher.size());
    EXPECT_FALSE(fs::exists(datei_));
    // Starting afresh brings every entry back.
    fs::remove(Zustandspfad(datei_));
    Spiegeln(buch, ordner_.string(), Heute, Jetzt);
    EXPECT_EQ(hier(), "Jörg Müller|Zahnarzt|");
}

TEST_F(Abgleich, ZustandsdateiUeberstehtSonderzeichen)
{
    Spiegelzustand z;
    z.ordner = "/tmp/a\tb\\c\nd";
    z.datenstempel = "1.2;3;4";
    z.ordnerstempel = "5.6;7";
    z.uebersprungen = {{"x y.ics", "5.6;7"}};
    z.eintraege.push_back(Spiegeleintrag{"u\tid", "u.ics", "1.000000001;2", 0xfedcba9876543210ULL,
                                         Spiegelform::Wiederkehrend,
                                         Zeile{"1.1.2026", "*", "7", "a\\b\tc\r\nd;e"}});
    const std::string pfad = (dir_ / "zustand").string();
    ZustandSchreiben(pfad, z);
    const std::optional<Spiegelzustand> gelesen = ZustandLesen(pfad);
    ASSERT_TRUE(gelesen);
    EXPECT_EQ(gelesen->ordner, z.ordner);
    EXPECT_EQ(gelesen->datenstempel, z.datenstempel);
    EXPECT_EQ(gelesen->ordnerstempel, z.ordnerstempel);
    EXPECT_EQ(gelesen->uebersprungen, z.uebersprungen);
    ASSERT_EQ(gelesen->eintraege.size(), 1u);
    EXPECT_EQ(gelesen->eintraege[0].zeile, z.eintraege[0].zeile);
    EXPECT_EQ(gelesen->eintraege[0].pruefsumme, z.eintraege[0].pruefsumme);
    EXPECT_EQ(gelesen->eintraege[0].form, Spiegelform::Wiederkehrend);
    // Cut off while being written, or a path reaching outside the vdir.
    const std::string text = Lesen(pfad);
    std::ofstream(pfad, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() - 1);
    EXPECT_THROW(ZustandLesen(pfad), Dateifehler);
    std::ofstream(pfad, std::ios::binary | std::ios::trunc)
        << "rimbel-abgleich 1\nordner\t/x\ndaten\t\ne\tu\t../u.ics\t1;2\t0\t0\ta\tb\tc\td\n";
    EXPECT_THROW(ZustandLesen(pfad), Dateifehler);
}

// A weekly meeting from a server: Mondays at ten, with a place and a guest.
const std::string Teamrunde =
    Ics("teamrunde@firma", "DTSTART;TZID=Europe/Berlin:20261207T100000\r\nDTEND;TZID=Europe/Berlin:"
                           "20261207T110000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\nSUMMARY:Teamrunde\r\n"
                           "LOCATION:Raum 4\r\nATTENDEE;CN=Bernd:mailto:bernd@example.org\r\n");

// In one edit of save.csv made elsewhere a foreign meeting goes and an
// unrelated appointment comes: a deletion and a new entry, never the meeting
// moved and renamed.
TEST_F(Abgleich, GeloeschteUndNeueZeileSindZweiEintraege)
{
    anlegen({B});
    Ablegen(ordner_ / "teamrunde.ics", Teamrunde);
    spiegeln();
    ASSERT_EQ(hier(), "Jörg Müller|Teamrunde|");
    std::vector<Zeile> zeilen = buchzeilen();
    std::erase_if(zeilen, [](const Zeile &z) { return z[Spalte::Information] == "Teamrunde"; });
    zeilen.push_back({"30.12.2026", "#", "2", "Geburtstagsfeier Oma"});
    anlegen(zeilen);

    const Spiegelbericht b = spiegeln();
    EXPECT_TRUE(b.meldungen.empty()) << BerichtText(b);
    EXPECT_FALSE(fs::exists(ordner_ / "teamrunde.ics"));
    const std::string oma = dateiMit("Geburtstagsfeier Oma");
    ASSERT_FALSE(oma.empty()) << dort();
    const std::string ics = Lesen(ordner_ / oma);
    EXPECT_NE(ics.find("DTSTART;VALUE=DATE:20261230"), std::string::npos) << ics;
    for (const char *fremd : {"RRULE", "LOCATION", "ATTENDEE", "teamrunde"})
        EXPECT_EQ(ics.find(fremd), std::string::npos) << fremd << "\n" << ics;
    EXPECT_EQ(dort(), "Geburtstagsfeier Oma|Jörg Müller|");
    ruhigeRunde();
    EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{B, {"30.12.2026", "#", "2", "Geburtstagsfeier Oma"}}));
}

// Edits made elsewhere are paired by content only where they plainly are one
// entry; the window says which entry it changed, so there anything may change.
TEST_F(Abgleich, AenderungBehaeltIhrEreignisNurWennSieEindeutigIst)
{
    struct Fall {
        const char *name;
        Zeile neu;
        bool fenster;
        bool dasselbe; // the edit keeps the meeting's place
    };
    const Fall faelle[] = {
        {"Text gleich, Datum anders", {"22.12.2026", "#", "7", "Konzert"}, false, true},
        {"Datum, Art und Frist gleich", {"18.12.2026", "#", "7", "Konzert am Abend"}, false, true},
        {"alles anders, von außen", {"19.12.2026", "#", "3", "Lesung"}, false, false},
        {"alles anders, im Fenster", {"19.12.2026", "#", "3", "Lesung"}, true, true},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        fs::remove_all(ordner_);
        fs::create_directory(ordner_);
        fs::remove(Zustandspfad(datei_));
        anlegen({B});
        Ablegen(
            ordner_ / "konzert.ics",
            Ics("konzert@x", "DTSTART;VALUE=DATE:20261218\r\nSUMMARY:Konzert\r\nLOCATION:Stadthalle\r\n"));
        spiegeln();
        const Zeile alt{"18.12.2026", "#", "7", "Konzert"};
        if (f.fenster) {
            imFenster(alt, f.neu);
        } else {
            std::vector<Zeile> zeilen = buchzeilen();
            *std::find(zeilen.begin(), zeilen.end(), alt) = f.neu;
            anlegen(zeilen);
        }
        spiegeln();
        EXPECT_EQ(buchzeilen(), (std::vector<Zeile>{B, f.neu}));
        const std::string neu = dateiMit(f.neu[Spalte::Information]);
        ASSERT_FALSE(neu.empty()) << dort();
        EXPECT_FALSE(fs::exists(ordner_ / "konzert.ics"));
        EXPECT_EQ(Lesen(ordner_ / neu).find("LOCATION:Stadthalle") != std::string::npos, f.dasselbe);
        ruhigeRunde();
    }
}

// A file that did not read is read again at every mirror, even when it was
// mended without a new etag (a permission fixed by chmod): once it reads, its
// entry comes in.
TEST_F(Abgleich, UebersprungeneDateiKommtHereinSobaldSieLesbarIst)
{
    anlegen({A});
    const fs::path datei = ordner_ / "spaeter.ics";
    const std::string gut = Ics("spaeter@x", "DTSTART;VALUE=DATE:20261222\r\nSUMMARY:Später lesbar\r\n");
    Ablegen(datei, std::string(gut.size(), 'x'));
    Spiegelbericht b = spiegeln();
    EXPECT_NE(BerichtText(b).find("'spaeter.ics' wurde übersprungen"), std::string::npos) << BerichtText(b);
    EXPECT_TRUE(AbgleichNoetig(datei_, Heute));
    b = spiegeln();
    EXPECT_NE(BerichtText(b).find("'spaeter.ics' wurde übersprungen"), std::string::npos) << BerichtText(b);

    // Mended in place, with its old mtime: the etag stays.
    struct stat st {};
    ASSERT_EQ(::stat(datei.c_str(), &st), 0);
    std::ofstream(datei, std::ios::binary | std::ios::in | std::ios::out) << gut;
    const timespec zeiten[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, datei.c_str(), zeiten, 0), 0);
    b = spiegeln();
    EXPECT_TRUE(b.meldungen.empty()) << BerichtText(b);
    EXPECT_EQ(hier(), "Später lesbar|Zahnarzt|");
    ruhigeRunde();
}

// What carries an item's name but is no regular file is named in the report
// at every mirror, and never followed nor deleted; the temporary files of a
// killed mirror go, those of a running one stay.
TEST_F(Abgleich, SonderdateienGenanntUndAlteTemporaereEntfernt)
{
    anlegen({A});
    const fs::path fremd = dir_ / "fremd.ics";
    std::ofstream(fremd) << Ics("fremd@x", "DTSTART;VALUE=DATE:20261222\r\nSUMMARY:Verlinkt\r\n");
    fs::create_symlink(fremd, ordner_ / "link.ics");
    ASSERT_EQ(::mkfifo((ordner_ / "rohr.ics").c_str(), 0600), 0);
    fs::create_directory(ordner_ / "ordner.ics");
    // PID 99999999 is above every pid_max: no process has it.
    const fs::path tot = ordner_ / ".rimbel-0a.ics.99999999.tmp";
    const fs::path totErsetzt = ordner_ / ".x.ics.99999999-0123456789abcdef.tmp";
    const fs::path lebt = ordner_ / (".rimbel-0b.ics." + std::to_string(::getpid()) + ".tmp");
    const fs::path fremdeTemp = ordner_ / ".telefon.ics.99999999.swp";
    for (const fs::path &p : {tot, totErsetzt, lebt, fremdeTemp})
        std::ofstream(p) << "halb";

    for (int runde = 0; runde < 2; ++runde) {
        const Spiegelbericht b = spiegeln();
        for (const char *name : {"'link.ics' wurde übersprungen: sie ist ein symbolischer Verweis",
                                 "'rohr.ics' wurde übersprungen", "'ordner.ics' wurde übersprungen"})
            EXPECT_NE(BerichtText(b).find(name), std::string::npos) << name << "\n" << BerichtText(b);
    }
    EXPECT_EQ(hier(), "Zahnarzt|");
    EXPECT_TRUE(fs::is_symlink(ordner_ / "link.ics"));
    EXPECT_TRUE(fs::exists(fremd));
    EXPECT_TRUE(fs::is_fifo(ordner_ / "rohr.ics"));
    EXPECT_TRUE(fs::is_directory(ordner_ / "ordner.ics"));
    EXPECT_FALSE(fs::exists(tot));
    EXPECT_FALSE(fs::exists(totErsetzt));
    EXPECT_TRUE(fs::exists(lebt));
    EXPECT_TRUE(fs::exists(fremdeTemp));
}

// iCalendar escapes ';', ',' and '\' in a text; each comes back as it left.
// A ';' from another program becomes ',' in the data file (its separator)
// and is then no change on either side.
TEST_F(Abgleich, SonderzeichenImTextKommenZurueckWieSieGingen)
{
    const Zeile text{"20.12.2026", "#", "1", "Äpfel, Birnen \\ Nüsse: \"alle\""};
    anlegen({text});
    spiegeln();
    const std::string ics = Lesen(ordner_ / dateiMit("Äpfel\\, Birnen \\\\ Nüsse: \"alle\""));
    EXPECT_EQ(rimbel::Texte(ImportAusText(ics, "wieder.ics", Heute).zeilen), (std::vector<Zeile>{text}))
        << ics;

    Ablegen(ordner_ / "treffen.ics",
            Ics("treffen@x", "DTSTART;VALUE=DATE:20261221\r\nSUMMARY:Treffen\\; Raum 3\r\n"));
    spiegeln();
    EXPECT_EQ(hier(), "Treffen, Raum 3|Äpfel, Birnen \\ Nüsse: \"alle\"|");
    ruhigeRunde();
    EXPECT_NE(Lesen(ordner_ / "treffen.ics").find("SUMMARY:Treffen\\; Raum 3"), std::string::npos);
}

// Two machines, each with its folder, make the same change between two
// syncs: both write the very same item, which vdirsyncer finds alike.
TEST_F(Abgleich, GleicheAenderungAufZweiRechnernGibtDasselbeEreignis)
{
    anlegen({A, B});
    spiegeln();
    const fs::path zweiter = dir_ / "zweiter";
    const fs::path zweiterOrdner = zweiter / "kalender";
    fs::create_directories(zweiterOrdner);
    for (const auto &[name, d] : dateien())
        Ablegen(zweiterOrdner / name, d.inhalt);
    const std::string zweiteDatei = (zweiter / "save.csv").string();
    {
        Terminbuch buch(zweiteDatei);
        buch.laden(Heute);
        buch.ohneErstenTermin();
        Spiegeln(buch, zweiterOrdner.string(), Heute, Jetzt);
    }
    const Zeile neu{"21.12.2026", "#", "3", "Zahnarzt (verlegt)"};
    imFenster(A, neu);
    {
        Terminbuch buch(zweiteDatei);
        buch.laden(Heute);
        const auto &zeilen = Texte(buch.termine());
        buch.eintragErsetzen(
            A, static_cast<int>(std::find(zeilen.begin(), zeilen.end(), A) - zeilen.begin()),
            {TextZuDatum(neu[Spalte::Datum]), false, neu[Spalte::Frist], neu[Spalte::Information]});
        // Later that day.
        Spiegeln(buch, zweiterOrdner.string(), Heute, Jetzt + 3600);
    }
    std::map<std::string, std::string> hierDateien, dortDateien;
    for (const auto &[name, d] : dateien())
        hierDateien[name] = d.inhalt;
    for (const auto &e : fs::directory_iterator(zweiterOrdner))
        dortDateien[e.path().filename().string()] = Lesen(e.path());
    EXPECT_EQ(hierDateien, dortDateien);
    EXPECT_EQ(hierDateien.size(), 2u);
}

// The folder's store changes an item only as it was listed: another
// program's newer version is never replaced or deleted, and a new item never
// goes over an existing file.
TEST_F(Abgleich, AblageAendertNurWasSieSoGelesenHat)
{
    Vdirablage ablage(ordner_.string());
    const std::optional<std::string> etag = ablage.neuAblegen("a.ics", "eins");
    ASSERT_TRUE(etag);
    EXPECT_FALSE(ablage.neuAblegen("a.ics", "zwei"));
    EXPECT_EQ(Lesen(ordner_ / "a.ics"), "eins");
    std::vector<Vdirdatei> liste = ablage.auflisten();
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].etag, *etag);
    // vdirsyncer's own etag of the file, to the nanosecond.
    struct stat st {};
    ASSERT_EQ(::stat((ordner_ / "a.ics").c_str(), &st), 0);
    char vdirsyncer[64];
    std::snprintf(vdirsyncer, sizeof vdirsyncer, "%lld.%09ld;%llu", static_cast<long long>(st.st_mtim.tv_sec),
                  st.st_mtim.tv_nsec, static_cast<unsigned long long>(st.st_ino));
    EXPECT_EQ(*etag, vdirsyncer);

    const std::optional<std::string> ersetzt = ablage.ersetzen("a.ics", *etag, "drei");
    ASSERT_TRUE(ersetzt);
    EXPECT_NE(*ersetzt, *etag);
    EXPECT_EQ(Lesen(ordner_ / "a.ics"), "drei");
    // With the old etag: changed meanwhile, left alone.
    EXPECT_FALSE(ablage.ersetzen("a.ics", *etag, "vier"));
    EXPECT_FALSE(ablage.loeschen("a.ics", *etag));
    EXPECT_EQ(Lesen(ordner_ / "a.ics"), "drei");
    EXPECT_TRUE(ablage.loeschen("a.ics", *ersetzt));
    EXPECT_FALSE(fs::exists(ordner_ / "a.ics"));
    EXPECT_TRUE(ablage.loeschen("a.ics", *ersetzt)); // gone already
    for (const auto &e : fs::directory_iterator(ordner_))
        ADD_FAILURE() << "übrig: " << e.path();
}

} // namespace
