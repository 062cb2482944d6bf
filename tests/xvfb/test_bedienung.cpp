// The installed programs on a virtual X server, driven with real X input
// (xdotool through the XTEST extension): the window system decides which
// widget gets each click and key, as it does for a user. Every case checks
// what the program wrote to save.csv or what the reminder list shows.

#include <gtest/gtest.h>

#include "arbeitsordner.h"

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Zeitpunkt = std::chrono::steady_clock::time_point;

namespace {

const fs::path Installation = RIMBEL_INSTALLATION;
const std::string Libfaketime = RIMBEL_LIBFAKETIME;
const std::string Xvfb = RIMBEL_XVFB, Xdotool = RIMBEL_XDOTOOL, Xclip = RIMBEL_XCLIP;

// A Monday; the date pickers open on it. The clock runs on from there, and
// the monotonic clock stays real for Qt's timers.
constexpr const char *Heute = "@2027-03-08 12:00:00";

// Generous: under the sanitizers on a busy machine the window program needs
// seconds to come up.
constexpr auto Startfrist = 60s;
constexpr auto Frist = 20s;

constexpr const char *Hauptfenster = "^Rimbel 10 \\.: tobelmik \\.:\\. 8/02 - 05/03 :\\.$";
constexpr const char *Serienfenster = "^Rimbel 10 .* Zyklen :\\.$";
constexpr const char *Frage = "^Frage$";

Zeitpunkt Bis(std::chrono::steady_clock::duration dauer)
{
    return std::chrono::steady_clock::now() + dauer;
}

bool Vorbei(Zeitpunkt ende)
{
    return std::chrono::steady_clock::now() >= ende;
}

std::string Lesen(const fs::path &datei)
{
    std::ifstream ein(datei, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

void Schreiben(const fs::path &datei, const std::string &inhalt)
{
    std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
    aus << inhalt;
    ASSERT_TRUE(aus.good()) << datei;
}

// A child in a process group of its own, so that it ends with everything it
// started.
struct Kind {
    pid_t pid = -1;
    std::optional<int> status;

    // Exit status, or 128 + signal; nothing when it is still running at `ende`.
    std::optional<int> warten(Zeitpunkt ende)
    {
        while (!status) {
            int s = 0;
            const pid_t r = waitpid(pid, &s, WNOHANG);
            if (r == pid)
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else if (r < 0 || Vorbei(ende))
                break;
            else
                std::this_thread::sleep_for(10ms);
        }
        return status;
    }

    void beenden()
    {
        if (pid <= 0 || status)
            return;
        kill(-pid, SIGTERM);
        if (!warten(Bis(5s))) {
            kill(-pid, SIGKILL);
            warten(Bis(5s));
        }
    }
};

struct Umleitung {
    fs::path aus = "/dev/null";
    fs::path fehler = "/dev/null";
    fs::path verzeichnis; // working directory; empty keeps the test's
    int displayfd = -1;   // becomes fd 3 of the child
};

Kind Starten(std::vector<std::string> argv, const std::vector<std::string> &env, const Umleitung &u)
{
    std::vector<std::string> umgebung = env;
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 1, u.aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&aktionen, 2, u.fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (u.displayfd >= 0)
        posix_spawn_file_actions_adddup2(&aktionen, u.displayfd, 3);
    if (!u.verzeichnis.empty())
        posix_spawn_file_actions_addchdir_np(&aktionen, u.verzeichnis.c_str());
    posix_spawnattr_t attribute;
    posix_spawnattr_init(&attribute);
    posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attribute, 0);

    std::vector<char *> cargv = AlsZeigerliste(argv), cenv = AlsZeigerliste(umgebung);
    Kind k;
    const int fehler = posix_spawn(&k.pid, cargv[0], &aktionen, &attribute, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&aktionen);
    posix_spawnattr_destroy(&attribute);
    if (fehler != 0) {
        ADD_FAILURE() << cargv[0] << " lässt sich nicht starten: " << std::strerror(fehler);
        k.pid = -1;
        k.status = 127;
    }
    return k;
}

// What a case does. Points are in the main window's client area, below the
// menu bar, where the layout places the controls.
struct Punkt {
    int x, y;
};

// Controls of the main window, at their centres.
constexpr Punkt Bearbeiten{259, 181}; // "T. bearbeiten" / "bearb. Ende"
constexpr Punkt Ende{412, 181};
constexpr Punkt Loeschen{359, 117};
constexpr Punkt Suchwort{260, 153};
// The grids lie at (6, 197); their heading row is 20 high, like every row.
constexpr Punkt KopfTermine[] = {{49, 209}, {108, 209}, {144, 209}, {258, 209}};
constexpr Punkt KopfListe[] = {{51, 209}, {208, 209}};
constexpr Punkt Zeile2Termine{258, 249};
constexpr Punkt Zeile1Liste{208, 229};

struct Schritt {
    enum Art { Taste, Tippen, Klick, Menue, Fenster, Aussen, Anlegen, Umschreiben } art;
    // xdotool key names, text to type, a window title, or what another
    // program saves as save.csv
    std::string text;
    Punkt ort{};
    std::string name; // the file another program leaves in the folder
};

Schritt Tasten(std::string namen)
{
    return {Schritt::Taste, std::move(namen)};
}
Schritt Tippe(std::string text)
{
    return {Schritt::Tippen, std::move(text)};
}
Schritt Klick(Punkt p)
{
    return {Schritt::Klick, {}, p};
}
// The first menu command, "zyklische Termine + Info", and the menu "Austausch".
const Schritt Serienmenue{Schritt::Menue, {}, {40, 0}};
const Schritt Austauschmenue{Schritt::Menue, {}, {248, 0}};
// The menu "Automatisch": "beim Anmelden starten", "täglich benachrichtigen".
const Schritt Automatischmenue{Schritt::Menue, {}, {176, 0}};
// Waits for the window with this title and gives it the keyboard, as a
// window manager gives it to a new window.
Schritt Fenster(std::string titel)
{
    return {Schritt::Fenster, std::move(titel)};
}

// Another program saves save.csv while the window is open.
Schritt Aussen(std::string inhalt)
{
    return {Schritt::Aussen, std::move(inhalt)};
}

// Another program rewrites save.csv in place, as an editor does: it empties
// it, writes up to the middle of a line, pauses, then writes the rest. The
// next steps happen during the pause.
Schritt Umschreiben(std::string inhalt)
{
    return {Schritt::Umschreiben, std::move(inhalt)};
}

// A file in the working folder, e.g. an address book to import.
Schritt Anlegen(std::string name, std::string inhalt)
{
    return {Schritt::Anlegen, std::move(inhalt), {}, std::move(name)};
}

struct Fall {
    const char *name;
    std::string daten; // save.csv at start
    std::vector<Schritt> schritte;
    std::string datei;              // save.csv afterwards
    std::vector<std::string> liste; // the reminder list's information column afterwards, when given
    bool endet = false;             // the steps end the program
    std::string kalender;           // when given: rimbel.ics is written and holds this
    bool timer = false;             // the steps leave a daily timer for the folder
};

void PrintTo(const Fall &f, std::ostream *os)
{
    *os << f.name;
}

// Every row sorts differently by each column. Its lead times put all three
// into the start-up list whatever the date; by date that list is
// Bank, arzt, Zahnarzt.
const std::string Kopf3 = "4;Zeilen;7;TageFrist\r\n";
const std::string Z1 = "10.01.2999;w;999999999;arzt\r\n";
const std::string Z2 = "02.03.2999;#;2000000000;Zahnarzt\r\n";
const std::string Z3 = "05.12.2998;m;1500000000;Bank\r\n";
const std::string Drei = Kopf3 + Z1 + Z2 + Z3;
const std::string Kopf2 = "3;Zeilen;7;TageFrist\r\n";

const std::string Eine = "2;Zeilen;7;TageFrist\r\n01.01.2000;#;7;Zahnarzt\r\n";
const std::string ZahnarztZeile = "01.01.2000;#;7;Zahnarzt\r\n";

// Sorted by a heading of the appointment table, then "bearb. Ende" and "Ende".
std::vector<Schritt> KopfSortieren(int spalte)
{
    return {Klick(Bearbeiten), Klick(KopfTermine[spalte]), Klick(Bearbeiten), Klick(Ende)};
}

const Fall Faelle[] = {
    // "Ende" has the focus when the window opens.
    {"EnterAmStartSchreibtUndEndet",
     "2;Zeilen;9;TageFrist\n01.01.2000;#;7;vorbei\n",
     {Tasten("Return")},
     "2;Zeilen;9;TageFrist\r\n01.01.2000;#;7;vorbei\r\n",
     {},
     true},
    {"LeertasteAmStartSchreibtUndEndet",
     "2;Zeilen;9;TageFrist\n01.01.2000;#;7;vorbei\n",
     {Tasten("space")},
     "2;Zeilen;9;TageFrist\r\n01.01.2000;#;7;vorbei\r\n",
     {},
     true},

    // A click on a heading sorts by that column: dates as dates, lead times
    // as numbers, the rest by character codes.
    {"KopfDatumSortiertTermine", Drei, KopfSortieren(0), Kopf3 + Z3 + Z1 + Z2, {}, true},
    {"KopfArtSortiertTermine", Drei, KopfSortieren(1), Kopf3 + Z2 + Z3 + Z1, {}, true},
    {"KopfFristSortiertTermine", Drei, KopfSortieren(2), Kopf3 + Z1 + Z3 + Z2, {}, true},
    {"KopfInformationSortiertTermine", Drei, KopfSortieren(3), Kopf3 + Z3 + Z2 + Z1, {}, true},
    {"KopfInformationSortiertListe", Drei, {Klick(KopfListe[1])}, Drei, {"Bank", "Zahnarzt", "arzt"}},
    // The list opens ascending by date: the second click turns it round.
    {"KopfDatumZweimalSortiertListeAbsteigend",
     Drei,
     {Klick(KopfListe[0]), Klick(KopfListe[0])},
     Drei,
     {"Zahnarzt", "arzt", "Bank"}},

    // One Tab stop per control: "T. bearbeiten", "neu", then past "ok" and
    // "Esc" to the date (one day on), "Geburtstag", lead time, information,
    // and back to "ok".
    {"NeuerEintragNurMitTastatur",
     Eine,
     {Tasten("Tab Return Tab Return Tab Tab Tab Up Tab space Tab"), Tippe("3"), Tasten("Tab"),
      Tippe("Arzt; 10 Uhr"), Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return")},
     "3;Zeilen;7;TageFrist\r\n09.03.2027;*;3;Arzt, 10 Uhr\r\n" + ZahnarztZeile},

    // Tab from "zurück " reaches the checked option, the arrow keys choose
    // another; the count opens once there is information.
    {"WoechentlicheSerieMitTastatur",
     Eine,
     {Serienmenue, Fenster(Serienfenster), Tasten("Tab Up Tab"), Tippe("5"), Tasten("Tab"), Tippe("Chor"),
      Tasten("shift+Tab"), Tippe("4"), Tasten("Tab Tab Up Tab Return")},
     "6;Zeilen;7;TageFrist\r\n09.03.2027;w;5;Chor [zykl.]\r\n16.03.2027;w;5;Chor [zykl.]\r\n"
     "23.03.2027;w;5;Chor [zykl.]\r\n30.03.2027;w;5;Chor [zykl.]\r\n" +
         ZahnarztZeile},
    {"ZyklischeSerieMitTastatur",
     Eine,
     {Serienmenue, Fenster(Serienfenster), Tasten("Tab Down Tab"), Tippe("10"), Tasten("Tab Tab"),
      Tippe("Yoga"), Tasten("Tab Tab Return")},
     "5;Zeilen;7;TageFrist\r\n08.03.2027;z;7;Yoga [zykl.]\r\n18.03.2027;z;7;Yoga [zykl.]\r\n"
     "28.03.2027;z;7;Yoga [zykl.]\r\n" +
         ZahnarztZeile},

    // Typing in the search field opens the edit view on the hit; "löschen"
    // then asks about that row.
    {"SuchtrefferInformationWirdGeloescht",
     Drei,
     {Klick(Suchwort), Tippe("zahn"), Klick(Loeschen), Fenster(Frage), Tasten("Return")},
     Kopf2 + Z1 + Z3},
    {"SuchtrefferDatumWirdGeloescht",
     Drei,
     {Klick(Suchwort), Tippe("2998"), Klick(Loeschen), Fenster(Frage), Tasten("Return")},
     Kopf2 + Z1 + Z2},

    // Another program saves while the window is open: what it saved stays,
    // and the window's command is carried out on top of it.
    {"AussenHinzugefuegtDannEnde",
     Eine,
     {Aussen(Eine + "01.01.2001;#;7;Tabelle\r\n"), Tasten("Return")},
     "3;Zeilen;7;TageFrist\r\n" + ZahnarztZeile + "01.01.2001;#;7;Tabelle\r\n",
     {},
     true},
    {"AussenGeaendertDannNeuerEintrag",
     Eine,
     {Aussen("2;Zeilen;7;TageFrist\r\n01.01.2000;#;7;Zahnarzt 9 Uhr\r\n"),
      Tasten("Tab Return Tab Return Tab Tab Tab Up Tab space Tab"), Tippe("3"), Tasten("Tab"),
      Tippe("Arzt; 10 Uhr"), Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return")},
     "3;Zeilen;7;TageFrist\r\n09.03.2027;*;3;Arzt, 10 Uhr\r\n01.01.2000;#;7;Zahnarzt 9 Uhr\r\n"},
    // "ok" while another program is still rewriting the file in place: the
    // window waits for the whole file and adds its entry to it.
    {"AussenUmschreibenWaehrendOk",
     Eine,
     {Tasten("Tab Return Tab Return Tab Tab Tab Up Tab space Tab"), Tippe("3"), Tasten("Tab"),
      Tippe("Arzt; 10 Uhr"), Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab"),
      Umschreiben("4;Zeilen;7;TageFrist\r\n01.01.2000;#;7;Zahnarzt\r\n05.05.2005;#;7;Umgeschrieben\r\n"
                  "06.06.2006;#;7;Noch einer\r\n"),
      Tasten("Return")},
     "5;Zeilen;7;TageFrist\r\n09.03.2027;*;3;Arzt, 10 Uhr\r\n06.06.2006;#;7;Noch einer\r\n"
     "05.05.2005;#;7;Umgeschrieben\r\n" +
         ZahnarztZeile},
    {"AussenGeloeschtDannLoeschen",
     Drei,
     {Klick(Bearbeiten), Aussen(Kopf2 + Z1 + Z2), Klick(Zeile2Termine), Klick(Loeschen), Fenster(Frage),
      Tasten("Return")},
     "2;Zeilen;7;TageFrist\r\n" + Z1},

    // "Austausch": an address book comes in through the file dialog and the
    // counts are confirmed with Enter; the calendar goes out under the name
    // the dialog proposes, and save.csv stays as it was.
    {"ImportAusDemMenue",
     Eine,
     {Anlegen("kontakte.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n"),
      Austauschmenue, Tasten("Down Return"), Fenster("^Importieren$"), Tippe("kontakte.vcf"),
      Tasten("Return"), Fenster("^Hinweis$"), Tasten("Return")},
     "3;Zeilen;7;TageFrist\r\n17.03.1960;*;7;Anna Berg\r\n" + ZahnarztZeile},
    {"ExportAusDemMenue",
     Eine,
     {Austauschmenue, Tasten("Down Down Return"), Fenster("^Kalender exportieren$"), Tasten("Return")},
     Eine,
     {},
     false,
     "SUMMARY:Zahnarzt"},

    // "täglich benachrichtigen" writes the timer and says so.
    {"BenachrichtigungAusDemMenue",
     Eine,
     {Automatischmenue, Tasten("Down Down Return"), Fenster("^Hinweis$"), Tasten("Return")},
     Eine,
     {},
     false,
     {},
     true},

    // The question about a clicked row: Enter deletes it at once, Escape
    // keeps it, also through "Ende".
    {"LoeschenMitEnter",
     Drei,
     {Klick(Bearbeiten), Klick(Zeile2Termine), Klick(Loeschen), Fenster(Frage), Tasten("Return")},
     Kopf2 + Z1 + Z3},
    {"LoeschenMitEscapeBehaeltZeile",
     Drei,
     {Klick(Bearbeiten), Klick(Zeile2Termine), Klick(Loeschen), Fenster(Frage), Tasten("Escape"),
      Klick(Bearbeiten), Klick(Ende)},
     Drei,
     {},
     true},
};

class Bedienung : public MitArbeitsordner, public ::testing::WithParamInterface<Fall> {
  protected:
    void SetUp() override
    {
        // Found when the build was configured; in a package build a missing
        // one stops the configuration, so only a developer's build skips.
        if (Xvfb.empty() || Xdotool.empty() || Xclip.empty() || Libfaketime.empty()) {
            GTEST_SKIP() << "Xvfb, xdotool, xclip oder libfaketime fehlte beim Konfigurieren "
                            "(apt-get install xvfb xdotool xclip faketime); scripts/abhaengigkeiten.sh "
                            "installiert sie, danach cmake erneut.";
        }
        ASSERT_TRUE(fs::exists(Installation / "bin/rimbel") &&
                    fs::exists(Installation / "libexec/rimbel/rimbel-fenster"))
            << "Keine Installation unter " << Installation
            << "; ctest legt sie mit dem Test xvfb_installieren an.";
        MitArbeitsordner::SetUp();
        ASSERT_NO_FATAL_FAILURE(ServerStarten());
    }

    void TearDown() override
    {
        if (umschreiber_.joinable())
            umschreiber_.join();
        programm_.beenden();
        // libfaketime shares its clock with child processes through a
        // semaphore and a shared memory object named after the process that
        // loaded it first, the launcher; it removes them at exit, which the
        // launcher, replaced by exec, never reaches.
        if (programm_.pid > 0) {
            const std::string pid = std::to_string(programm_.pid);
            sem_unlink(("/faketime_sem_" + pid).c_str());
            shm_unlink(("/faketime_shm_" + pid).c_str());
        }
        server_.beenden();
        MitArbeitsordner::TearDown();
    }

    // Xvfb picks a free display itself and names it on `displayfd` once it
    // accepts clients. Without -noreset it resets whenever its last client
    // leaves, and the program's connection may come in during such a reset
    // (each xdotool call is a client that comes and goes).
    void ServerStarten()
    {
        int rohr[2];
        ASSERT_EQ(pipe2(rohr, O_CLOEXEC), 0);
        server_ =
            Starten({Xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                    {}, {.fehler = wurzel_ / "xvfb.log", .displayfd = rohr[1]});
        close(rohr[1]);
        std::string nummer;
        const Zeitpunkt ende = Bis(Frist);
        while (nummer.find('\n') == std::string::npos && !Vorbei(ende)) {
            pollfd p{rohr[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char puffer[16];
            const ssize_t n = read(rohr[0], puffer, sizeof puffer);
            if (n <= 0)
                break;
            nummer.append(puffer, static_cast<std::size_t>(n));
        }
        close(rohr[0]);
        ASSERT_NE(nummer.find('\n'), std::string::npos)
            << "Xvfb hat binnen " << Frist.count() << " s keine Anzeige gemeldet:\n"
            << Lesen(wurzel_ / "xvfb.log");
        anzeige_ = ":" + nummer.substr(0, nummer.find('\n'));
    }

    struct Ausgabe {
        int status = -1;
        std::string text;
    };

    // One X client run to its end, bounded in time.
    Ausgabe X(const std::string &programm, std::vector<std::string> argumente)
    {
        argumente.insert(argumente.begin(), programm);
        const fs::path aus = wurzel_ / "x.aus", fehler = wurzel_ / "x.fehler";
        Kind k = Starten(argumente, {"DISPLAY=" + anzeige_}, {.aus = aus, .fehler = fehler});
        if (!k.warten(Bis(Frist))) {
            k.beenden();
            ADD_FAILURE() << programm << " " << argumente[1] << " endet nicht binnen " << Frist.count()
                          << " s";
            return {};
        }
        return {*k.status, Lesen(aus) + Lesen(fehler)};
    }

    Ausgabe Xdo(std::vector<std::string> argumente) { return X(Xdotool, std::move(argumente)); }

    void XdoOk(std::vector<std::string> argumente)
    {
        const std::string befehl = argumente.empty() ? "" : argumente[0];
        const Ausgabe a = Xdo(std::move(argumente));
        ASSERT_EQ(a.status, 0) << "xdotool " << befehl << ": " << a.text;
    }

    std::string Meldungen()
    {
        return "\nAusgabe des Programms:\n" + Lesen(wurzel_ / "programm.log") + "\nXvfb " + anzeige_ +
               (server_.warten(Bis(0s)) ? " ist beendet" : " läuft") + ":\n" + Lesen(wurzel_ / "xvfb.log");
    }

    // The first shown window whose title matches `titel`, given the keyboard.
    void FensterHolen(const std::string &titel, std::chrono::seconds frist, std::string &id)
    {
        const Zeitpunkt ende = Bis(frist);
        for (;;) {
            const Ausgabe a = Xdo({"search", "--onlyvisible", "--name", titel});
            if (a.status == 0 && !a.text.empty()) {
                id = a.text.substr(0, a.text.find('\n'));
                break;
            }
            ASSERT_FALSE(Vorbei(ende) || programm_.warten(Bis(0s)))
                << "Kein Fenster \"" << titel << "\" binnen " << frist.count() << " s" << Meldungen();
            std::this_thread::sleep_for(50ms);
        }
        const Zeitpunkt fokusEnde = Bis(Frist);
        for (;;) {
            ASSERT_NO_FATAL_FAILURE(XdoOk({"windowfocus", id}));
            const Ausgabe f = Xdo({"getwindowfocus", "-f"});
            if (f.status == 0 && f.text == id + "\n")
                return;
            ASSERT_FALSE(Vorbei(fokusEnde)) << "Das Fenster \"" << titel << "\" bekommt die Tastatur nicht";
            std::this_thread::sleep_for(50ms);
        }
    }

    void ProgrammStarten(const std::string &daten)
    {
        Schreiben(arbeit_ / "save.csv", daten);
        fs::create_directory(wurzel_ / "home");
        fs::create_directory(wurzel_ / "laufzeit");
        fs::permissions(wurzel_ / "laufzeit", fs::perms::owner_all);
        // libfaketime is preloaded ahead of the sanitizer runtime.
        std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
        if (const char *alt = std::getenv("ASAN_OPTIONS"); alt && *alt)
            asan += std::string(":") + alt;
        std::string lsan = "LSAN_OPTIONS=suppressions=" + std::string(RIMBEL_LSAN_AUSNAHMEN);
        if (const char *alt = std::getenv("LSAN_OPTIONS"); alt && *alt)
            lsan += std::string(":") + alt;
        programm_ = Starten(
            {(Installation / "bin/rimbel").string()},
            {"LD_PRELOAD=" + Libfaketime, "FAKETIME=" + std::string(Heute), "FAKETIME_DONT_FAKE_MONOTONIC=1",
             "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "DISPLAY=" + anzeige_,
             "HOME=" + (wurzel_ / "home").string(), "XDG_RUNTIME_DIR=" + (wurzel_ / "laufzeit").string(),
             asan, lsan},
            {.aus = wurzel_ / "programm.log", .fehler = wurzel_ / "programm.log", .verzeichnis = arbeit_});
        ASSERT_NO_FATAL_FAILURE(FensterHolen(Hauptfenster, Startfrist, hauptfenster_));
        const Ausgabe g = Xdo({"getwindowgeometry", "--shell", hauptfenster_});
        const auto stelle = g.text.find("HEIGHT=");
        ASSERT_NE(stelle, std::string::npos) << g.text;
        // Menu bar, client area of 332 and the status bar of 19.
        menuehoehe_ = std::stoi(g.text.substr(stelle + 7)) - 351;
        ASSERT_GT(menuehoehe_, 0) << g.text;
    }

    void Ausfuehren(const Schritt &s)
    {
        switch (s.art) {
        case Schritt::Taste: {
            std::vector<std::string> befehl{"key", "--delay", "20"};
            std::istringstream namen(s.text);
            for (std::string n; namen >> n;)
                befehl.push_back(n);
            XdoOk(befehl);
            break;
        }
        case Schritt::Tippen:
            XdoOk({"type", "--delay", "20", s.text});
            break;
        case Schritt::Klick:
        case Schritt::Menue: {
            const int y = s.art == Schritt::Menue ? menuehoehe_ / 2 : s.ort.y + menuehoehe_;
            XdoOk({"mousemove", "--window", hauptfenster_, std::to_string(s.ort.x), std::to_string(y),
                   "click", "1"});
            break;
        }
        case Schritt::Fenster: {
            std::string id;
            FensterHolen(s.text, Frist, id);
            break;
        }
        case Schritt::Anlegen:
            Schreiben(arbeit_ / s.name, s.text);
            break;
        case Schritt::Umschreiben: {
            const std::string pfad = (arbeit_ / "save.csv").string();
            const std::string inhalt = s.text;
            umschreiber_ = std::thread([pfad, inhalt] {
                const int fd = ::open(pfad.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                if (fd < 0)
                    return;
                const size_t bruch = inhalt.find("Umgeschr");
                if (::write(fd, inhalt.data(), bruch) == static_cast<ssize_t>(bruch)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                    if (::write(fd, inhalt.data() + bruch, inhalt.size() - bruch) < 0) {
                    }
                }
                ::close(fd);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            break;
        }
        case Schritt::Aussen:
            Schreiben(arbeit_ / "save.csv", s.text);
            // The window may notice it while idle or only at the next
            // command; either way the result is the same. The pause only
            // lets both orders happen.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            break;
        }
    }

    // The reminder list's information column, row by row, as the view holds
    // it: Ctrl+C in a table view copies the current cell to the clipboard.
    std::vector<std::string> ListeLesen(std::size_t zeilen)
    {
        std::vector<std::string> gelesen;
        Ausfuehren(Klick(Zeile1Liste));
        std::string vorher;
        for (std::size_t i = 0; i < zeilen; ++i) {
            if (i > 0)
                XdoOk({"key", "Down"});
            XdoOk({"key", "ctrl+c"});
            // Neighbouring rows differ, so a new text means the copy arrived.
            const Zeitpunkt ende = Bis(Frist);
            for (;;) {
                const Ausgabe a = X(Xclip, {"-o", "-selection", "clipboard"});
                if (a.status == 0 && a.text != vorher) {
                    vorher = a.text;
                    break;
                }
                if (Vorbei(ende)) {
                    ADD_FAILURE() << "Zeile " << i + 1 << " der Liste kommt nicht in der Zwischenablage an";
                    return gelesen;
                }
                std::this_thread::sleep_for(50ms);
            }
            gelesen.push_back(vorher);
        }
        return gelesen;
    }

    std::string anzeige_, hauptfenster_;
    int menuehoehe_ = 0;
    std::thread umschreiber_;
    Kind server_, programm_;
};

TEST_P(Bedienung, Fall)
{
    const Fall &f = GetParam();
    ASSERT_NO_FATAL_FAILURE(ProgrammStarten(f.daten));
    for (const Schritt &s : f.schritte)
        ASSERT_NO_FATAL_FAILURE(Ausfuehren(s)) << Meldungen();

    const fs::path datei = arbeit_ / "save.csv";
    if (f.endet) {
        const std::optional<int> status = programm_.warten(Bis(Frist));
        ASSERT_TRUE(status) << "Das Programm endet nicht" << Meldungen();
        EXPECT_EQ(*status, 0) << Meldungen();
    } else {
        // The commands write at once; the program keeps running.
        const Zeitpunkt ende = Bis(Frist);
        while (Lesen(datei) != f.datei && !Vorbei(ende))
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(Lesen(datei), f.datei) << Meldungen();
    if (!f.kalender.empty()) {
        const fs::path ics = arbeit_ / "rimbel.ics";
        const Zeitpunkt ende = Bis(Frist);
        while (Lesen(ics).find(f.kalender) == std::string::npos && !Vorbei(ende))
            std::this_thread::sleep_for(50ms);
        EXPECT_NE(Lesen(ics).find(f.kalender), std::string::npos) << Lesen(ics) << Meldungen();
    }
    if (f.timer) {
        const fs::path units = wurzel_ / "home/.config/systemd/user";
        const Zeitpunkt ende = Bis(Frist);
        const auto timerDa = [&] {
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(units, ec))
                if (e.path().extension() == ".timer")
                    return true;
            return false;
        };
        while (!timerDa() && !Vorbei(ende))
            std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(timerDa()) << "kein Timer in " << units << Meldungen();
    }
    if (!f.liste.empty()) {
        EXPECT_EQ(ListeLesen(f.liste.size()), f.liste) << Meldungen();
    }
    EXPECT_EQ(Lesen(wurzel_ / "programm.log").find("Sanitizer"), std::string::npos) << Meldungen();
}

INSTANTIATE_TEST_SUITE_P(Xvfb, Bedienung, ::testing::ValuesIn(Faelle),
                         [](const ::testing::TestParamInfo<Fall> &i) { return std::string(i.param.name); });

} // namespace
