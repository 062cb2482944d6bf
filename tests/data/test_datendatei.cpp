#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "gemeinsam/ordner.h"
#include "gemeinsam/tabellen.h"

using namespace rimbel;
namespace fs = std::filesystem;

namespace {

const Tag Heute = TagAusDatum(2024, 3, 10);
constexpr uid_t Niemand = 65534;

using rimbel::test::Lesen;

void Schreiben(const std::string &pfad, std::string_view bytes)
{
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(aus.good()) << pfad;
}

using testhilfe::Termine;

std::vector<Zeile> Daten(const Termintabelle &t)
{
    return Texte(t);
}

// A table that is clearly not what any file holds, to see it left alone.
Termintabelle Vorher()
{
    return Termine({{"01.01.2000", "#", "1", "unberührt"}});
}

struct Kindergebnis {
    int code = -1; // 0 ok, 1 Dateifehler, 2 Konvertierungsfehler, 3 other, 4 set-up failed
    std::string meldung;
};

// Runs `arbeit` in a child process, optionally as user nobody: the tests run
// as root, which no file mode stops.
Kindergebnis ImKind(const std::function<void()> &arbeit, bool alsNiemand,
                    const std::function<void()> &vorbereiten = {})
{
    int rohr[2];
    if (::pipe(rohr) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(rohr[0]);
        int code = 0;
        std::string meldung;
        if (vorbereiten)
            vorbereiten();
        if (alsNiemand && (::setgroups(0, nullptr) != 0 || ::setresgid(Niemand, Niemand, Niemand) != 0 ||
                           ::setresuid(Niemand, Niemand, Niemand) != 0)) {
            code = 4;
        } else {
            try {
                arbeit();
            } catch (const Dateifehler &f) {
                code = 1;
                meldung = f.what();
            } catch (const Konvertierungsfehler &f) {
                code = 2;
                meldung = f.what();
            } catch (const std::exception &f) {
                code = 3;
                meldung = f.what();
            }
        }
        if (::write(rohr[1], meldung.data(), meldung.size()) < 0)
            code = 4;
        ::_exit(code);
    }
    ::close(rohr[1]);
    Kindergebnis e;
    char puffer[512];
    ssize_t n;
    while ((n = ::read(rohr[0], puffer, sizeof puffer)) > 0)
        e.meldung.append(puffer, static_cast<size_t>(n));
    ::close(rohr[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    return e;
}

class Datei : public testing::Test {
  protected:
    void SetUp() override { ::chmod(dir.c_str(), 0755); }

    rimbel::test::Ordner ordner{"rimbel-daten"};

    // Names in the directory other than the given ones: leftovers of a save.
    std::vector<std::string> Fremde(std::initializer_list<std::string> erwartet) const
    {
        std::vector<std::string> fremd;
        for (const auto &e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (std::find(erwartet.begin(), erwartet.end(), name) == erwartet.end())
                fremd.push_back(name);
        }
        return fremd;
    }

    std::string dir = ordner.pfad().string();
    std::string pfad = dir + "/save.csv";
};

} // namespace

// --- ZeileZerlegen -----------------------------------------------------------

struct Zerlegfall {
    const char *zeile;
    Zeile felder;
};

void PrintTo(const Zerlegfall &f, std::ostream *os)
{
    *os << "'" << f.zeile << "'";
}

class Zerlegen : public testing::TestWithParam<Zerlegfall> {};

TEST_P(Zerlegen, Felder)
{
    EXPECT_EQ(ZeileZerlegen(GetParam().zeile), GetParam().felder) << GetParam().zeile;
}

INSTANTIATE_TEST_SUITE_P(Zeilen, Zerlegen,
                         testing::Values(Zerlegfall{"24.12.2003;#;7;Weihnachten",
                                                    {"24.12.2003", "#", "7", "Weihnachten"}},
                                         Zerlegfall{"", {"", "", "", ""}}, Zerlegfall{"a", {"a", "", "", ""}},
                                         Zerlegfall{"a;;b", {"a", "", "b", ""}},
                                         // A short line leaves the missing fields empty.
                                         Zerlegfall{"24.12.2003;#;7", {"24.12.2003", "#", "7", ""}},
                                         Zerlegfall{"a;b;c;", {"a", "b", "c", ""}},
                                         // Beyond four fields the rest of the line stays in the last one.
                                         Zerlegfall{"1;2;3;4;5;6;7;8;9", {"1", "2", "3", "4;5;6;7;8;9"}},
                                         Zerlegfall{";;;;", {"", "", "", ";"}}));

// --- Reading -----------------------------------------------------------------

TEST_F(Datei, OhneDateiEinErsterTermin)
{
    Termintabelle t = Vorher();
    const Ladeergebnis e = GridLaden(t, pfad, Heute);
    EXPECT_EQ(e.tage, 5);
    EXPECT_EQ(Daten(t), (std::vector<Zeile>{{"16.03.2024", "#", "7", "erster Termin"}}));
    EXPECT_FALSE(fs::exists(pfad));
}

TEST_F(Datei, ZeilenendenUndKodierungen)
{
    struct Fall {
        std::string bytes;
        Dateikodierung kodierung;
    };
    const std::vector<Fall> faelle = {
        {"2;Zeilen;7;TageFrist\r\n01.01.2024;#;7;M\xfcller \x80\r\n", Dateikodierung::Windows1252},
        {"2;Zeilen;7;TageFrist\r01.01.2024;#;7;M\xfcller \x80\r", Dateikodierung::Windows1252},
        {"2;Zeilen;7;TageFrist\n01.01.2024;#;7;M\xfcller \x80", Dateikodierung::Windows1252},
        {"2;Zeilen;7;TageFrist\n01.01.2024;#;7;Müller €\n", Dateikodierung::Utf8},
        {"\xEF\xBB\xBF"
         "2;Zeilen;7;TageFrist\r\n01.01.2024;#;7;Müller €\r\n",
         Dateikodierung::Utf8MitBom},
        // Announced as UTF-8, then edited in an 8-bit editor: stray bytes read as Windows-1252.
        {"\xEF\xBB\xBF"
         "2;Zeilen;7;TageFrist\r\n01.01.2024;#;7;M\xfcller €\r\n",
         Dateikodierung::Utf8MitBom},
    };
    for (const Fall &f : faelle) {
        Schreiben(pfad, f.bytes);
        Termintabelle t = Vorher();
        const Ladeergebnis e = GridLaden(t, pfad, Heute);
        EXPECT_EQ(e.kodierung, f.kodierung) << f.bytes;
        EXPECT_EQ(e.tage, 7);
        EXPECT_EQ(Daten(t), (std::vector<Zeile>{{"01.01.2024", "#", "7", "Müller €"}})) << f.bytes;
    }
}

// A caller that holds the file's bytes as a table (the book before its
// save) gets them parsed again only when they differ, also when another
// program changed them in place without a new size or time.
TEST_F(Datei, BekannteBytesWerdenNichtNochEinmalZerlegt)
{
    Schreiben(pfad, "1;Zeilen;7;TageFrist\r\n01.01.2024;#;7;alt\r\n");
    Termintabelle gehalten = Vorher();
    const Ladeergebnis erstes = GridLaden(gehalten, pfad, Heute);

    Termintabelle t = Vorher();
    const Ladeergebnis gleich = GridLaden(t, pfad, Heute, false, &erstes.stempel);
    EXPECT_TRUE(gleich.unveraendert);
    EXPECT_EQ(gleich.stempel, erstes.stempel);
    EXPECT_EQ(Daten(t), Daten(Vorher()));

    struct stat vorher {};
    ASSERT_EQ(::stat(pfad.c_str(), &vorher), 0);
    Schreiben(pfad, "1;Zeilen;7;TageFrist\r\n01.01.2024;#;7;neu\r\n");
    const struct timespec zeiten[2] = {vorher.st_atim, vorher.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, pfad.c_str(), zeiten, 0), 0);
    const Ladeergebnis anders = GridLaden(t, pfad, Heute, false, &erstes.stempel);
    EXPECT_FALSE(anders.unveraendert);
    EXPECT_EQ(Daten(t), (std::vector<Zeile>{{"01.01.2024", "#", "7", "neu"}}));
}

TEST_F(Datei, GemischteZeilenendenUndLeereZeilen)
{
    Schreiben(pfad, "9;Zeilen;12;TageFrist\r\n"
                    "a;#;1;eins\r"
                    "\n"
                    "b;#;2;zwei\n"
                    "\r\n"
                    "   \r\n"
                    " ; ;;\r\n"
                    "c;#;3;drei");
    Termintabelle t = Vorher();
    const Ladeergebnis e = GridLaden(t, pfad, Heute);
    EXPECT_EQ(e.tage, 12);
    EXPECT_EQ(Daten(t), (std::vector<Zeile>{
                            {"a", "#", "1", "eins"}, {"b", "#", "2", "zwei"}, {"c", "#", "3", "drei"}}));
}

TEST_F(Datei, KurzeUndLangeZeilenVerlierenNichts)
{
    const std::string datei = "3;Zeilen;7;TageFrist\r\n"
                              "24.12.2003\r\n"
                              "25.12.2003;#;7;eins;zwei;drei;vier;fünf;sechs\r\n";
    Schreiben(pfad, datei);
    Termintabelle t = Vorher();
    GridLaden(t, pfad, Heute);
    EXPECT_EQ(Daten(t), (std::vector<Zeile>{{"24.12.2003", "", "", ""},
                                            {"25.12.2003", "#", "7", "eins;zwei;drei;vier;fünf;sechs"}}));
    GridSpeichern(t, 7, pfad);
    EXPECT_EQ(Lesen(pfad), "3;Zeilen;7;TageFrist\r\n"
                           "24.12.2003;;;\r\n"
                           "25.12.2003;#;7;eins;zwei;drei;vier;f\xfcnf;sechs\r\n");
}

TEST_F(Datei, KopfzahlBegrenztDieZeilenNicht)
{
    for (const char *kopf : {"2", "1", "0", "-4", "1000"}) {
        Schreiben(pfad, std::string(kopf) + ";Zeilen;7;TageFrist\r\na;#;1;x\r\nb;#;2;y\r\nc;#;3;z\r\n");
        Termintabelle t = Vorher();
        GridLaden(t, pfad, Heute);
        EXPECT_EQ(t.anzahl(), 3) << kopf;
    }
}

TEST_F(Datei, NurKopfzeileIstEineLeereListe)
{
    Schreiben(pfad, "1;Zeilen;7;TageFrist\r\n");
    Termintabelle t = Vorher();
    GridLaden(t, pfad, Heute);
    EXPECT_TRUE(t.leer());
}

TEST_F(Datei, TageUngeklammertUndFelderNichtGeprueft)
{
    Schreiben(pfad, "3; egal ;99;irgendwas\r\n31.02.2003;*;7.5;kaputt\r\nx\r\n");
    Termintabelle t = Vorher();
    const Ladeergebnis e = GridLaden(t, pfad, Heute);
    EXPECT_EQ(e.tage, 99);
    EXPECT_EQ(Daten(t), (std::vector<Zeile>{{"31.02.2003", "*", "7.5", "kaputt"}, {"x", "", "", ""}}));
}

// A row the check refuses stops the load; the message names the file's base
// name and the line as an editor counts it: the header is line 1, blank
// lines count, whatever the line ends are.
// Messages about a row name the line of the file it came from: blank lines
// and skipped rows count, whatever ends the lines.
TEST_F(Datei, ZeilennummernZaehlenJedeZeile)
{
    const struct {
        const char *name;
        std::string bytes;
        int zeile;
    } faelle[] = {
        {"CRLF", "3;Zeilen;7;TageFrist\r\nok;#;1;a\r\nfalsch;#;1;b\r\n", 3},
        {"LF mit Leerzeilen", "3;Zeilen;7;TageFrist\n\nok;#;1;a\n;;;\nfalsch;#;1;b\n", 5},
        {"nur CR", "3;Zeilen;7;TageFrist\rok;#;1;a\r\rfalsch;#;1;b\r", 4},
        {"BOM",
         "\xEF\xBB\xBF"
         "2;Zeilen;7;TageFrist\r\nfalsch;#;1;b\r\n",
         2},
    };
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.name);
        Schreiben(pfad, f.bytes);
        Termintabelle t = Vorher();
        const Ladeergebnis e = GridLaden(t, pfad, Heute);
        const auto &zeilen = Texte(t);
        int gefunden = 0;
        for (size_t r = 0; r < zeilen.size(); ++r)
            if (zeilen[r][0] == "falsch")
                gefunden = e.zeilennummern.at(r);
        EXPECT_EQ(gefunden, f.zeile);
    }
}

struct Fehlfall {
    const char *name;
    std::string bytes;
    bool konvertierung; // else Dateifehler
    const char *meldungTeil;
};

void PrintTo(const Fehlfall &f, std::ostream *os)
{
    *os << f.name;
}

class Fehlerhaft : public Datei, public testing::WithParamInterface<Fehlfall> {};

TEST_P(Fehlerhaft, TabelleUndDateiBleibenUnveraendert)
{
    const Fehlfall &f = GetParam();
    Schreiben(pfad, f.bytes);
    Termintabelle t = Vorher();
    const Termintabelle vorher = t;
    try {
        GridLaden(t, pfad, Heute);
        ADD_FAILURE() << "kein Fehler";
    } catch (const Konvertierungsfehler &e) {
        EXPECT_TRUE(f.konvertierung) << e.what();
        EXPECT_NE(std::string(e.what()).find(f.meldungTeil), std::string::npos) << e.what();
    } catch (const Dateifehler &e) {
        EXPECT_FALSE(f.konvertierung) << e.what();
        EXPECT_NE(std::string(e.what()).find(f.meldungTeil), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(pfad), std::string::npos) << e.what();
    }
    EXPECT_EQ(Texte(t), Texte(vorher));
    EXPECT_EQ(Lesen(pfad), f.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Eingaben, Fehlerhaft,
    testing::Values(Fehlfall{"Leer", "", false, "leer"}, Fehlfall{"NurBom", "\xEF\xBB\xBF", false, "leer"},
                    Fehlfall{"KopfOhneZahl", "abc;Zeilen;7;TageFrist\r\na;#;1;x\r\n", true,
                             "'abc' ist keine gültige ganze Zahl."},
                    Fehlfall{"TageOhneZahl", "2;Zeilen;7.5;TageFrist\r\na;#;1;x\r\n", true,
                             "'7.5' ist keine gültige ganze Zahl."},
                    Fehlfall{"TageFehlen", "2\r\na;#;1;x\r\n", true, "'' ist keine gültige ganze Zahl."},
                    Fehlfall{"LeereKopfzeile", "\r\na;#;1;x\r\n", true, "'' ist keine gültige ganze Zahl."},
                    Fehlfall{"Nullbytes", std::string("2;Zeilen;7;TageFrist\r\na;#;1;x\0y\r\n", 34), false,
                             "keine Textdatei"},
                    Fehlfall{"Utf16",
                             std::string("\xFF\xFE"
                                         "2\0;\0",
                                         6),
                             false, "keine Textdatei"}),
    [](const testing::TestParamInfo<Fehlfall> &i) { return std::string(i.param.name); });

TEST_F(Datei, KeineRegulaereDatei)
{
    Termintabelle t = Vorher();
    ASSERT_EQ(::mkdir(pfad.c_str(), 0755), 0);
    try {
        GridLaden(t, pfad, Heute);
        ADD_FAILURE();
    } catch (const Dateifehler &e) {
        EXPECT_EQ(std::string(e.what()), "'" + pfad + "' ist keine reguläre Datei, sondern ein Verzeichnis.");
    }
    EXPECT_THROW(GridSpeichern(t, 7, pfad), Dateifehler);
    EXPECT_TRUE(fs::is_directory(pfad));
    ASSERT_EQ(::rmdir(pfad.c_str()), 0);

    // A FIFO with no writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(pfad.c_str(), 0644), 0);
    try {
        GridLaden(t, pfad, Heute);
        ADD_FAILURE();
    } catch (const Dateifehler &e) {
        EXPECT_NE(std::string(e.what()).find("ist keine reguläre Datei"), std::string::npos) << e.what();
    }
    EXPECT_THROW(GridSpeichern(t, 7, pfad), Dateifehler);
    EXPECT_TRUE(fs::is_fifo(pfad));
    EXPECT_EQ(Texte(t), Texte(Vorher()));
}

TEST_F(Datei, ZuGrosseDateiWirdNichtGelesen)
{
    {
        const std::string anfang = "2;Zeilen;7;TageFrist\r\n";
        Schreiben(pfad, anfang);
        // Sparse: 50 MB on paper, nothing on disk.
        ASSERT_EQ(::truncate(pfad.c_str(), 50LL * 1000 * 1000), 0);
    }
    Termintabelle t = Vorher();
    try {
        GridLaden(t, pfad, Heute);
        ADD_FAILURE();
    } catch (const Dateifehler &e) {
        EXPECT_NE(std::string(e.what()).find("zu groß"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fs::file_size(pfad), 50ULL * 1000 * 1000);
    EXPECT_EQ(Texte(t), Texte(Vorher()));
}

TEST_F(Datei, UnlesbareDatei)
{
    const std::string inhalt = "2;Zeilen;7;TageFrist\r\na;#;1;x\r\n";
    Schreiben(pfad, inhalt);
    ASSERT_EQ(::chmod(pfad.c_str(), 0600), 0);
    const Kindergebnis k = ImKind(
        [&] {
            Termintabelle t = Vorher();
            try {
                GridLaden(t, pfad, Heute);
            } catch (...) {
                if (Texte(t) != Texte(Vorher()))
                    throw std::runtime_error("Tabelle verändert");
                throw;
            }
        },
        true);
    EXPECT_EQ(k.code, 1) << k.meldung;
    EXPECT_EQ(k.meldung, "Die Datei '" + pfad + "' konnte nicht gelesen werden: keine Berechtigung.");
    EXPECT_EQ(Lesen(pfad), inhalt);
}

// --- Writing -----------------------------------------------------------------

TEST_F(Datei, Windows1252AufDerPlatteUndZurueck)
{
    const Termintabelle t = Termine({{"24.12.2003", "*", "7", "Jürgen Groß"},
                                     {"01.01.2004", "#", "0", "Neujahr € ‚Sekt‘"},
                                     {"02.01.2004", "w", "-1", ""}});
    GridSpeichern(t, 12, pfad);
    EXPECT_EQ(Lesen(pfad), "4;Zeilen;12;TageFrist\r\n"
                           "24.12.2003;*;7;J\xfcrgen Gro\xdf\r\n"
                           "01.01.2004;#;0;Neujahr \x80 \x82Sekt\x91\r\n"
                           "02.01.2004;w;-1;\r\n");
    Termintabelle zurueck = Vorher();
    const Ladeergebnis e = GridLaden(zurueck, pfad, Heute);
    EXPECT_EQ(e.tage, 12);
    EXPECT_EQ(e.kodierung, Dateikodierung::Windows1252);
    EXPECT_EQ(Texte(zurueck), Texte(t));
}

TEST_F(Datei, ZeichenAusserhalbWindows1252GibtUtf8MitBom)
{
    const Termintabelle t = Termine({{"24.12.2003", "*", "7", "Jürgen ₽ 😀"}});
    GridSpeichern(t, 7, pfad);
    EXPECT_EQ(Lesen(pfad), "\xEF\xBB\xBF"
                           "2;Zeilen;7;TageFrist\r\n24.12.2003;*;7;Jürgen ₽ 😀\r\n");
    Termintabelle zurueck = Vorher();
    EXPECT_EQ(GridLaden(zurueck, pfad, Heute).kodierung, Dateikodierung::Utf8MitBom);
    EXPECT_EQ(Texte(zurueck), Texte(t));
}

TEST_F(Datei, SpeichernSchreibtDieWahreZeilenzahl)
{
    Schreiben(pfad, "2;Zeilen;7;TageFrist\r\na;#;1;x\r\nb;#;2;y\r\nc;#;3;z;mit;Semikolon\r\n");
    Termintabelle t = Vorher();
    GridLaden(t, pfad, Heute);
    GridSpeichern(t, 7, pfad);
    EXPECT_EQ(Lesen(pfad), "4;Zeilen;7;TageFrist\r\na;#;1;x\r\nb;#;2;y\r\nc;#;3;z;mit;Semikolon\r\n");

    GridSpeichern(Termine({}), 45, pfad);
    EXPECT_EQ(Lesen(pfad), "1;Zeilen;45;TageFrist\r\n");
}

TEST_F(Datei, ZeilenumbruchInZelleTeiltDenEintragNicht)
{
    GridSpeichern(Termine({{"01.01.2024", "#", "7", "zwei\r\nZeilen\n"}}), 7, pfad);
    Termintabelle t = Vorher();
    GridLaden(t, pfad, Heute);
    // Each line break is one space, CR LF included.
    EXPECT_EQ(Daten(t), (std::vector<Zeile>{{"01.01.2024", "#", "7", "zwei Zeilen "}}));
}

TEST_F(Datei, RechteBleibenErhalten)
{
    Schreiben(pfad, "1;Zeilen;7;TageFrist\r\n");
    ASSERT_EQ(::chmod(pfad.c_str(), 0640), 0);
    GridSpeichern(Termine({{"a", "#", "1", "x"}}), 7, pfad);
    struct stat st {};
    ASSERT_EQ(::stat(pfad.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string neu = dir + "/neu.csv";
    const mode_t alt = ::umask(027);
    GridSpeichern(Termine({}), 7, neu);
    ::umask(alt);
    ASSERT_EQ(::stat(neu.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Datei, SymlinkBleibtSymlink)
{
    ASSERT_EQ(::mkdir((dir + "/echt").c_str(), 0755), 0);
    const std::string ziel = dir + "/echt/daten.csv";
    Schreiben(ziel, "1;Zeilen;7;TageFrist\r\n");
    ASSERT_EQ(::symlink("echt/daten.csv", pfad.c_str()), 0);
    GridSpeichern(Termine({{"a", "#", "1", "x"}}), 9, pfad);
    EXPECT_TRUE(fs::is_symlink(pfad));
    EXPECT_EQ(fs::read_symlink(pfad), "echt/daten.csv");
    EXPECT_EQ(Lesen(ziel), "2;Zeilen;9;TageFrist\r\na;#;1;x\r\n");
    EXPECT_EQ(Fremde({"save.csv", "echt"}), std::vector<std::string>{});

    // A link whose target does not exist yet gets the target created.
    ASSERT_EQ(::unlink(ziel.c_str()), 0);
    GridSpeichern(Termine({}), 3, pfad);
    EXPECT_TRUE(fs::is_symlink(pfad));
    EXPECT_EQ(Lesen(ziel), "1;Zeilen;3;TageFrist\r\n");
}

struct Schreibfall {
    const char *name;
    mode_t dirModus;
    mode_t dateiModus;
    bool limit; // file-size limit instead of missing rights
    const char *grund;
};

void PrintTo(const Schreibfall &f, std::ostream *os)
{
    *os << f.name;
}

class SchreibenScheitert : public Datei, public testing::WithParamInterface<Schreibfall> {};

TEST_P(SchreibenScheitert, AlteDateiBleibtByteFuerByte)
{
    const Schreibfall &f = GetParam();
    const std::string alt = "2;Zeilen;7;TageFrist\r\n01.01.2024;#;7;alt \xe4\r\n";
    Schreiben(pfad, alt);
    ASSERT_EQ(::chmod(pfad.c_str(), f.dateiModus), 0);
    ASSERT_EQ(::chmod(dir.c_str(), f.dirModus), 0);

    std::vector<Zeile> viele(5000, Zeile{"01.01.2024", "#", "7", "ein recht langer Eintrag für die Größe"});
    const Termintabelle gross = Termine(viele);
    const Kindergebnis k = ImKind([&] { GridSpeichern(gross, 7, pfad); }, !f.limit,
                                  [&] {
                                      if (f.limit) {
                                          ::signal(SIGXFSZ, SIG_IGN);
                                          const rlimit r{4096, 4096};
                                          ::setrlimit(RLIMIT_FSIZE, &r);
                                      }
                                  });
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(k.code, 1) << k.meldung;
    EXPECT_EQ(k.meldung, "Die Datei '" + pfad + "' konnte nicht gespeichert werden: " + f.grund +
                             ". Die bisherige Datei ist unverändert.");
    EXPECT_EQ(Lesen(pfad), alt);
    EXPECT_EQ(Fremde({"save.csv"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ursachen, SchreibenScheitert,
    testing::Values(Schreibfall{"VerzeichnisNurLesbar", 0555, 0666, false, "keine Berechtigung"},
                    Schreibfall{"DateiNurLesbar", 0777, 0444, false, "keine Berechtigung"},
                    Schreibfall{"Dateigroessengrenze", 0755, 0644, true,
                                "die Datei überschreitet die zulässige Dateigröße"}),
    [](const testing::TestParamInfo<Schreibfall> &i) { return std::string(i.param.name); });

// --- Backups -----------------------------------------------------------------

TEST_F(Datei, SicherungNimmtDenNaechstenFreienNamen)
{
    Schreiben(pfad, "erste Fassung\r\n");
    ASSERT_EQ(::chmod(pfad.c_str(), 0600), 0);
    EXPECT_EQ(SicherungAnlegen(pfad), pfad + ".bak");
    Schreiben(pfad, "zweite Fassung\r\n");
    EXPECT_EQ(SicherungAnlegen(pfad), pfad + ".bak2");
    Schreiben(pfad, "dritte Fassung\r\n");
    EXPECT_EQ(SicherungAnlegen(pfad), pfad + ".bak3");
    EXPECT_EQ(Lesen(pfad + ".bak"), "erste Fassung\r\n");
    EXPECT_EQ(Lesen(pfad + ".bak2"), "zweite Fassung\r\n");
    EXPECT_EQ(Lesen(pfad + ".bak3"), "dritte Fassung\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((pfad + ".bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Datei, SicherungSchreibtNieDurchEinenLink)
{
    Schreiben(pfad, "Daten\r\n");
    const std::string fremd = dir + "/fremd";
    Schreiben(fremd, "nicht anfassen");
    ASSERT_EQ(::symlink(fremd.c_str(), (pfad + ".bak").c_str()), 0);
    EXPECT_EQ(SicherungAnlegen(pfad), pfad + ".bak2");
    EXPECT_EQ(Lesen(fremd), "nicht anfassen");
    EXPECT_THROW(SicherungAnlegen(dir + "/fehlt.csv"), Dateifehler);
}

// The system's English text only for an errno nobody expects in a message.
TEST(Systemfehler, GelaeufigeFehlerAufDeutsch)
{
    for (const int nummer : {ENOENT, EACCES, ENOSPC, EROFS, EIO, EPIPE, EBADF, EINTR, ENOTEMPTY, ETIMEDOUT,
                             ECONNREFUSED, ECONNRESET, EHOSTUNREACH, ENOEXEC, EOPNOTSUPP}) {
        const std::string text = SystemfehlerText(nummer);
        EXPECT_EQ(text.find("Systemfehler"), std::string::npos) << nummer << ": " << text;
        EXPECT_EQ(text.find(std::strerror(nummer)), std::string::npos) << nummer << ": " << text;
    }
    EXPECT_EQ(SystemfehlerText(EHWPOISON).rfind("Systemfehler " + std::to_string(EHWPOISON) + " (", 0), 0u);
}

TEST_F(Datei, JedeZeileWirdFuerSichDekodiert)
{
    // Another program appended one line in the other coding.
    struct Fall {
        std::string bytes;
        Dateikodierung kodierung;
        std::string gespeichertBeginnt; // what a save writes: the mark as it was
    };
    const std::string utf8 = "01.01.2024;#;7;Müller Käthe\r\n";
    const std::string ansi = "02.01.2024;#;7;Gr\xfc\xdf Gott\r\n";
    const std::string kopf = "3;Zeilen;7;TageFrist\r\n";
    const std::vector<Fall> faelle = {
        {kopf + utf8 + ansi, Dateikodierung::Utf8, kopf},
        {kopf + ansi + utf8, Dateikodierung::Utf8, kopf},
        {"\xEF\xBB\xBF" + kopf + utf8 + ansi, Dateikodierung::Utf8MitBom, "\xEF\xBB\xBF" + kopf},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.bytes);
        Schreiben(pfad, f.bytes);
        Termintabelle t = Vorher();
        const Ladeergebnis e = GridLaden(t, pfad, Heute);
        EXPECT_EQ(e.kodierung, f.kodierung);
        ASSERT_EQ(t.anzahl(), 2);
        for (int r = 1; r <= 2; ++r)
            EXPECT_TRUE(t[r - 1].texte()[3] == "Müller Käthe" || t[r - 1].texte()[3] == "Grüß Gott")
                << t[r - 1].texte()[3];
        GridSpeichern(t, 7, pfad, e.kodierung);
        const std::string gespeichert = Lesen(pfad);
        EXPECT_TRUE(gespeichert.starts_with(f.gespeichertBeginnt)) << gespeichert;
        EXPECT_NE(gespeichert.find("Müller Käthe"), std::string::npos) << gespeichert;
        EXPECT_NE(gespeichert.find("Grüß Gott"), std::string::npos) << gespeichert;
    }
}

TEST_F(Datei, DieDateiAlsGanzesEntscheidetDieKodierung)
{
    // Windows-1252 bytes may happen to form valid UTF-8 in a line: DC 89 is
    // "Ü‰" there and one Syriac letter in UTF-8, DF 93 "ß“" and one N'Ko
    // letter.
    struct Fall {
        const char *name;
        std::vector<std::string> zeilen; // the information column as bytes
        Dateikodierung kodierung;
        std::vector<std::string> gelesen;
    };
    const std::vector<Fall> faelle = {
        {"Windows-1252 mit einer Zeile, die wie UTF-8 aussieht",
         {"Kennwort e4wd\xDC\x89(tr6", "Gr\xfc\xdf Gott", "M\xfcller"},
         Dateikodierung::Windows1252,
         {"Kennwort e4wdÜ‰(tr6", "Grüß Gott", "Müller"}},
        {"Gruß ohne öffnendes Anführungszeichen",
         {"Gru\xdf\x93", "Gr\xfc\xdf Gott", "K\xe4the"},
         Dateikodierung::Windows1252,
         {"Gruß“", "Grüß Gott", "Käthe"}},
        {"Windows-1252 mit zwei solchen Zeilen unter dreien",
         {"e4wd\xDC\x89", "Gru\xdf\x93", "Gr\xfc\xdf Gott", "M\xfcller", "K\xe4the"},
         Dateikodierung::Windows1252,
         {"e4wdÜ‰", "Gruß“", "Grüß Gott", "Müller", "Käthe"}},
        {"UTF-8 durchweg",
         {"Müller Käthe", "Grüß Gott", "„Zitat“"},
         Dateikodierung::Utf8,
         {"Müller Käthe", "Grüß Gott", "„Zitat“"}},
        {"UTF-8 mit einer eingefügten Windows-1252-Zeile",
         {"Müller Käthe", "Gr\xfc\xdf Gott", "€ 5"},
         Dateikodierung::Utf8,
         {"Müller Käthe", "Grüß Gott", "€ 5"}},
        {"nur ASCII", {"Anna", "Berg"}, Dateikodierung::Windows1252, {"Anna", "Berg"}},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        std::string bytes = std::to_string(f.zeilen.size() + 1) + ";Zeilen;7;TageFrist\r\n";
        std::vector<Zeile> erwartet;
        for (size_t i = 0; i < f.zeilen.size(); ++i) {
            const std::string datum = "0" + std::to_string(i + 1) + ".01.2024";
            bytes += datum + ";#;7;" + f.zeilen[i] + "\r\n";
            erwartet.push_back({datum, "#", "7", f.gelesen[i]});
        }
        Schreiben(pfad, bytes);
        Termintabelle t = Vorher();
        const Ladeergebnis e = GridLaden(t, pfad, Heute);
        EXPECT_EQ(e.kodierung, f.kodierung);
        EXPECT_EQ(Daten(t), erwartet);
        // Saved in the coding it was read in and read again: the same rows;
        // a file read as Windows-1252 is written back byte for byte.
        GridSpeichern(t, 7, pfad, e.kodierung);
        if (f.kodierung == Dateikodierung::Windows1252) {
            EXPECT_EQ(Lesen(pfad), bytes);
        }
        Termintabelle wieder = Vorher();
        EXPECT_EQ(GridLaden(wieder, pfad, Heute).kodierung, f.kodierung);
        EXPECT_EQ(Daten(wieder), erwartet);
    }
}

TEST_F(Datei, NullByteInEinerZelleWirdNichtGeschrieben)
{
    Schreiben(pfad, "1;Zeilen;7;TageFrist\r\n01.01.2024;#;7;alt\r\n");
    EXPECT_THROW(GridSpeichern(Termine({{"01.01.2024", "#", "7", std::string("a\0b", 3)}}), 7, pfad),
                 Dateifehler);
    EXPECT_EQ(Lesen(pfad), "1;Zeilen;7;TageFrist\r\n01.01.2024;#;7;alt\r\n");
}
