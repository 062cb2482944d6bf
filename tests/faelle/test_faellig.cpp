// What is due: the remembered folders taken in first, only when something
// changed, then the start list; a failure of the taking in is told and the
// list is made all the same. The exchange program's own taking in stands
// in for the launcher's, which starts that program for it.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "data/uhr.h"
#include "faelle/austauschfaelle.h"
#include "faelle/faellig.h"
#include "gemeinsam/ordner.h"
#include "system/systemfehler.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

const Tag Heute = TagAusDatum(2026, 12, 15);

std::string Ereignis(const std::string &uid, const std::string &datum, const std::string &text)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART;VALUE=DATE:" + datum + "\r\nSUMMARY:" + text +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

bool Gelistet(const Startliste &s, const std::string &text)
{
    for (const Listeneintrag &z : s.liste)
        if (z.text.find(text) != std::string::npos)
            return true;
    return false;
}

enum class Einnahme { ImProgramm, Scheitert, Keine };

struct Faelligfall {
    const char *name;
    bool kalenderordner; // the data file remembers a calendar folder
    bool telefon;        // an event due today arrived there since
    Einnahme einnahme;
    int einnahmen;        // how often the taking in ran
    bool telefonGelistet; // the event is in the start list
    std::vector<std::string> meldungen;
    int tageSpaeter = 0; // the list asked for a later day (--datum)
};

void PrintTo(const Faelligfall &f, std::ostream *os)
{
    *os << f.name;
}

class FaelligTest : public testing::TestWithParam<Faelligfall> {
  protected:
    test::Ordner ordner_{"rimbel-faellig"};
    std::string datei_ = ordner_.datei("save.csv");
    FesteUhr uhr_{Heute};
};

TEST_P(FaelligTest, OrdnerZuerstDannDieListe)
{
    const Faelligfall &f = GetParam();
    ordner_.schreibe("save.csv", "2;Zeilen;7;TageFrist\r\n01.01.2030;#;7;Neujahr\r\n");
    if (f.kalenderordner) {
        const Fallbericht b = KalenderordnerSetzen(datei_, ordner_.datei("kalender"), false, uhr_);
        ASSERT_EQ(b.ausgang, Ausgang::Erfolg);
    }
    if (f.telefon)
        ordner_.schreibe("kalender/telefon.ics", Ereignis("telefon", "20261215", "vom Telefon"));

    int einnahmen = 0;
    Ordnereinnahme einnehmen;
    if (f.einnahme == Einnahme::ImProgramm)
        einnehmen = [&] {
            ++einnahmen;
            const Fallbericht b = GemerkteOrdnerEinnehmen(datei_, uhr_);
            if (b.fehler)
                std::rethrow_exception(b.fehler);
        };
    else if (f.einnahme == Einnahme::Scheitert)
        einnehmen = [&] {
            ++einnahmen;
            throw Dateifehler("Das Austauschprogramm fehlt.");
        };
    std::vector<std::string> meldungen;
    const Startliste s = Faellig(datei_, Heute + f.tageSpaeter, Heute, einnehmen,
                                 [&](const std::string &m) { meldungen.push_back(m); });

    EXPECT_EQ(einnahmen, f.einnahmen);
    EXPECT_EQ(Gelistet(s, "vom Telefon"), f.telefonGelistet);
    EXPECT_EQ(meldungen, f.meldungen);
    EXPECT_EQ(s.ergebnis.gelistet, f.telefonGelistet ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faellig, FaelligTest,
    testing::Values(
        Faelligfall{"OhneOrdner", false, false, Einnahme::ImProgramm, 0, false, {}},
        Faelligfall{"OrdnerImGleichstand", true, false, Einnahme::ImProgramm, 0, false, {}},
        Faelligfall{"OrdnerGeaendert", true, true, Einnahme::ImProgramm, 1, true, {}},
        Faelligfall{
            "EinnahmeScheitert", true, true, Einnahme::Scheitert, 1, false, {"Das Austauschprogramm fehlt."}},
        // The notification: the launcher took the folders in before.
        Faelligfall{"SchonEingenommen", true, true, Einnahme::Keine, 0, false, {}},
        // Taken in as of today; the list is for the day asked
        // for, when today's event is past.
        Faelligfall{"ListeFuerEinenSpaeterenTag", true, true, Einnahme::ImProgramm, 1, false, {}, 3}),
    [](const testing::TestParamInfo<Faelligfall> &i) { return std::string(i.param.name); });

// Only the taking in's own failure is told; running out of memory is a
// fault the caller reports as such.
TEST(Faellig, SpeichermangelIstKeineMeldung)
{
    test::Ordner ordner("rimbel-faellig");
    const std::string datei = ordner.datei("save.csv");
    ordner.schreibe("save.csv", "2;Zeilen;7;TageFrist\r\n01.01.2030;#;7;Neujahr\r\n");
    const FesteUhr uhr(Heute);
    ASSERT_EQ(KalenderordnerSetzen(datei, ordner.datei("kalender"), false, uhr).ausgang, Ausgang::Erfolg);
    ordner.schreibe("kalender/telefon.ics", Ereignis("telefon", "20261215", "vom Telefon"));
    int gemeldet = 0;
    EXPECT_THROW(
        Faellig(
            datei, Heute, Heute, [] { throw std::bad_alloc(); }, [&](const std::string &) { ++gemeldet; }),
        std::bad_alloc);
    EXPECT_EQ(gemeldet, 0);
}

} // namespace
