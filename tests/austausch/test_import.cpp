// Import of address books and calendars: the shapes common exporters write,
// and bad input that must be refused with the line that is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "austausch/austausch.h"
#include "data/datendatei.h"
#include "gemeinsam/ordner.h"
#include "reminders/bereinigen.h"
#include "system/systemfehler.h"

namespace {

using rimbel::Importergebnis;
using rimbel::Importfehler;
using rimbel::Zeile;

// A Tuesday; a recurring event is taken at its next date from here.
const rimbel::Tag Heute = rimbel::TagAusDatum(2026, 12, 15);

std::string Daten(const std::string &name)
{
    return std::string(AUSTAUSCH_DATEN) + "/" + name;
}

struct Beispieldatei {
    const char *name;
    std::vector<Zeile> zeilen;
    int ohneGeburtstag;
    int ohneDatum;
};

void PrintTo(const Beispieldatei &b, std::ostream *os)
{
    *os << b.name;
}

class Beispieldateien : public testing::TestWithParam<Beispieldatei> {};

TEST_P(Beispieldateien, WerdenZuEintraegen)
{
    const Beispieldatei &b = GetParam();
    const Importergebnis e = rimbel::ImportAusDatei(Daten(b.name), Heute);
    EXPECT_EQ(rimbel::Texte(e.zeilen), b.zeilen);
    EXPECT_EQ(e.ohneGeburtstag, b.ohneGeburtstag);
    EXPECT_EQ(e.ohneDatum, b.ohneDatum);
}

INSTANTIATE_TEST_SUITE_P(
    Exporteure, Beispieldateien,
    testing::Values(
        Beispieldatei{"adressbuch_v3.vcf",
                      {
                          {"04.05.1970", "*", "7", "Jörg Müller"},
                          // Folded FN, escaped comma; the year marked as omitted.
                          {"23.11.1900", "*", "7",
                           "Dr. Anna-Lena Maria Schäfer-Großmann, geb. Weiß – die Patentante aus Überlingen"},
                          // No FN: the name is put together from N.
                          {"29.02.1992", "*", "7", "Zoë Zeller"},
                      },
                      1,
                      0},
        Beispieldatei{"adressbuch_v4.vcf",
                      {
                          {"04.05.1900", "*", "7", "Weber, Hans, Sohn"},
                          {"31.12.1900", "*", "7", "Ilse Öztürk"},
                          // 29 February without a year needs a leap year.
                          {"29.02.1904", "*", "7", "Schalttag ohne Jahr"},
                          {"15.10.1953", "*", "7", "Karl Zeit"},
                          {"01.01.2001", "*", "7", "Nurnachname"},
                      },
                      1,
                      0},
        Beispieldatei{"telefon_v21.vcf",
                      {
                          // Quoted-printable UTF-8 with a soft line break.
                          {"15.01.1980", "*", "7", "Björn König-Überschwanger"},
                          // Quoted-printable ISO-8859-1, N only.
                          {"08.07.1965", "*", "7", "Jörg Grüßer"},
                      },
                      0,
                      0},
        Beispieldatei{"kalender.ics",
                      {
                          // The audio alarm is passed over; 2 days 13 hours round to 3.
                          {"01.03.2024", "#", "3", "Zahnarzt Dr. Süß, Kontrolle mit Röntgen"},
                          {"12.06.1975", "*", "7", "Anna Groß"},
                          {"29.02.1988", "*", "7", "Leo am Schalttag"},
                          // Yearly, but not marked as a birthday: at its next date.
                          {"18.09.2027", "#", "7", "Hochzeitstag (jährlich, aber kein Geburtstag)"},
                          // A weekly series at its next Monday; 15 minutes round to 0 days.
                          {"21.12.2026", "#", "0",
                           "Teambesprechung mit einem sehr langen Titel, der über die Zeilenlänge hinaus "
                           "gefaltet wird"},
                          // An alarm at a fixed time four days before.
                          {"24.12.2024", "#", "4", "Heiligabend"},
                      },
                      0,
                      1}));

// Small inputs, inline: each shows one rule of the readers.
struct Karte {
    const char *fall;
    std::string text;
    std::vector<Zeile> zeilen;
};

void PrintTo(const Karte &k, std::ostream *os)
{
    *os << k.fall;
}

class Karten : public testing::TestWithParam<Karte> {};

TEST_P(Karten, WerdenGelesen)
{
    EXPECT_EQ(rimbel::Texte(rimbel::ImportAusText(GetParam().text, "k.vcf", Heute).zeilen),
              GetParam().zeilen);
}

INSTANTIATE_TEST_SUITE_P(
    Regeln, Karten,
    testing::Values(
        Karte{"BomUndKleinschreibung",
              "\xef\xbb\xbf\nbegin:vcard\nversion:3.0\nfn:A\nbday:2000-01-02\nend:vcard\n",
              {{"02.01.2000", "*", "7", "A"}}},
        Karte{"Windows1252OhneAngabe",
              "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:J\xf6rg\r\nBDAY:20000102\r\nEND:VCARD\r\n",
              {{"02.01.2000", "*", "7", "Jörg"}}},
        Karte{"Iso885915",
              "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-15:\xa4 Euro\nBDAY:20000102\nEND:VCARD\n",
              {{"02.01.2000", "*", "7", "€ Euro"}}},
        Karte{"Steuerzeichen",
              "BEGIN:VCARD\nVERSION:3.0\nFN:A\\nB\x01\tC\nBDAY:20000102\nEND:VCARD\n",
              {{"02.01.2000", "*", "7", "A B C"}}},
        Karte{"OhneNamen",
              "BEGIN:VCARD\nVERSION:4.0\nORG:Firma\\; GmbH;Abteilung\nBDAY:20000102\nEND:VCARD\n",
              {{"02.01.2000", "*", "7", "Firma, GmbH"}}},
        // Old Mac line ends, read by both passes alike.
        Karte{
            "KalenderMitCr",
            "BEGIN:VCALENDAR\rBEGIN:VEVENT\rDTSTART:20240102\rSUMMARY:A\r \\; B\rEND:VEVENT\rEND:VCALENDAR\r",
            {{"02.01.2024", "#", "7", "A, B"}}},
        // An escape iCalendar does not know, before a character beyond ASCII:
        // libical undoes it byte by byte and leaves half of the character;
        // the cell still gets UTF-8.
        Karte{"BackslashVorUmlaut",
              "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20240102\nSUMMARY:Tag\\ä\nEND:VEVENT\nEND:VCALENDAR\n",
              {{"02.01.2024", "#", "7", "Tag ¤"}}},
        Karte{"Jahr0000",
              "BEGIN:VCARD\nVERSION:3.0\nFN:A\nBDAY:0000-03-04\nEND:VCARD\n",
              {{"04.03.1900", "*", "7", "A"}}},
        // A 2.1 AGENT carries someone else's card; its birthday is not this contact's.
        Karte{
            "Verschachtelt",
            "BEGIN:VCARD\nVERSION:2.1\nFN:Chef\nAGENT:\nBEGIN:VCARD\nFN:Sekretär\nBDAY:19990909\nEND:VCARD\n"
            "BDAY:19600101\nEND:VCARD\n",
            {{"01.01.1960", "*", "7", "Chef"}}}));

struct Fehlerfall {
    const char *fall;
    std::string text;
    int zeile;
    std::string meldung;
};

void PrintTo(const Fehlerfall &f, std::ostream *os)
{
    *os << f.fall;
}

class FalscheEingaben : public testing::TestWithParam<Fehlerfall> {};

TEST_P(FalscheEingaben, NennenDieZeile)
{
    const Fehlerfall &f = GetParam();
    try {
        rimbel::ImportAusText(f.text, "eingabe.txt", Heute);
        FAIL() << "kein Fehler";
    } catch (const Importfehler &e) {
        EXPECT_EQ(std::string(e.what()), f.meldung);
        EXPECT_EQ(e.zeile(), f.zeile);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meldungen, FalscheEingaben,
    testing::Values(
        Fehlerfall{"Leer", "\r\n  \r\n", 0,
                   "'eingabe.txt' ist weder eine vCard- noch eine iCalendar-Datei (sie ist leer)."},
        Fehlerfall{"WederNoch", "\nDatum;Name\n", 2,
                   "'eingabe.txt' ist weder eine vCard- noch eine iCalendar-Datei (Zeile 2: 'Datum,Name')."},
        Fehlerfall{
            "Utf16",
            std::string("\xff\xfe"
                        "B\0E\0",
                        6),
            1,
            "'eingabe.txt' ist in UTF-16 kodiert; gelesen werden vCard- und iCalendar-Dateien in UTF-8 "
            "oder einem 8-Bit-Zeichensatz."},
        Fehlerfall{
            "KarteAbgeschnitten", "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nBDAY:2000-01-01", 4,
            "Fehler in 'eingabe.txt', Zeile 4: BEGIN:VCARD ohne END:VCARD – die Datei ist unvollständig."},
        Fehlerfall{"UngueltigerGeburtstag", "BEGIN:VCARD\nVERSION:3.0\nFN:A\nBDAY:2001-02-30\nEND:VCARD\n", 4,
                   "Fehler in 'eingabe.txt', Zeile 4: Der Geburtstag '2001-02-30' ist kein gültiges Datum."},
        Fehlerfall{"GeburtstagOhneTag", "BEGIN:VCARD\nVERSION:4.0\nFN:A\nBDAY:1985-04\nEND:VCARD\n", 4,
                   "Fehler in 'eingabe.txt', Zeile 4: Der Geburtstag '1985-04' ist kein gültiges Datum."},
        Fehlerfall{
            "UnbekannterZeichensatz", "BEGIN:VCARD\nFN;CHARSET=SHIFT_JIS:x\nEND:VCARD\n", 2,
            "Fehler in 'eingabe.txt', Zeile 2: Der Zeichensatz 'SHIFT_JIS' wird nicht unterstützt (lesbar "
            "sind UTF-8, ISO-8859-1, ISO-8859-15 und Windows-1252)."},
        Fehlerfall{"TextZwischenKarten", "BEGIN:VCARD\nFN:A\nEND:VCARD\nHallo\n", 4,
                   "Fehler in 'eingabe.txt', Zeile 4: 'Hallo' steht außerhalb einer vCard."},
        Fehlerfall{"EndeOhneAnfang", "BEGIN:VCARD\nEND:VCARD\nEND:VCARD\n", 3,
                   "Fehler in 'eingabe.txt', Zeile 3: END:VCARD ohne vorheriges BEGIN:VCARD."},
        Fehlerfall{
            "NullByte", std::string("BEGIN:VCARD\nFN:A\0B\nEND:VCARD\n", 27), 2,
            "Fehler in 'eingabe.txt', Zeile 2: Die Zeile enthält ein Null-Byte; das ist keine Textdatei."},
        Fehlerfall{
            "KalenderAbgeschnitten",
            "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nDTSTART:20240101\nSUMMARY:A\n", 3,
            "Fehler in 'eingabe.txt', Zeile 3: BEGIN:VEVENT ohne END:VEVENT – die Datei ist unvollständig."},
        // Two exports glued together after the first was cut off.
        Fehlerfall{"KalenderInKalender", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nBEGIN:VCALENDAR\n", 1,
                   "Fehler in 'eingabe.txt', Zeile 1: BEGIN:VCALENDAR ohne END:VCALENDAR – die Datei ist "
                   "unvollständig."},
        Fehlerfall{
            "EndePasstNicht", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nEND:VCALENDAR\n", 3,
            "Fehler in 'eingabe.txt', Zeile 3: END:VCALENDAR passt nicht zu BEGIN:VEVENT aus Zeile 2."},
        Fehlerfall{
            "UngueltigesTerminDatum",
            "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:A\r\nDTSTART;VALUE=DATE:20010230\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n",
            4, "Fehler in 'eingabe.txt', Zeile 4: Das Datum '20010230' ist kein gültiges Datum."},
        // libical drops a DTSTART it cannot parse; the line is still named.
        Fehlerfall{"UnlesbaresTerminDatum",
                   "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:morgen\nEND:VEVENT\nEND:VCALENDAR\n", 3,
                   "Fehler in 'eingabe.txt', Zeile 3: Das Datum 'morgen' ist kein gültiges Datum."},
        Fehlerfall{"TextNachKalender", "BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VCARD\n", 3,
                   "Fehler in 'eingabe.txt', Zeile 3: BEGIN:VCARD steht außerhalb eines Kalenders."}));

// A weekly event that began last week comes in at its next date, never as a
// past appointment a purge would take; the summary counts only the recurring
// events that are new, not one already in the table or a finished series.
TEST(Wiederkehrend, ImportNimmtDasNaechsteDatumUndSagtEs)
{
    const std::string ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
        "BEGIN:VEVENT\r\nUID:yoga\r\nDTSTART;VALUE=DATE:20261210\r\nRRULE:FREQ=WEEKLY\r\n"
        "SUMMARY:Yoga\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:chor\r\nDTSTART:20261208T180000Z\r\nRRULE:FREQ=WEEKLY\r\n"
        "SUMMARY:Chor\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:kurs\r\nDTSTART;VALUE=DATE:20261101\r\nRRULE:FREQ=DAILY;COUNT=2\r\n"
        "SUMMARY:Kurs\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:arzt\r\nDTSTART;VALUE=DATE:20261220\r\nSUMMARY:Arzt\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    rimbel::Importergebnis import = rimbel::ImportAusText(ics, "k.ics", Heute);
    const std::vector<Zeile> erwartet = {{"17.12.2026", "#", "7", "Yoga"},
                                         {"15.12.2026", "#", "7", "Chor"},
                                         {"02.11.2026", "#", "7", "Kurs"},
                                         {"20.12.2026", "#", "7", "Arzt"}};
    EXPECT_EQ(rimbel::Texte(import.zeilen), erwartet);
    for (const rimbel::Termineintrag &z : import.zeilen) {
        if (z.information() != "Kurs") {
            EXPECT_FALSE(rimbel::IstAlt(z, Heute)) << z.information();
        }
    }

    const std::vector<rimbel::Termineintrag> vorhanden = {
        rimbel::Termineintrag(Zeile{"15.12.2026", "#", "7", "Chor"})};
    const rimbel::Dublettenpruefung a = rimbel::DublettenPruefen(vorhanden, std::move(import));
    EXPECT_EQ(a.wiederkehrend, 1);
    EXPECT_EQ(rimbel::DublettenText(a), "3 Einträge hinzugefügt, 1 war schon vorhanden, 1 wiederkehrender "
                                       "Termin mit seinem nächsten Datum übernommen.");
}

// The whole file is refused before anything is taken from it.
class Importdatei : public testing::Test {
  protected:
    std::string Pfad(const char *name) const { return ordner_.datei(name); }

    static std::string Meldung(const std::string &pfad)
    {
        try {
            rimbel::ImportAusDatei(pfad, Heute);
        } catch (const Importfehler &e) {
            return e.what();
        }
        return "kein Fehler";
    }

    rimbel::test::Ordner ordner_{"rimbel-import"};
};

TEST_F(Importdatei, FehltVerzeichnisPipe)
{
    EXPECT_EQ(Meldung(Pfad("fehlt.vcf")),
              "Die Datei '" + Pfad("fehlt.vcf") +
                  "' konnte nicht gelesen werden: " + rimbel::SystemfehlerText(ENOENT) + ".");
    EXPECT_EQ(Meldung(ordner_.pfad().string()),
              "'" + ordner_.pfad().string() + "' ist ein Verzeichnis, keine Datei.");
    ASSERT_EQ(::mkfifo(Pfad("pipe").c_str(), 0600), 0);
    // Must come back at once, not wait for a writer.
    EXPECT_EQ(Meldung(Pfad("pipe")),
              "'" + Pfad("pipe") + "' ist keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät).");
}

TEST_F(Importdatei, ZuGrosseDateiWirdNichtGelesen)
{
    // Sparse: one gigabyte that takes no room on the disk.
    const std::string pfad = Pfad("riesig.vcf");
    {
        std::ofstream(pfad) << "BEGIN:VCARD\n";
    }
    std::filesystem::resize_file(pfad, 1LL << 30);
    EXPECT_EQ(Meldung(pfad),
              "Die Datei '" + pfad + "' ist zu groß (1073741824 Bytes); importiert werden höchstens 64 MiB.");
}

TEST_F(Importdatei, FehlerNenntDenPfad)
{
    const std::string pfad = Pfad("kaputt.ics");
    {
        std::ofstream(pfad) << "BEGIN:VCALENDAR\nBEGIN:VEVENT\n";
    }
    EXPECT_EQ(Meldung(pfad), "Fehler in '" + pfad +
                                 "', Zeile 2: BEGIN:VEVENT ohne END:VEVENT – die Datei ist unvollständig.");
}

} // namespace
