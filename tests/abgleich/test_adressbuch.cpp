// Birthdays from a contacts vdir, one way into save.csv: which files give
// which rows, what follows a contact's change, what stays the user's, and the
// launcher's cheap check. A real folder and a fixed today; no server (the
// Radicale test carries a folder through vdirsyncer).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "abgleich/adressbuch.h"
#include "abgleich/adressbuchstand.h"
#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "data/fehler.h"
#include "data/uhr.h"
#include "gemeinsam/ordner.h"
#include "system/systemfehler.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

// Each load of the book, each reading of the folder and the companion's FesteUhr get this same
// day, so the expected rows do not depend on the day the tests run.
const Tag Heute = TagAusDatum(2026, 12, 15);

// As vdirsyncer writes: a new file renamed into place (a new inode).
void Ablegen(const fs::path &p, const std::string &inhalt)
{
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old contact in one step. "anna.vcf" is first written as ".neu-anna.vcf.tmp", a
    // name that does not end in .vcf.
    const fs::path tmp = p.parent_path() / (".neu-" + p.filename().string() + ".tmp");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename. Binary mode keeps the CRLF line ends and the zero bytes of the
    // UTF-16 case as given.
    std::ofstream(tmp, std::ios::binary) << inhalt;
    fs::rename(tmp, p);
}

// With an empty bday the BDAY line is left out altogether, which is how a test takes a birthday
// away. Any other value goes in unchecked, so an impossible date such as 1985-02-30 reaches the
// reader.
std::string Karte(const std::string &uid, const std::string &name, const std::string &bday)
{
    std::string s = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\n";
    if (!bday.empty())
        s += "BDAY:" + bday + "\r\n";
    return s + "TEL:+49 30 1234\r\nEND:VCARD\r\n";
}

// The row expected for a contact. The date is in the table's form, so BDAY 1985-03-07 is expected
// as "07.03.1985". The default of 7 is what a reading writes; a test passes another value only for
// a row the user has changed.
Zeile Geburtstag(const std::string &datum, const std::string &name, const std::string &frist = "7")
{
    return Zeile{datum, "*", frist, name};
}

// Every name and etag in the folder: the address book is only read.
std::map<std::string, std::string> Abbild(const fs::path &ordner)
{
    // Sorted by file name, so two pictures compare equal whatever order the directory iterator
    // gives.
    std::map<std::string, std::string> abbild;
    for (const auto &e : fs::directory_iterator(ordner)) {
        // lstat describes a link itself. With stat, link.vcf would show the values of its target
        // outside the folder, and a replaced link could go unnoticed.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        // The mode is added because a chmod changes neither the modification time nor the inode,
        // the values the etag is built from.
        abbild[e.path().filename().string()] =
            EtagAus(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino) + "/" + std::to_string(st.st_mode);
    }
    return abbild;
}

// Gives each test its own directory with an empty save.csv and, beside it, the contacts folder.
// The helpers keep no book between calls: each one loads save.csv anew, so a test sees only what
// was really saved, as separate runs of the program would. What a reading remembers about the
// folder is looked up through the path of the data file, datei_.
class Adressbuch : public testing::Test {
  protected:
    void SetUp() override
    {
        ordner_ = dir_.pfad() / "kontakte";
        fs::create_directory(ordner_);
        datei_ = dir_.datei("save.csv");
        anlegen({});
    }

    // Replaces the whole save.csv, including the empty one from SetUp. The rows are written past
    // the address book, so no contact is remembered for them and a reading has to treat them as
    // the user's own.
    void anlegen(const std::vector<Zeile> &zeilen)
    {
        Termintabelle t;
        for (const Zeile &z : zeilen)
            t.eintraege().emplace_back(z);
        GridSpeichern(t, 7, datei_, Dateikodierung::Utf8);
    }
    Terminbuch geladen()
    {
        Terminbuch buch(datei_);
        buch.laden(Heute);
        return buch;
    }
    // Exceptions pass through to the test. The book is gone on return, so zeilen() afterwards
    // shows the saved file and not this book's memory.
    Adressbuchbericht einlesen()
    {
        Terminbuch buch = geladen();
        return AdressbuchEinlesen(buch, ordner_.string(), Heute);
    }
    // Sorted by the order of Zeile, so the tests do not depend on where a new row is inserted. An
    // expected list with several rows has to be written in that same order.
    std::vector<Zeile> zeilen()
    {
        const Terminbuch buch = geladen();
        std::vector<Zeile> z = Texte(buch.termine());
        std::sort(z.begin(), z.end());
        return z;
    }
    // A change the user makes in the window: one step of the book.
    void vonHand(const std::function<void(std::vector<Zeile> &)> &aenderung)
    {
        Terminbuch buch = geladen();
        // The callback edits plain texts; the table is then emptied and rebuilt from them. A row
        // the user left alone therefore keeps its four texts and nothing else, and a later reading
        // must still find it by these.
        buch.uebernehmen([&](Termintabelle &t) {
            std::vector<Zeile> z = Texte(t);
            aenderung(z);
            t.eintraege().clear();
            for (const Zeile &e : z)
                t.eintraege().emplace_back(e);
            return true;
        });
    }
    void ablegen(const std::string &name, const std::string &inhalt) { Ablegen(ordner_ / name, inhalt); }

    test::Ordner dir_{"rimbel-adressbuch"};
    fs::path ordner_;
    std::string datei_;
};

// ------------------------------------------------------- contact files

struct Kontaktfall {
    // Also becomes the name of the contact file and of the generated test, so it must be unique
    // and may hold only ASCII letters, digits and underscores.
    const char *name;
    // A std::string and not a C string, because the UTF-16 case contains zero bytes.
    std::string inhalt;
    std::vector<Zeile> zeilen; // what the data file holds afterwards
    int ohneGeburtstag;
    const char *meldung; // part of the one message, or nullptr for none
};

// Ends each line with CRLF, the last one too. Unlike Karte it adds no lines of its own, so a case
// can leave out the UID, the name or END:VCARD.
std::string Roh(std::initializer_list<const char *> zeilen)
{
    std::string s;
    for (const char *z : zeilen)
        s += std::string(z) + "\r\n";
    return s;
}

// A birthday without a year is stored under 1900, but 29 February under 1904, since 1900 was no
// leap year. Apple's form marks the year as omitted when it equals the parameter, so 1604 becomes
// 1900 as well. A birthday given as free text counts as none and brings no message, while 30
// February brings one. The UTF-16 text needs its length of 6 (two mark bytes, then four) because
// of the zero bytes, and its literal is split so that the B is not read as part of \xfe.
const Kontaktfall Kontaktfaelle[] = {
    {"vcard30", Karte("a", "Anna Alt", "1985-03-07"), {Geburtstag("07.03.1985", "Anna Alt")}, 0, nullptr},
    {"vcard40_basis",
     Roh({"BEGIN:VCARD", "VERSION:4.0", "UID:urn:uuid:b", "FN:Bernd Basis", "BDAY:19850307", "END:VCARD"}),
     {Geburtstag("07.03.1985", "Bernd Basis")},
     0,
     nullptr},
    {"vcard40_ohne_jahr",
     Roh({"BEGIN:VCARD", "VERSION:4.0", "UID:c", "FN:Clara", "BDAY:--0307", "END:VCARD"}),
     {Geburtstag("07.03.1900", "Clara")},
     0,
     nullptr},
    {"vcard30_ohne_jahr_mit_strich",
     Roh({"BEGIN:VCARD", "VERSION:3.0", "UID:c2", "FN:Carla", "BDAY:--03-07", "END:VCARD"}),
     {Geburtstag("07.03.1900", "Carla")},
     0,
     nullptr},
    {"ohne_jahr_29_februar",
     Roh({"BEGIN:VCARD", "VERSION:4.0", "UID:d", "FN:Dora", "BDAY:--0229", "END:VCARD"}),
     {Geburtstag("29.02.1904", "Dora")},
     0,
     nullptr},
    {"apple_ohne_jahr",
     Roh({"BEGIN:VCARD", "VERSION:3.0", "UID:e", "FN:Emil", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-07",
          "END:VCARD"}),
     {Geburtstag("07.03.1900", "Emil")},
     0,
     nullptr},
    {"vcard21_quoted_printable",
     Roh({"BEGIN:VCARD", "VERSION:2.1", "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen",
          "BDAY:1970-01-31", "END:VCARD"}),
     {Geburtstag("31.01.1970", "Jürgen Müller")},
     0,
     nullptr},
    {"mit_uhrzeit",
     Karte("f", "Fritz", "1990-05-06T00:00:00Z"),
     {Geburtstag("06.05.1990", "Fritz")},
     0,
     nullptr},
    {"ohne_geburtstag", Karte("g", "Gerda", ""), {}, 1, nullptr},
    {"geburtstag_als_text",
     Roh({"BEGIN:VCARD", "VERSION:4.0", "UID:h", "FN:Hugo", "BDAY;VALUE=text:circa 1800", "END:VCARD"}),
     {},
     1,
     nullptr},
    {"ohne_namen",
     Roh({"BEGIN:VCARD", "VERSION:3.0", "UID:i", "BDAY:1985-03-07", "END:VCARD"}),
     {},
     0,
     "keinen Namen"},
    {"unmoegliches_datum", Karte("j", "Jana", "1985-02-30"), {}, 0, "kein gültiges Datum"},
    {"ohne_ende",
     Roh({"BEGIN:VCARD", "VERSION:3.0", "UID:k", "FN:Karl", "BDAY:1985-03-07"}),
     {},
     0,
     "unvollständig"},
    {"kalender_statt_karte",
     Roh({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VEVENT", "UID:l", "DTSTART;VALUE=DATE:20261224",
          "SUMMARY:Fest", "END:VEVENT", "END:VCALENDAR"}),
     {},
     0,
     "keine vCard"},
    {"utf16",
     std::string("\xff\xfe"
                 "B\0E\0",
                 6),
     {},
     0,
     "UTF-16"},
    {"leer", "", {}, 0, "leer"},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Kontaktfall &f, std::ostream *os)
{
    *os << f.name;
}

class Kontaktdateien : public Adressbuch, public testing::WithParamInterface<Kontaktfall> {};

// Each case starts from an empty table, so the number of new rows equals the number of rows
// expected in the file.
TEST_P(Kontaktdateien, GebenIhreZeileOderEineMeldungMitDemDateinamen)
{
    const Kontaktfall &f = GetParam();
    ablegen(std::string(f.name) + ".vcf", f.inhalt);
    const Adressbuchbericht b = einlesen();
    EXPECT_EQ(zeilen(), f.zeilen);
    EXPECT_EQ(b.neu, static_cast<int>(f.zeilen.size()));
    EXPECT_EQ(b.ohneGeburtstag, f.ohneGeburtstag);
    if (f.meldung == nullptr) {
        EXPECT_TRUE(b.meldungen.empty()) << AdressbuchText(b);
    } else {
        // ASSERT ends the test here when the count is wrong; the lines below read meldungen[0],
        // which must exist.
        ASSERT_EQ(b.meldungen.size(), 1u) << AdressbuchText(b);
        EXPECT_NE(b.meldungen[0].find(std::string(f.name) + ".vcf"), std::string::npos) << b.meldungen[0];
        EXPECT_NE(b.meldungen[0].find(f.meldung), std::string::npos) << b.meldungen[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Faelle, Kontaktdateien, testing::ValuesIn(Kontaktfaelle),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Adressbuch, UebergehtLinkFifoOrdnerUndGrosseDateiMitMeldungUndSchreibtNieImOrdner)
{
    ablegen("gut.vcf", Karte("a", "Anna", "1985-03-07"));
    // Lies outside the contacts folder and is a valid card, so a reader that followed the link
    // would show itself by a row for Xaver.
    const fs::path fremd = dir_.pfad() / "fremd.vcf";
    Ablegen(fremd, Karte("x", "Xaver", "1985-03-07"));
    fs::create_symlink(fremd, ordner_ / "link.vcf");
    // Opening a FIFO for reading normally blocks until a writer appears. A reader that did not
    // look at the file type first would hang here, not just fail.
    ASSERT_EQ(::mkfifo((ordner_ / "rohr.vcf").c_str(), 0600), 0);
    fs::create_directory(ordner_ / "ordner.vcf");
    std::string gross = Karte("g", "Gustav", "1985-03-07");
    // The note goes in before END:VCARD, so the card stays complete and valid. With 5 MiB against
    // the limit of 2 MiB, its size is the only reason to skip it.
    gross.insert(gross.find("END:VCARD"), "NOTE:" + std::string(5 * 1024 * 1024, 'x') + "\r\n");
    ablegen("gross.vcf", gross);
    const auto vorher = Abbild(ordner_);

    const Adressbuchbericht b = einlesen();
    EXPECT_EQ(zeilen(), std::vector<Zeile>{Geburtstag("07.03.1985", "Anna")});
    const std::string text = AdressbuchText(b);
    for (const char *name : {"link.vcf", "rohr.vcf", "ordner.vcf", "gross.vcf"})
        EXPECT_NE(text.find(std::string("'") + name + "' wurde übersprungen"), std::string::npos) << text;
    EXPECT_NE(text.find("größer als 2 MiB"), std::string::npos) << text;
    EXPECT_EQ(Abbild(ordner_), vorher);
    // Nothing new since: the launcher starts nothing for them.
    EXPECT_FALSE(AdressbuchNoetig(datei_));
}

// ------------------------------------------------------------ following

TEST_F(Adressbuch, EinKontaktFolgtSeinenAenderungenUndHandzeilenBleiben)
{
    const Zeile handzeile{"24.12.2026", "#", "3", "Weihnachten"};
    // Looks exactly like a row from the address book. It can only survive the steps below because
    // rows are tied to a contact by what was remembered and not by their form.
    const Zeile importiert = Geburtstag("01.01.1960", "Opa");
    anlegen({handzeile, importiert});

    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    Adressbuchbericht b = einlesen();
    EXPECT_EQ(b.neu, 1);
    EXPECT_EQ(zeilen(), (std::vector<Zeile>{importiert, Geburtstag("07.03.1985", "Anna"), handzeile}));

    // A corrected birth year, then a new name: the same row changes.
    ablegen("anna.vcf", Karte("anna", "Anna", "1986-03-07"));
    b = einlesen();
    EXPECT_EQ(b.geaendert, 1);
    EXPECT_EQ(zeilen(), (std::vector<Zeile>{importiert, Geburtstag("07.03.1986", "Anna"), handzeile}));
    ablegen("anna.vcf", Karte("anna", "Anna Berg", "1986-03-07"));
    EXPECT_EQ(einlesen().geaendert, 1);
    EXPECT_EQ(zeilen(), (std::vector<Zeile>{importiert, Geburtstag("07.03.1986", "Anna Berg"), handzeile}));

    // The birthday removed: the row goes; given again: it comes back.
    ablegen("anna.vcf", Karte("anna", "Anna Berg", ""));
    EXPECT_EQ(einlesen().geloescht, 1);
    EXPECT_EQ(zeilen(), (std::vector<Zeile>{importiert, handzeile}));
    ablegen("anna.vcf", Karte("anna", "Anna Berg", "1986-03-07"));
    EXPECT_EQ(einlesen().neu, 1);

    // vdirsyncer may rename a file: the contact is known by its UID.
    fs::rename(ordner_ / "anna.vcf", ordner_ / "anna-neu.vcf");
    // The sum is zero only if the old name is not taken for a deleted contact and the new one for
    // an added contact.
    b = einlesen();
    EXPECT_EQ(b.neu + b.geaendert + b.geloescht, 0) << AdressbuchText(b);

    fs::remove(ordner_ / "anna-neu.vcf");
    EXPECT_EQ(einlesen().geloescht, 1);
    EXPECT_EQ(zeilen(), (std::vector<Zeile>{importiert, handzeile}));
}

// The user's deletion outlasts later readings. Only a change that gives the contact a different
// row brings it back, unlike a birthday removed and restored in the card itself, which returns
// with the same row.
TEST_F(Adressbuch, EineHierGeloeschteZeileBleibtWegBisSichDerKontaktAendert)
{
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    ablegen("bernd.vcf", Karte("bernd", "Bernd", "1970-01-02"));
    einlesen();
    vonHand([](std::vector<Zeile> &z) { std::erase(z, Geburtstag("07.03.1985", "Anna")); });

    // Another contact changes: Anna stays away.
    ablegen("bernd.vcf", Karte("bernd", "Bernd", "1970-01-03"));
    Adressbuchbericht b = einlesen();
    EXPECT_EQ(b.neu, 0);
    EXPECT_EQ(zeilen(), std::vector<Zeile>{Geburtstag("03.01.1970", "Bernd")});
    // A change of her card that leaves the row as it was: still away.
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    // The file has a new inode and so a new etag, and is read again. What decides is the row it
    // gives, which is still the one the user deleted.
    EXPECT_EQ(einlesen().neu, 0);

    // Her birthday changes: it comes back as a row of its own.
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-08"));
    b = einlesen();
    EXPECT_EQ(b.neu, 1);
    EXPECT_EQ(zeilen(),
              (std::vector<Zeile>{Geburtstag("03.01.1970", "Bernd"), Geburtstag("08.03.1985", "Anna")}));
    // And is followed again.
    fs::remove(ordner_ / "anna.vcf");
    EXPECT_EQ(einlesen().geloescht, 1);
}

TEST_F(Adressbuch, EineHierGeaenderteZeileIstEigenUndDieKontaktaenderungKommtDazu)
{
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    einlesen();
    // Name and third field differ from what the contact gave, so the remembered row is no longer
    // found in the table.
    const Zeile eigen = Geburtstag("07.03.1985", "Anna (Patentante)", "14");
    vonHand([&](std::vector<Zeile> &z) { z = {eigen}; });

    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-17"));
    const Adressbuchbericht b = einlesen();
    EXPECT_EQ(b.neu, 1);
    // Nothing counts as changed: the contact's old row is gone from the table, so the new date is
    // added as a second row and the user's version stays as it is.
    EXPECT_EQ(b.geaendert, 0);
    EXPECT_EQ(zeilen(), (std::vector<Zeile>{eigen, Geburtstag("17.03.1985", "Anna")}));

    // The contact deleted: only the row that followed it goes.
    fs::remove(ordner_ / "anna.vcf");
    EXPECT_EQ(einlesen().geloescht, 1);
    EXPECT_EQ(zeilen(), std::vector<Zeile>{eigen});
}

TEST_F(Adressbuch, EinSchonImportierterGeburtstagKommtNichtDoppeltUndBleibtEigen)
{
    const Zeile importiert = Geburtstag("07.03.1985", "Anna");
    anlegen({importiert});
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    Adressbuchbericht b = einlesen();
    EXPECT_EQ(b.neu, 0);
    // The contact's row is already there, so it is counted but not adopted. That is why the later
    // change adds a row where a followed contact would have had its row changed.
    EXPECT_EQ(b.schonVorhanden, 1);
    EXPECT_NE(AdressbuchText(b).find("schon so in der Liste"), std::string::npos);
    EXPECT_EQ(zeilen(), std::vector<Zeile>{importiert});

    // The imported row is never touched: the change comes beside it, and the
    // contact's deletion leaves it.
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-08"));
    b = einlesen();
    EXPECT_EQ(b.neu, 1);
    EXPECT_EQ(zeilen(), (std::vector<Zeile>{importiert, Geburtstag("08.03.1985", "Anna")}));
    fs::remove(ordner_ / "anna.vcf");
    einlesen();
    EXPECT_EQ(zeilen(), std::vector<Zeile>{importiert});
}

TEST_F(Adressbuch, EineKaputteDateiBehaeltIhreZeileBisSieWiederLesbarIst)
{
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    einlesen();
    // Half written by another program.
    ablegen("anna.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna\r\n");
    Adressbuchbericht b = einlesen();
    // The cut-off card has no BDAY, but it must not count as a contact whose birthday was removed:
    // with its END line it would delete the row.
    EXPECT_EQ(b.geloescht, 0);
    ASSERT_EQ(b.meldungen.size(), 1u);
    EXPECT_NE(b.meldungen[0].find("anna.vcf"), std::string::npos);
    EXPECT_EQ(zeilen(), std::vector<Zeile>{Geburtstag("07.03.1985", "Anna")});

    ablegen("anna.vcf", Karte("anna", "Anna", "1985-04-07"));
    b = einlesen();
    // Changed and not new: the contact stayed remembered through the failed reading, so its old
    // row is found and replaced.
    EXPECT_EQ(b.geaendert, 1);
    EXPECT_TRUE(b.meldungen.empty());
    EXPECT_EQ(zeilen(), std::vector<Zeile>{Geburtstag("07.04.1985", "Anna")});
}

// Four cards in three files give four contacts: two files share one UID, and the third file holds
// two cards without any.
TEST_F(Adressbuch, ZweiKontakteMitGleicherUidOderOhneUidSindZweiKontakte)
{
    ablegen("a.vcf", Karte("gleich", "Anna", "1985-03-07"));
    ablegen("b.vcf", Karte("gleich", "Bernd", "1970-01-02"));
    ablegen("c.vcf", Roh({"BEGIN:VCARD", "VERSION:3.0", "FN:Clara", "BDAY:1990-09-09", "END:VCARD",
                          "BEGIN:VCARD", "VERSION:3.0", "FN:Dora", "BDAY:1991-09-09", "END:VCARD"}));
    EXPECT_EQ(einlesen().neu, 4);
    ablegen("c.vcf", Roh({"BEGIN:VCARD", "VERSION:3.0", "FN:Clara", "BDAY:1990-09-10", "END:VCARD",
                          "BEGIN:VCARD", "VERSION:3.0", "FN:Dora", "BDAY:1991-09-09", "END:VCARD"}));
    const Adressbuchbericht b = einlesen();
    // Only Clara's date moves by a day. She has to be matched to her old row without a UID, and
    // Dora, in the same rewritten file, must stay as she is.
    EXPECT_EQ(b.geaendert, 1);
    EXPECT_EQ(b.neu + b.geloescht, 0);
    EXPECT_EQ(zeilen().size(), 4u);
}

// A folder that held contacts and now holds none is answered with an error instead of deleting
// every followed row. The folder itself still exists here; only its files are gone.
TEST_F(Adressbuch, EinAufEinmalLeererOrdnerLoeschtNichts)
{
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    ablegen("bernd.vcf", Karte("bernd", "Bernd", "1970-01-02"));
    einlesen();
    fs::remove(ordner_ / "anna.vcf");
    fs::remove(ordner_ / "bernd.vcf");
    try {
        einlesen();
        // Reached only when the reading returns normally. The try block is used so that the
        // message can be checked too: it has to name the command that ends the following.
        ADD_FAILURE() << "no error";
    } catch (const Dateifehler &e) {
        EXPECT_NE(std::string(e.what()).find("rimbel --adressbuch aus"), std::string::npos) << e.what();
    }
    EXPECT_EQ(zeilen().size(), 2u);
    // One contact back: the other one's deletion is taken as such.
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    // With one contact present the folder is no longer empty, so Bernd's missing file counts as a
    // real deletion. Anna's file is new but gives her old row, which stays.
    const Adressbuchbericht b = einlesen();
    EXPECT_EQ(b.geloescht, 1);
    EXPECT_EQ(zeilen(), std::vector<Zeile>{Geburtstag("07.03.1985", "Anna")});
}

// ------------------------------------------------------ the cheap check

TEST_F(Adressbuch, DieBilligePruefungSiehtNurDenOrdner)
{
    EXPECT_FALSE(AdressbuchNoetig(datei_)); // nothing remembered
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    einlesen();
    EXPECT_EQ(GemerktesAdressbuch(datei_), ordner_.string());
    EXPECT_FALSE(AdressbuchNoetig(datei_));

    // The user's own change in save.csv is no change of the address book.
    vonHand([](std::vector<Zeile> &z) { z.clear(); });
    EXPECT_FALSE(AdressbuchNoetig(datei_));

    // A temporary file that came and went: the folder changed, no contact
    // did; the reading finds nothing to do and remembers the folder as it is.
    std::ofstream(ordner_ / ".tmp-x") << "x";
    // Creating and removing an entry both change the folder's modification time, although the list
    // of files is the same as before.
    fs::remove(ordner_ / ".tmp-x");
    EXPECT_TRUE(AdressbuchNoetig(datei_));
    // The bytes are kept to show that a reading without changes leaves the content of save.csv as
    // it was.
    const std::string daten = dir_.lies("save.csv");
    EXPECT_FALSE(einlesen().tabelleGeaendert());
    EXPECT_EQ(dir_.lies("save.csv"), daten);
    EXPECT_FALSE(AdressbuchNoetig(datei_));

    ablegen("bernd.vcf", Karte("bernd", "Bernd", "1970-01-02"));
    EXPECT_TRUE(AdressbuchNoetig(datei_));
    einlesen();
    EXPECT_FALSE(AdressbuchNoetig(datei_));
    ablegen("bernd.vcf", Karte("bernd", "Bernd", "1970-01-03"));
    EXPECT_TRUE(AdressbuchNoetig(datei_));
    einlesen();
    fs::remove(ordner_ / "bernd.vcf");
    // After a deletion there is no file left to compare, so the check has to notice it from the
    // folder or the remembered list.
    EXPECT_TRUE(AdressbuchNoetig(datei_));
}

TEST_F(Adressbuch, EineUnlesbareDateiWirdJedesMalVersucht)
{
    // Root may read a file whatever its mode, so the reading would not fail and there would be
    // nothing to test.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    fs::permissions(ordner_ / "anna.vcf", fs::perms::none);
    Adressbuchbericht b = einlesen();
    ASSERT_EQ(b.meldungen.size(), 1u);
    EXPECT_NE(b.meldungen[0].find("'anna.vcf' wurde übersprungen: sie konnte nicht gelesen werden"),
              std::string::npos)
        << b.meldungen[0];
    // chmod changes no etag.
    EXPECT_TRUE(AdressbuchNoetig(datei_));
    // Only the permission comes back; content, modification time and inode are unchanged. The new
    // row shows that a file that could not be read is tried again and not passed over because of
    // an equal etag.
    fs::permissions(ordner_ / "anna.vcf", fs::perms::owner_read);
    b = einlesen();
    EXPECT_EQ(b.neu, 1);
    EXPECT_FALSE(AdressbuchNoetig(datei_));
}

TEST_F(Adressbuch, ZustandUeberstehtSonderzeichenUndBeschaedigtWirdErNichtGenommen)
{
    Adressbuchzustand z;
    // The state file separates fields by tabs and records by line ends, so both must be escaped
    // inside a path. The backslashes in the names below check that such a character also comes
    // back unchanged.
    z.ordner = "/tmp/mit\ttab\nund zeile";
    z.ordnerstempel = "1.000000001;7";
    z.dateien = {{"a.vcf", "1.2;3", ""}, {"b\\c.vcf", "-", "sie ist ein Link, keine reguläre Datei"}};
    // The last value says whether the contact's row is followed. KontaktZu finds only contacts
    // where it is true, so the second one is kept in the file but not found by its row.
    z.kontakte = {{"uid\t1", "a.vcf", Geburtstag("07.03.1985", "Anna\\Berg"), true},
                  {"uid2", "a.vcf", Geburtstag("08.03.1985", "Bernd"), false}};
    const std::string pfad = dir_.datei("zustand");
    AdressbuchZustandSchreiben(pfad, z);
    EXPECT_EQ(AdressbuchZustandLesen(pfad), z);
    // Compares addresses: the result points into z.kontakte and holds only as long as that list is
    // not changed.
    EXPECT_EQ(KontaktZu(z, Geburtstag("07.03.1985", "Anna\\Berg")), &z.kontakte[0]);
    EXPECT_EQ(KontaktZu(z, Geburtstag("08.03.1985", "Bernd")), nullptr); // not followed

    // A contact record whose file name leads out of the folder, a file record that stops after its
    // name, and a different first line. Each has to throw, so that no half-read state is used.
    for (const std::string kaputt : {"rimbel-adressbuch 1\nordner\t/x\nk\tu\t../a.vcf\t1\t*\t7\tA\t1\n",
                                     "rimbel-adressbuch 1\nordner\t/x\nf\ta.vcf", "anderes\n"}) {
        dir_.schreibe("zustand", kaputt);
        EXPECT_THROW(AdressbuchZustandLesen(pfad), Dateifehler) << kaputt;
    }
}

TEST_F(Adressbuch, VergessenLaesstDieZeilenAlsEigene)
{
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    einlesen();
    EXPECT_TRUE(AdressbuchVergessen(datei_));
    // The second call finds nothing left to forget and says so by false.
    EXPECT_FALSE(AdressbuchVergessen(datei_));
    EXPECT_EQ(GemerktesAdressbuch(datei_), "");
    fs::remove(ordner_ / "anna.vcf");
    // The folder has just changed, but with nothing remembered there is no folder to look at.
    EXPECT_FALSE(AdressbuchNoetig(datei_));
    EXPECT_EQ(zeilen(), std::vector<Zeile>{Geburtstag("07.03.1985", "Anna")});
}

// The window's companion keeps the state it read until the state file
// changes: what the terminal sets meanwhile (a folder to follow, then "aus")
// counts at its next look.
TEST_F(Adressbuch, BegleiterFolgtDerZustandsdatei)
{
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    Terminbuch buch = geladen();
    const FesteUhr uhr(Heute);
    Adressbuchbegleiter begleiter(buch, uhr);
    // The contact file already exists, but the companion reads only a folder that is remembered,
    // and so far there is none.
    EXPECT_FALSE(begleiter.abgleichen().geaendert);
    EXPECT_EQ(begleiter.ordner(), "");

    einlesen(); // rimbel --adressbuch ORDNER
    // einlesen() wrote save.csv through a book of its own, so this longer-lived book must load the
    // file again before the companion looks at it.
    EXPECT_TRUE(buch.neuLadenFallsGeaendert().wert);
    EXPECT_FALSE(begleiter.abgleichen().geaendert);
    EXPECT_EQ(begleiter.ordner(), ordner_.string());
    EXPECT_NE(begleiter.kontaktZu(Geburtstag("07.03.1985", "Anna")), nullptr);
    // A look with nothing changed keeps what it knew.
    EXPECT_FALSE(begleiter.abgleichen().geaendert);
    EXPECT_NE(begleiter.kontaktZu(Geburtstag("07.03.1985", "Anna")), nullptr);

    EXPECT_TRUE(AdressbuchVergessen(datei_)); // rimbel --adressbuch aus
    EXPECT_FALSE(begleiter.abgleichen().geaendert);
    EXPECT_EQ(begleiter.ordner(), "");
    EXPECT_EQ(begleiter.kontaktZu(Geburtstag("07.03.1985", "Anna")), nullptr);
}

TEST_F(Adressbuch, EinNichtGeladenesBuchWirdNichtAngefasst)
{
    dir_.schreibe("save.csv", "kaputt;\"\n");
    ablegen("anna.vcf", Karte("anna", "Anna", "1985-03-07"));
    Terminbuch buch(datei_);
    // How the load fails does not matter here, so anything it throws is swallowed; the load state
    // checked next decides whether the test has its precondition.
    try {
        buch.laden(Heute);
    } catch (...) {
    }
    if (buch.ladezustand() == Ladezustand::Geladen)
        GTEST_SKIP() << "the file loaded";
    EXPECT_THROW(AdressbuchEinlesen(buch, ordner_.string(), Heute), Unausfuehrbar);
    // A refused reading must leave the damaged file byte for byte as it was, so that the user can
    // still repair it.
    EXPECT_EQ(dir_.lies("save.csv"), "kaputt;\"\n");
}

} // namespace
