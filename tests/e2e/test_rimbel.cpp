// Runs the built `rimbel` launcher as a user would: in its own directory,
// with a controlled environment and, where the date matters, a fixed day
// (--datum; one case sets the clock with faketime).

#include <gtest/gtest.h>

#include "arbeitsordner.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string Programm = RIMBEL_PROGRAMM;
const std::string Faketime = RIMBEL_FAKETIME;
const std::string Readelf = RIMBEL_READELF;

// Tuesday, 15 December 2026.
constexpr const char *Testtag = "15.12.2026";

// Due on any day until 2999 (its lead reaches that far), and never due
// (long past): the tests that use them need no fixed date.
constexpr const char *ImmerFaellig = "2;Zeilen;7;TageFrist\r\n31.12.2999;#;999999999;immer fällig\r\n";
constexpr const char *NieFaellig = "2;Zeilen;7;TageFrist\r\n01.01.2000;#;7;vorbei\r\n";

struct Ergebnis {
    int status = -1;
    std::string aus;
    std::string fehler;
};

using rimbel::test::Lesen;

void Schreiben(const fs::path &datei, const std::string &inhalt)
{
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    aus << inhalt;
    ASSERT_TRUE(aus.good()) << datei;
}

struct Aufruf {
    std::string programm = Programm;
    std::vector<std::string> argumente;
    std::optional<std::string> zeit;  // run under faketime at this moment
    std::vector<std::string> anzeige; // e.g. "DISPLAY=:99"; none by default
    std::string ausgabeNach;          // stdout to this file instead of capturing
};

class Launcher : public MitArbeitsordner {
  protected:
    fs::path Datei() const { return arbeit_ / "save.csv"; }

    // Everything the launcher may look at is set here: no display unless
    // asked for, whatever the machine running the tests has.
    Ergebnis Starten(const Aufruf &a)
    {
        std::vector<std::string> argv;
        if (a.zeit) {
            if (Faketime.empty())
                ADD_FAILURE() << "faketime fehlt";
            argv = {Faketime, *a.zeit};
        }
        argv.push_back(a.programm);
        argv.insert(argv.end(), a.argumente.begin(), a.argumente.end());

        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
        // libfaketime comes before the sanitizer runtime in the preload order.
        std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
        if (const char *alt = std::getenv("ASAN_OPTIONS"); alt && *alt)
            asan += std::string(":") + alt;
        env.push_back(asan);
        env.insert(env.end(), a.anzeige.begin(), a.anzeige.end());

        const fs::path ausDatei = a.ausgabeNach.empty() ? wurzel_ / "stdout" : fs::path(a.ausgabeNach);
        const fs::path fehlerDatei = wurzel_ / "stderr";

        std::vector<char *> cargv = AlsZeigerliste(argv), cenv = AlsZeigerliste(env);

        const pid_t pid = fork();
        if (pid == 0) {
            const int aus = open(ausDatei.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int fehler = open(fehlerDatei.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (aus < 0 || fehler < 0 || chdir(arbeit_.c_str()) != 0)
                _exit(126);
            dup2(aus, 1);
            dup2(fehler, 2);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
        Ergebnis e;
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) {
            ADD_FAILURE() << "Start fehlgeschlagen";
            return e;
        }
        e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (a.ausgabeNach.empty())
            e.aus = Lesen(ausDatei);
        e.fehler = Lesen(fehlerDatei);
        return e;
    }

    Ergebnis Liste() { return Starten({.argumente = {"--list", "--datum", Testtag}}); }

    std::set<std::string> Inhalt() const
    {
        std::set<std::string> namen;
        for (const auto &e : fs::directory_iterator(arbeit_))
            namen.insert(e.path().filename().string());
        return namen;
    }

    // A copy of the launcher in <wurzel>/<bin>, with a stand-in window program
    // that records how it was called.
    std::string LauncherKopie(const std::string &fensterOrt)
    {
        fs::create_directories(wurzel_ / "inst/bin");
        const fs::path kopie = wurzel_ / "inst/bin/rimbel";
        fs::copy_file(Programm, kopie);
        if (!fensterOrt.empty()) {
            const fs::path fenster = wurzel_ / "inst" / fensterOrt;
            fs::create_directories(fenster.parent_path());
            Schreiben(fenster, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > aufruf.txt\n");
            fs::permissions(fenster, fs::perms::owner_all);
        }
        return kopie.string();
    }
};

const std::vector<std::string> KeineAnzeige = {};
const std::vector<std::string> MitAnzeige = {"DISPLAY=:99"};

// --- --list -----------------------------------------------------------------

TEST_F(Launcher, ListeZeigtFaelligeZeilenUndStatus)
{
    // Windows-1252 as the program writes it when every character fits.
    Schreiben(Datei(), "5;Zeilen;7;TageFrist\r\n"
                       "17.12.2026;#;7;Zahnarzt\r\n"
                       "20.12.1960;*;7;J\xfcrgen M\xfcller\r\n"
                       "15.01.2027;#;7;Urlaub\r\n"
                       "15.12.2026;#;0;Frist null\r\n");
    const Ergebnis e = Liste();
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.fehler, "");
    EXPECT_EQ(e.aus, "20.12.1960\tJürgen Müller" + std::string(16, ' ') +
                         " (66 Jahre)\n"
                         "17.12.2026\tZahnarzt\n"
                         "  .:. 4 Termine geladen, davon 2 angezeigt\n");
}

TEST_F(Launcher, ListeBehaeltVorschauWennNichtsFaellig)
{
    Schreiben(Datei(), "4;Zeilen;7;TageFrist\r\n"
                       "18.12.2026;#;1;Friseur\r\n"
                       "16.12.1990;*;0;Bert\r\n"
                       "30.12.2026;#;7;zu weit\r\n");
    const Ergebnis e = Liste();
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus, "16.12.1990\tBert" + std::string(25, ' ') +
                         " (36 Jahre)\n"
                         "18.12.2026\tFriseur\n"
                         "  .:. 3 Termine geladen, darunter kein aktueller Termin\n");
}

// The window's invented first entry is not stored, so the list does not
// show it.
TEST_F(Launcher, OhneDateiKeineTermineUndKeineDateiAngelegt)
{
    const Ergebnis e = Liste();
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus, "Im aktuellen Verzeichnis gibt es keine save.csv: es sind keine Termine gespeichert.\n");
    EXPECT_EQ(e.fehler, "");
    EXPECT_TRUE(Inhalt().empty());
}

// Without --datum the day comes from the clock. The launcher is linked
// dynamically, so a preloaded library such as faketime reaches it.
TEST_F(Launcher, ListeNimmtDenTagDerUhr)
{
    if (Faketime.empty())
        GTEST_SKIP() << "faketime fehlt";
    Schreiben(Datei(), "2;Zeilen;7;TageFrist\r\n16.06.2031;#;7;Sommerfest\r\n");
    const Ergebnis uhr = Starten({.argumente = {"--list"}, .zeit = "2031-06-10 08:00:00"});
    EXPECT_EQ(uhr.status, 0) << uhr.fehler;
    EXPECT_EQ(uhr.aus, "16.06.2031\tSommerfest\n"
                       "  .:. 1 Termine geladen, davon 1 angezeigt\n");
    EXPECT_EQ(Starten({.argumente = {"--list", "--datum", "2031-06-10"}}).aus, uhr.aus);
}

// Text from the file reaches the terminal without its control characters;
// tab and the German letters stay. Also in a message that quotes the file.
TEST_F(Launcher, ListeZeigtKeineSteuerzeichen)
{
    Schreiben(Datei(), "3;Zeilen;7;TageFrist\r\n"
                       "16.12.2026;#;7;\x1b[31mrot\x1b]0;Titel\x07\tTab\x7f\r\n"
                       "17.12.2026;#;7;Gr\xfc\xdf"
                       "e\r\n");
    const Ergebnis e = Liste();
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus, "16.12.2026\t?[31mrot?]0;Titel?\tTab?\n"
                     "17.12.2026\tGrüße\n"
                     "  .:. 2 Termine geladen, davon 2 angezeigt\n");

    Schreiben(Datei(), "2;Zeilen;7;TageFrist\r\n16.12.2026;#;\x1b[2J;a\r\n");
    const Ergebnis fehler = Liste();
    EXPECT_EQ(fehler.status, 3);
    EXPECT_EQ(fehler.fehler, "rimbel: save.csv, Zeile 2: '?[2J' ist keine gültige ganze Zahl.\n");
}

TEST_F(Launcher, ListeSchreibtNie)
{
    // A days setting out of range, which a save would write back clamped.
    const std::string inhalt = "2;Zeilen;50;TageFrist\r\n31.12.2999;#;999999999;immer\r\n";
    Schreiben(Datei(), inhalt);
    // An old time stamp, so that any rewrite within the same second shows.
    const timespec alt[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Datei().c_str(), alt, 0), 0);

    const Ergebnis e = Starten({.argumente = {"--list"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus, "31.12.2999\timmer\n  .:. 1 Termine geladen, davon 1 angezeigt\n");

    struct stat st {};
    ASSERT_EQ(stat(Datei().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, alt[1].tv_sec);
    EXPECT_EQ(Lesen(Datei()), inhalt);
    EXPECT_EQ(Inhalt(), std::set<std::string>{"save.csv"});
}

struct Fehlerdatei {
    const char *name;
    const char *inhalt;
    const char *imText; // the offending text the message must name
};

class LauncherFehler : public Launcher, public ::testing::WithParamInterface<Fehlerdatei> {};

TEST_P(LauncherFehler, MeldungExitDreiDateiUnveraendert)
{
    Schreiben(Datei(), GetParam().inhalt);
    const Ergebnis e = Liste();
    EXPECT_EQ(e.status, 3);
    EXPECT_EQ(e.aus, "");
    EXPECT_NE(e.fehler.find(GetParam().imText), std::string::npos) << e.fehler;
    EXPECT_EQ(e.fehler.find("AddressSanitizer"), std::string::npos) << e.fehler;
    EXPECT_EQ(Lesen(Datei()), GetParam().inhalt);
    EXPECT_EQ(Inhalt(), std::set<std::string>{"save.csv"});
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, LauncherFehler,
    ::testing::Values(Fehlerdatei{"Datum", "3;Zeilen;7;TageFrist\r\n16.12.2026;#;7;a\r\n32.12.2026;#;7;b\r\n",
                                  "save.csv, Zeile 3: '32.12.2026' ist kein gültiges Datum."},
                      // Blank lines are lines of the file too.
                      Fehlerdatei{"Frist", "2;Zeilen;7;TageFrist\r\n\r\n16.12.2026;#;sieben;a\r\n",
                                  "save.csv, Zeile 3: 'sieben' ist keine gültige ganze Zahl."},
                      Fehlerdatei{"Kopfzeile", "zwei;Zeilen;7;TageFrist\r\n16.12.2026;#;7;a\r\n", "'zwei'"},
                      Fehlerdatei{"Schalttag", "2;Zeilen;7;TageFrist\r\n29.02.2026;#;7;a\r\n",
                                  "'29.02.2026'"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Launcher, DateiIstVerzeichnis)
{
    fs::create_directory(Datei());
    const Ergebnis e = Liste();
    EXPECT_EQ(e.status, 3);
    EXPECT_NE(e.fehler.find("save.csv"), std::string::npos) << e.fehler;
}

TEST_F(Launcher, AusgabefehlerIstKeinErfolg)
{
    const Ergebnis e = Starten({.argumente = {"--list"}, .ausgabeNach = "/dev/full"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.fehler, "rimbel: Die Ausgabe konnte nicht geschrieben werden: "
                        "kein Speicherplatz mehr auf dem Datenträger\n");
}

// --- -auto, the window program and the display ------------------------------

TEST_F(Launcher, AutoOhneFaelligesEndetOhneAnzeige)
{
    Schreiben(Datei(), NieFaellig);
    const Ergebnis e = Starten({.argumente = {"-auto"}, .anzeige = KeineAnzeige});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus, "");
    EXPECT_EQ(e.fehler, "");
}

struct FensterFall {
    const char *name;
    const char *inhalt; // save.csv, or nullptr for none
    std::vector<std::string> argumente;
};

class LauncherFenster : public Launcher, public ::testing::WithParamInterface<FensterFall> {};

// Whenever the window is needed, and there is no display, the user is told
// how to see the list anyway, and the window program is not started.
TEST_P(LauncherFenster, OhneAnzeigeHinweisAufListe)
{
    if (GetParam().inhalt)
        Schreiben(Datei(), GetParam().inhalt);
    const std::string kopie = LauncherKopie("bin/rimbel-fenster");
    const Ergebnis e =
        Starten({.programm = kopie, .argumente = GetParam().argumente, .anzeige = KeineAnzeige});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.fehler.find("Keine grafische Anzeige"), std::string::npos) << e.fehler;
    EXPECT_NE(e.fehler.find("rimbel --list"), std::string::npos) << e.fehler;
    EXPECT_FALSE(fs::exists(arbeit_ / "aufruf.txt"));
}

// With a display, the window program gets the arguments unchanged.
TEST_P(LauncherFenster, MitAnzeigeStartetFensterMitDenArgumenten)
{
    if (GetParam().inhalt)
        Schreiben(Datei(), GetParam().inhalt);
    const std::string kopie = LauncherKopie("bin/rimbel-fenster");
    const Ergebnis e = Starten({.programm = kopie, .argumente = GetParam().argumente, .anzeige = MitAnzeige});
    EXPECT_EQ(e.status, 0) << e.fehler;
    std::string erwartet = (wurzel_ / "inst/bin/rimbel-fenster").string() + "\n";
    for (const auto &a : GetParam().argumente)
        erwartet += a + "\n";
    EXPECT_EQ(Lesen(arbeit_ / "aufruf.txt"), erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, LauncherFenster,
                         ::testing::Values(FensterFall{"OhneArgumente", nullptr, {}},
                                           FensterFall{"AutoMitFaelligem", ImmerFaellig, {"-auto"}},
                                           // The window shows the error; -auto must not hide it.
                                           FensterFall{"AutoMitFehler",
                                                       "2;Zeilen;7;TageFrist\r\n15.13.2026;#;7;kaputt\r\n",
                                                       {"-auto"}}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FalscherAufruf {
    const char *name;
    std::vector<std::string> argumente;
    const char *imText; // what the message must name
};

class LauncherAufruf : public Launcher, public ::testing::WithParamInterface<FalscherAufruf> {};

// A wrong call is refused with a message and the usage, even with a display
// and a data file at hand: no window, no list, nothing written.
TEST_P(LauncherAufruf, MeldungUndAufrufStatusZweiKeinFenster)
{
    Schreiben(Datei(), ImmerFaellig);
    const std::string kopie = LauncherKopie("bin/rimbel-fenster");
    const Ergebnis e = Starten({.programm = kopie, .argumente = GetParam().argumente, .anzeige = MitAnzeige});
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.aus, "");
    EXPECT_TRUE(e.fehler.starts_with("rimbel: ")) << e.fehler;
    EXPECT_NE(e.fehler.find(GetParam().imText), std::string::npos) << e.fehler;
    EXPECT_NE(e.fehler.find("\nAufruf: rimbel [-auto]\n"), std::string::npos) << e.fehler;
    EXPECT_EQ(Inhalt(), std::set<std::string>{"save.csv"});
    EXPECT_EQ(Lesen(Datei()), ImmerFaellig);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, LauncherAufruf,
    ::testing::Values(FalscherAufruf{"UnbekannteOption", {"--farbe"}, "'--farbe'"},
                      FalscherAufruf{"AutoGross", {"-AUTO"}, "'-A'"},
                      FalscherAufruf{"AutoNichtAllein", {"-auto", "zwei Worte"}, "-auto"},
                      FalscherAufruf{"UeberzaehligesArgument", {"--list", "zwei Worte"}, "'zwei Worte'"},
                      FalscherAufruf{"DatumGibtEsNicht", {"--list", "--datum", "31.04.2027"}, "'31.04.2027'"},
                      FalscherAufruf{"DatumOhneListe", {"--datum", "1.1.2027"}, "--list"},
                      FalscherAufruf{
                          "AutostartVielleicht", {"--autostart", "vielleicht"}, "\"ein\" oder \"aus\""},
                      FalscherAufruf{"SteuerzeichenImArgument", {"\x1b[31m"}, "'?[31m'"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Launcher, FensterprogrammImLibexecVerzeichnis)
{
    Schreiben(Datei(), ImmerFaellig);
    const std::string kopie = LauncherKopie("libexec/rimbel/rimbel-fenster");
    const Ergebnis e =
        Starten({.programm = kopie, .argumente = {"-auto"}, .anzeige = {"WAYLAND_DISPLAY=wayland-0"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(Lesen(arbeit_ / "aufruf.txt"),
              (wurzel_ / "inst/libexec/rimbel/rimbel-fenster").string() + "\n-auto\n");
}

TEST_F(Launcher, QtPlattformGenuegtAlsAnzeige)
{
    const std::string kopie = LauncherKopie("bin/rimbel-fenster");
    const Ergebnis e = Starten({.programm = kopie, .anzeige = {"QT_QPA_PLATFORM=offscreen"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_TRUE(fs::exists(arbeit_ / "aufruf.txt"));
}

TEST_F(Launcher, FensterprogrammFehlt)
{
    const std::string kopie = LauncherKopie("");
    const Ergebnis e = Starten({.programm = kopie, .anzeige = MitAnzeige});
    EXPECT_NE(e.status, 0);
    EXPECT_NE(e.fehler.find("rimbel-fenster"), std::string::npos) << e.fehler;
    EXPECT_NE(e.fehler.find("rimbel --list"), std::string::npos) << e.fehler;
}

TEST_F(Launcher, HilfeUndVersion)
{
    for (const char *hilfe : {"--help", "-h"}) {
        const Ergebnis e = Starten({.argumente = {hilfe}, .anzeige = MitAnzeige});
        EXPECT_EQ(e.status, 0) << e.fehler;
        EXPECT_TRUE(e.aus.starts_with("Aufruf: rimbel [-auto]\n")) << e.aus;
        EXPECT_NE(e.aus.find("--datum"), std::string::npos) << e.aus;
        EXPECT_EQ(e.fehler, "");
    }
    const Ergebnis v = Starten({.argumente = {"--version"}, .anzeige = MitAnzeige});
    EXPECT_EQ(v.status, 0) << v.fehler;
    EXPECT_EQ(v.aus, "rimbel " RIMBEL_VERSION "\n");
    EXPECT_TRUE(Inhalt().empty());
}

// No Qt, but the C library dynamically: its security updates reach the
// launcher, and preloaded libraries (faketime) work on it.
TEST_F(Launcher, BindetKeinQtAberDieCBibliothek)
{
    if (Readelf.empty())
        GTEST_SKIP() << "readelf fehlt";
    const std::string befehl = Readelf + " -d '" + Programm + "'";
    FILE *p = popen(befehl.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string ausgabe;
    char puffer[4096];
    for (size_t n; (n = fread(puffer, 1, sizeof puffer, p)) > 0;)
        ausgabe.append(puffer, n);
    ASSERT_EQ(pclose(p), 0) << ausgabe;
    EXPECT_EQ(ausgabe.find("libQt"), std::string::npos) << ausgabe;
    // Nor what the desktop notification needs.
    EXPECT_EQ(ausgabe.find("libnotify"), std::string::npos) << ausgabe;
    EXPECT_EQ(ausgabe.find("libglib"), std::string::npos) << ausgabe;
    EXPECT_NE(ausgabe.find("[libc.so."), std::string::npos) << ausgabe;
}

} // namespace

TEST_F(Launcher, AutostartEinUndAus)
{
    const fs::path konfig = wurzel_ / "konfig";
    const std::vector<std::string> umgebung = {"XDG_CONFIG_HOME=" + konfig.string()};

    const Ergebnis ein = Starten({.argumente = {"--autostart", "ein"}, .anzeige = umgebung});
    ASSERT_EQ(ein.status, 0) << ein.fehler;
    std::vector<fs::path> eintraege;
    for (const auto &e : fs::directory_iterator(konfig / "autostart"))
        eintraege.push_back(e.path());
    ASSERT_EQ(eintraege.size(), 1u);
    // Says what it wrote, in lines of their own.
    EXPECT_EQ(ein.aus, "Autostart eingeschaltet: " + eintraege[0].string() + "\nBeim Anmelden startet " +
                           fs::canonical(Programm).string() + " -auto im Verzeichnis " + arbeit_.string() + "\n");
    const std::string inhalt = Lesen(eintraege[0]);
    EXPECT_NE(inhalt.find("\nExec=" + fs::canonical(Programm).string() + " -auto\n"), std::string::npos)
        << inhalt;
    EXPECT_NE(inhalt.find("\nPath=" + arbeit_.string() + "\n"), std::string::npos) << inhalt;
    EXPECT_NE(inhalt.find("\nTryExec=" + fs::canonical(Programm).string() + "\n"), std::string::npos)
        << inhalt;

    const Ergebnis aus = Starten({.argumente = {"--autostart", "aus"}, .anzeige = umgebung});
    EXPECT_EQ(aus.status, 0) << aus.fehler;
    EXPECT_EQ(aus.aus, "Autostart für " + arbeit_.string() + " ausgeschaltet.\n");
    EXPECT_FALSE(fs::exists(eintraege[0]));
}

// The daily notification: the timer runs this launcher by its absolute path
// for this directory; "aus" removes timer, service and the enabling link.
TEST_F(Launcher, BenachrichtigungEinUndAus)
{
    const fs::path units = wurzel_ / "konfig" / "systemd" / "user";
    const std::vector<std::string> umgebung = {"XDG_CONFIG_HOME=" + (wurzel_ / "konfig").string()};

    const Ergebnis ein = Starten({.argumente = {"--benachrichtigung", "ein"}, .anzeige = umgebung});
    ASSERT_EQ(ein.status, 0) << ein.fehler;
    std::vector<fs::path> timer;
    for (const auto &e : fs::directory_iterator(units))
        if (e.path().extension() == ".timer")
            timer.push_back(e.path());
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_NE(ein.aus.find(timer[0].string()), std::string::npos) << "says what it wrote: " << ein.aus;
    EXPECT_NE(ein.aus.find("ab der nächsten Anmeldung"), std::string::npos) << ein.aus;
    fs::path dienst = timer[0];
    dienst.replace_extension(".service");
    EXPECT_NE(Lesen(dienst).find("\nExecStart=\"" + fs::canonical(Programm).string() +
                                 "\" --benachrichtigen --verzeichnis \"" + arbeit_.string() + "\"\n"),
              std::string::npos)
        << Lesen(dienst);
    EXPECT_TRUE(fs::is_symlink(units / "timers.target.wants" / timer[0].filename()));

    const Ergebnis aus = Starten({.argumente = {"--benachrichtigung", "aus"}, .anzeige = umgebung});
    EXPECT_EQ(aus.status, 0) << aus.fehler;
    EXPECT_NE(aus.aus.find("ausgeschaltet"), std::string::npos) << aus.aus;
    EXPECT_FALSE(fs::exists(timer[0]));
    EXPECT_FALSE(fs::exists(dienst));
}

namespace {

// --- exchange with address books and calendars --------------------------------

constexpr const char *Adressbuch =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ohne Jahr\r\nBDAY:--0704\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kein Geburtstag\r\nEND:VCARD\r\n";

TEST_F(Launcher, ImportMeldetZahlenUndSchreibtEinmal)
{
    Schreiben(Datei(), "2;Zeilen;7;TageFrist\r\n17.03.1960;*;7;Anna Berg\r\n");
    Schreiben(arbeit_ / "kontakte.vcf", Adressbuch);
    const Ergebnis e = Starten({.argumente = {"--import", "kontakte.vcf"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus, "1 Eintrag hinzugefügt, 1 war schon vorhanden, 1 Kontakt ohne Geburtstag.\n");
    EXPECT_EQ(Lesen(Datei()),
              "3;Zeilen;7;TageFrist\r\n17.03.1960;*;7;Anna Berg\r\n04.07.1900;*;7;Ohne Jahr\r\n");
}

// Another program rewrites save.csv in place without a lock while the
// import runs: the first part, a pause of 2.5 s, the rest (a script that
// writes rows as it computes them). Its rows all stay, and so does the
// import's; a half line never becomes an entry.
TEST_F(Launcher, ImportVerliertNichtsAnEinenLangsamenSchreiber)
{
    std::string inhalt = "10;Zeilen;7;TageFrist\r\n";
    for (int i = 1; i <= 10; ++i)
        inhalt +=
            (i < 10 ? "0" : "") + std::to_string(i) + ".03.2031;#;3;Eintrag " + std::to_string(i) + "\r\n";
    const size_t vierte = inhalt.find("Eintrag 4");
    struct Fall {
        const char *name;
        size_t bruch;
    };
    const Fall faelle[] = {
        {"mitten in einer Zeile", vierte + 3},
        {"nach ganzen Zeilen", inhalt.rfind('\n', vierte) + 1},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        Schreiben(Datei(), inhalt);
        Schreiben(arbeit_ / "k.vcf",
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n");
        std::thread schreiber([&] {
            const int fd = open(Datei().c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(ftruncate(fd, 0), 0);
            EXPECT_EQ(pwrite(fd, inhalt.data(), f.bruch, 0), static_cast<ssize_t>(f.bruch));
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            EXPECT_EQ(
                pwrite(fd, inhalt.data() + f.bruch, inhalt.size() - f.bruch, static_cast<off_t>(f.bruch)),
                static_cast<ssize_t>(inhalt.size() - f.bruch));
            close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Ergebnis e = Starten({.argumente = {"--import", "k.vcf"}});
        schreiber.join();
        EXPECT_EQ(e.status, 0) << e.fehler;
        EXPECT_EQ(e.fehler, "");
        EXPECT_EQ(e.aus, "1 Eintrag hinzugefügt, 0 waren schon vorhanden, 0 Kontakte ohne Geburtstag.\n");
        std::set<std::string> erwartet = {"17.03.1960;*;7;Anna Berg"};
        for (int i = 1; i <= 10; ++i)
            erwartet.insert((i < 10 ? "0" : "") + std::to_string(i) + ".03.2031;#;3;Eintrag " +
                            std::to_string(i));
        const std::string text = Lesen(Datei());
        std::multiset<std::string> zeilen;
        std::istringstream ein(text);
        for (std::string zeile; std::getline(ein, zeile);)
            zeilen.insert(zeile.substr(0, zeile.find('\r')));
        EXPECT_EQ(zeilen.erase("12;Zeilen;7;TageFrist"), 1u) << text;
        EXPECT_EQ(zeilen, std::multiset<std::string>(erwartet.begin(), erwartet.end())) << text;
    }
}

// Bad input: a German message naming what was wrong, status 2, save.csv as it was.
struct Importfall {
    const char *name;
    std::string inhalt;
    const char *meldung;
};

void PrintTo(const Importfall &f, std::ostream *os)
{
    *os << f.name;
}

class LauncherImportFehler : public Launcher, public ::testing::WithParamInterface<Importfall> {};

TEST_P(LauncherImportFehler, MeldungStatusDreiDateiUnveraendert)
{
    const std::string vorher = "2;Zeilen;7;TageFrist\r\n01.01.2030;#;7;bleibt\r\n";
    Schreiben(Datei(), vorher);
    Schreiben(arbeit_ / "eingabe", GetParam().inhalt);
    const Ergebnis e = Starten({.argumente = {"--import", "eingabe"}});
    EXPECT_EQ(e.status, 3);
    EXPECT_NE(e.fehler.find(GetParam().meldung), std::string::npos) << e.fehler;
    EXPECT_EQ(Lesen(Datei()), vorher);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, LauncherImportFehler,
    ::testing::Values(Importfall{"WederNochFormat", "Name;Geburtstag\nAnna;17.03.1960\n", "weder eine vCard"},
                      Importfall{"Abgeschnitten", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n", "Zeile"},
                      Importfall{"UngueltigesDatum",
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nBDAY:2001-02-30\r\nEND:VCARD\r\n",
                                 "Zeile 4"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Launcher, ExportSchreibtKalenderUndLaesstSaveCsvInRuhe)
{
    const std::string daten = "2;Zeilen;7;TageFrist\r\n29.02.1996;*;3;Schaltkind\r\n24.12.2026;#;1;Feier\r\n";
    Schreiben(Datei(), daten);
    const Ergebnis datei = Starten({.argumente = {"--export", "k.ics"}});
    EXPECT_EQ(datei.status, 0) << datei.fehler;
    const Ergebnis aus = Starten({.argumente = {"--export", "-"}});
    EXPECT_EQ(aus.status, 0) << aus.fehler;
    for (const std::string &kalender : {Lesen(arbeit_ / "k.ics"), aus.aus}) {
        EXPECT_NE(kalender.find("BEGIN:VCALENDAR"), std::string::npos);
        EXPECT_NE(kalender.find("BYMONTHDAY=-1"), std::string::npos) << kalender;
        EXPECT_NE(kalender.find("TRIGGER:-P3D"), std::string::npos) << kalender;
    }
    EXPECT_EQ(Lesen(Datei()), daten);

    // Into an empty folder and back: the same entries.
    fs::remove(Datei());
    const Ergebnis zurueck = Starten({.argumente = {"--import", "k.ics"}});
    EXPECT_EQ(zurueck.status, 0) << zurueck.fehler;
    EXPECT_EQ(Lesen(Datei()),
              "3;Zeilen;5;TageFrist\r\n24.12.2026;#;1;Feier\r\n29.02.1996;*;3;Schaltkind\r\n");
}

} // namespace

namespace {

std::string KalenderEreignis(const std::string &uid, const std::string &datum, const std::string &text)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20261201T090000Z\r\nDTSTART;VALUE=DATE:" + datum + "\r\nSUMMARY:" + text +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace

TEST_F(Launcher, AbgleichLegtOrdnerAnUndMeldetZahlen)
{
    Schreiben(Datei(), "2;Zeilen;9;TageFrist\r\n01.01.2030;#;7;Neujahr\r\n");
    const Ergebnis e = Starten({.argumente = {"--abgleich", "kalender"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus, "Abgleich mit " + (arbeit_ / "kalender").string() +
                         ": hier 0 Einträge hinzugefügt, 0 geändert, 0 gelöscht; dort 1 Datei geschrieben, 0 "
                         "gelöscht.\n");
    EXPECT_TRUE(fs::exists(arbeit_ / "save.csv.abgleich"));

    // From now on the list takes in what the folder got meanwhile.
    Schreiben(arbeit_ / "kalender" / "telefon.ics", KalenderEreignis("telefon", "20301224", "vom Telefon"));
    const Ergebnis liste = Starten({.argumente = {"--list", "--datum", "20.12.2030"}});
    EXPECT_EQ(liste.status, 0) << liste.fehler;
    EXPECT_NE(liste.aus.find("24.12.2030\tvom Telefon"), std::string::npos) << liste.aus;
    EXPECT_EQ(Lesen(Datei()),
              "3;Zeilen;9;TageFrist\r\n01.01.2030;#;7;Neujahr\r\n24.12.2030;#;7;vom Telefon\r\n");
    // The list made right after taking the folder in is the one the file
    // gives when nothing is left to take in.
    const Ergebnis danach = Starten({.argumente = {"--list", "--datum", "20.12.2030"}});
    EXPECT_EQ(danach.status, 0) << danach.fehler;
    EXPECT_EQ(danach.aus, liste.aus);

    // A data file that does not read keeps the folder out and the list too,
    // with the same message and exit code as without a folder.
    const std::string kaputt = "3;Zeilen;9;TageFrist\r\n31.02.2030;#;7;Nie\r\n";
    Schreiben(Datei(), kaputt);
    const Ergebnis fehler = Starten({.argumente = {"--list", "--datum", "20.12.2030"}});
    EXPECT_EQ(fehler.status, 3) << fehler.fehler;
    EXPECT_EQ(fehler.aus, "");
    EXPECT_NE(fehler.fehler.find("31.02.2030"), std::string::npos) << fehler.fehler;
    EXPECT_EQ(Lesen(Datei()), kaputt);
}

TEST_F(Launcher, AbgleichMitUnbrauchbaremOrdnerAendertNichts)
{
    const std::string vorher = "2;Zeilen;7;TageFrist\r\n01.01.2030;#;7;bleibt\r\n";
    Schreiben(Datei(), vorher);
    Schreiben(arbeit_ / "datei", "kein Ordner");
    struct Fall {
        std::vector<std::string> argumente;
        std::string meldung;
    };
    for (const Fall &f :
         {Fall{{"--abgleich", "datei"},
               "'" + (arbeit_ / "datei").string() + "' ist kein Ordner, sondern eine gewöhnliche Datei."},
          Fall{{"--abgleich", "fehlt/kalender"}, "kann nicht angelegt werden"},
          Fall{{"--abgleich"}, "--abgleich erwartet einen Wert: ORDNER."},
          Fall{{"--abgleich", ""}, "Der Ordnername ist leer."}}) {
        const Ergebnis e = Starten({.argumente = f.argumente});
        EXPECT_EQ(e.status, 2) << f.meldung;
        EXPECT_NE(e.fehler.find(f.meldung), std::string::npos) << e.fehler;
        EXPECT_EQ(Lesen(Datei()), vorher);
        EXPECT_EQ(Inhalt(), (std::set<std::string>{"save.csv", "datei"}));
    }
}

// An appointment added on the phone is due at log-in: -auto takes the
// remembered folder in before it decides, and so wants the window (which
// this machine has no display for).
TEST_F(Launcher, AutoSiehtDenKalenderordner)
{
    Schreiben(Datei(), NieFaellig);
    ASSERT_EQ(Starten({.argumente = {"--abgleich", "kalender"}}).status, 0);
    EXPECT_EQ(Starten({.argumente = {"-auto"}}).status, 0);
    Schreiben(arbeit_ / "kalender" / "telefon.ics", KalenderEreignis("telefon", "20310610", "heute fällig"));
    const Ergebnis e = Starten({.argumente = {"-auto"}, .zeit = "2031-06-10 08:00:00"});
    EXPECT_EQ(e.status, 1) << e.fehler;
    EXPECT_NE(e.fehler.find("Keine grafische Anzeige"), std::string::npos) << e.fehler;
    // save.csv keeps its coding (Windows-1252); the folder is UTF-8.
    EXPECT_NE(Lesen(Datei()).find("10.06.2031;#;7;heute f\xe4llig"), std::string::npos);
}

TEST_F(Launcher, ImportGehtAuchInDenKalenderordner)
{
    Schreiben(Datei(), NieFaellig);
    ASSERT_EQ(Starten({.argumente = {"--abgleich", "kalender"}}).status, 0);
    Schreiben(arbeit_ / "k.ics", KalenderEreignis("importiert", "20300101", "Neujahrsempfang"));
    const Ergebnis e = Starten({.argumente = {"--import", "k.ics"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    int gefunden = 0;
    for (const auto &d : fs::directory_iterator(arbeit_ / "kalender"))
        gefunden += Lesen(d.path()).find("SUMMARY:Neujahrsempfang\r\n") != std::string::npos;
    EXPECT_EQ(gefunden, 1);
}

// A typo in the folder must not quietly end the sync that runs: another
// folder than the remembered one is refused, naming it and the way to switch
// on purpose; the remembered one by another spelling is the same folder.
TEST_F(Launcher, AbgleichMitAnderemOrdnerNurAufAusdruecklichenWunsch)
{
    Schreiben(Datei(), NieFaellig);
    ASSERT_EQ(Starten({.argumente = {"--abgleich", "kalender"}}).status, 0);
    const std::string daten = Lesen(Datei());
    const std::string zustand = Lesen(arbeit_ / "save.csv.abgleich");
    const std::string gemerkt = (arbeit_ / "kalender").string();

    const Ergebnis tippfehler = Starten({.argumente = {"--abgleich", "kalnder"}});
    EXPECT_EQ(tippfehler.status, 2) << tippfehler.fehler;
    EXPECT_NE(tippfehler.fehler.find("Kalenderordner '" + gemerkt + "'"), std::string::npos)
        << tippfehler.fehler;
    EXPECT_NE(tippfehler.fehler.find("rimbel --abgleich-wechseln '" + (arbeit_ / "kalnder").string() + "'"),
              std::string::npos)
        << tippfehler.fehler;
    EXPECT_EQ(tippfehler.aus, "");
    EXPECT_EQ(Inhalt(), (std::set<std::string>{"save.csv", "save.csv.abgleich", "kalender"}));
    EXPECT_EQ(Lesen(Datei()), daten);
    EXPECT_EQ(Lesen(arbeit_ / "save.csv.abgleich"), zustand);

    for (const std::string &gleich : {std::string("kalender"), std::string("./kalender/"), gemerkt,
                                      "../" + arbeit_.filename().string() + "/kalender"}) {
        const Ergebnis e = Starten({.argumente = {"--abgleich", gleich}});
        EXPECT_EQ(e.status, 0) << gleich << ": " << e.fehler;
    }

    // On purpose: the new folder gets every entry and is remembered; the old
    // one stays as it is.
    const std::set<std::string> alteDateien = [&] {
        std::set<std::string> namen;
        for (const auto &d : fs::directory_iterator(arbeit_ / "kalender"))
            namen.insert(d.path().filename().string());
        return namen;
    }();
    const Ergebnis wechsel = Starten({.argumente = {"--abgleich-wechseln", "anders"}});
    EXPECT_EQ(wechsel.status, 0) << wechsel.fehler;
    EXPECT_EQ(wechsel.aus,
              "Abgleich mit " + (arbeit_ / "anders").string() +
                  ": hier 0 Einträge hinzugefügt, 0 geändert, 0 gelöscht; dort 1 Datei geschrieben, "
                  "0 gelöscht.\n");
    EXPECT_NE(Lesen(arbeit_ / "save.csv.abgleich").find((arbeit_ / "anders").string()), std::string::npos);
    std::set<std::string> namen;
    for (const auto &d : fs::directory_iterator(arbeit_ / "kalender"))
        namen.insert(d.path().filename().string());
    EXPECT_EQ(namen, alteDateien);
    const Ergebnis zurueck = Starten({.argumente = {"--abgleich", "kalender"}});
    EXPECT_EQ(zurueck.status, 2) << zurueck.fehler;
    EXPECT_NE(zurueck.fehler.find("Kalenderordner '" + (arbeit_ / "anders").string() + "'"),
              std::string::npos)
        << zurueck.fehler;
}

// The entries landed in save.csv, but the remembered folder could not take
// them: the import says both, and the entries stay.
TEST_F(Launcher, ImportSagtWennDerKalenderordnerNichtFolgte)
{
    Schreiben(Datei(), NieFaellig);
    ASSERT_EQ(Starten({.argumente = {"--abgleich", "kalender"}}).status, 0);
    fs::remove_all(arbeit_ / "kalender");
    Schreiben(arbeit_ / "kalender", "kein Ordner mehr");
    Schreiben(arbeit_ / "k.ics", KalenderEreignis("importiert", "20300101", "Neujahrsempfang"));
    const Ergebnis e = Starten({.argumente = {"--import", "k.ics"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_NE(e.aus.find("1 Eintrag hinzugefügt"), std::string::npos) << e.aus;
    EXPECT_NE(e.fehler.find("Der Kalenderordner wurde nicht abgeglichen"), std::string::npos) << e.fehler;
    EXPECT_NE(Lesen(Datei()).find("01.01.2030;#;"), std::string::npos) << Lesen(Datei());
}

// The launcher takes the folders in through the exchange program; without
// it, that is said once, and the list is made all the same.
TEST_F(Launcher, ListeOhneAustauschprogrammSagtEsUndZeigtDieListe)
{
    Schreiben(Datei(), "2;Zeilen;9;TageFrist\r\n01.01.2030;#;7;Neujahr\r\n");
    ASSERT_EQ(Starten({.argumente = {"--abgleich", "kalender"}}).status, 0);
    Schreiben(arbeit_ / "kalender" / "telefon.ics", KalenderEreignis("telefon", "20300101", "vom Telefon"));
    const std::string kopie = LauncherKopie("");
    const Ergebnis e = Starten({.programm = kopie, .argumente = {"--list", "--datum", "31.12.2029"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.fehler,
              "rimbel: Das Austauschprogramm rimbel-austausch ist nicht installiert; Adressbuch und "
              "Kalenderordner wurden nicht abgeglichen.\n");
    EXPECT_NE(e.aus.find("Neujahr"), std::string::npos) << e.aus;
    EXPECT_EQ(e.aus.find("vom Telefon"), std::string::npos) << e.aus;
}

// The import landed, but the folder of save.csv could not be synced to disk:
// said as the window says it, and the entries are not imported twice.
TEST_F(Launcher, ImportSagtWennDieDateiGelandetAberNichtGesichertIst)
{
    Schreiben(Datei(), NieFaellig);
    Schreiben(arbeit_ / "k.ics", KalenderEreignis("importiert", "20300101", "Neujahrsempfang"));
    const Ergebnis e =
        Starten({.argumente = {"--import", "k.ics"},
                 .anzeige = {"LD_PRELOAD=" RIMBEL_FEHLERBIBLIOTHEK, "RIMBEL_FEHLER=fsync_ordner"}});
    EXPECT_EQ(e.status, 0) << e.fehler;
    EXPECT_EQ(e.aus.find("1 Eintrag hinzugefügt"), 0u) << e.aus;
    EXPECT_NE(e.fehler.find("rimbel: Warnung: Die Datei 'save.csv' wurde gespeichert, aber das Verzeichnis"),
              std::string::npos)
        << e.fehler;
    EXPECT_NE(e.fehler.find("Bei einem Stromausfall"), std::string::npos) << e.fehler;
    EXPECT_NE(Lesen(Datei()).find("01.01.2030;#;"), std::string::npos) << Lesen(Datei());
}

// An export that cannot be written is an output not written (status 1), and
// where there was no file, none is said to be unchanged.
TEST_F(Launcher, ExportInFehlendenOrdner)
{
    Schreiben(Datei(), NieFaellig);
    const Ergebnis e = Starten({.argumente = {"--export", "fehlt/k.ics"}});
    EXPECT_EQ(e.status, 1) << e.fehler;
    EXPECT_EQ(e.fehler, "rimbel: Die Datei 'fehlt/k.ics' konnte nicht gespeichert werden: Den Ordner 'fehlt' "
                        "gibt es nicht. Es wurde nichts angelegt.\n");
    EXPECT_EQ(Inhalt(), std::set<std::string>{"save.csv"});

    // save.csv unreadable stays a data error.
    Schreiben(Datei(), "2;Zeilen;7;TageFrist\r\n31.02.2030;#;7;kein Tag\r\n");
    EXPECT_EQ(Starten({.argumente = {"--export", "k.ics"}}).status, 3);
}
