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

#include <algorithm>
#include <cctype>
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
const std::string VorleseSkript = RIMBEL_VORLESEN;
const std::string SystemPython = "/usr/bin/python3";
const std::string Libfaketime = RIMBEL_LIBFAKETIME;
const std::string Xvfb = RIMBEL_XVFB, Xdotool = RIMBEL_XDOTOOL, Xclip = RIMBEL_XCLIP;
const std::string DbusDaemon = RIMBEL_DBUS_DAEMON;
const std::string Fehlerbibliothek = RIMBEL_FEHLERBIBLIOTHEK;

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

using rimbel::test::Lesen;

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
constexpr Punkt Neu{239, 117};
constexpr Punkt Ok{412, 117};
constexpr Punkt TerminName{322, 86};
// Inside the date picker's text "08.03.2027": over the day and the year.
constexpr Punkt DatumTag{224, 20};
constexpr Punkt DatumJahr{272, 20};
constexpr Punkt Suchwort{260, 153};
// The grids lie at (6, 197); their heading row is 20 high, like every row.
constexpr Punkt KopfTermine[] = {{49, 209}, {108, 209}, {144, 209}, {258, 209}};
constexpr Punkt KopfListe[] = {{51, 209}, {208, 209}};
constexpr Punkt Zeile2Termine{258, 249};
constexpr Punkt Zeile1Liste{208, 229};

struct Schritt {
    enum Art { Taste, Tippen, Klick, Menue, Fenster, Weg, Aussen, Anlegen, Umschreiben, Vorlesen } art;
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

// The window with this title as a screen reader finds it: every name in it
// is German, and these (separated by '|') are among them.
Schritt Vorgelesen(std::string titel, std::string namen)
{
    return {Schritt::Vorlesen, std::move(titel), {}, std::move(namen)};
}

// Qt's English texts a German desktop must not show.
const char *const Englisch[] = {
    "Cancel",        "Open",        "Save",    "Look in",          "File name",
    "Files of type", "Back",        "Forward", "Parent Directory", "Create New Folder",
    "List View",     "Detail View", "Size",    "Date Modified",    "Yes"};

// Waits until no window with this title is shown any more.
Schritt Weg(std::string titel)
{
    return {Schritt::Weg, std::move(titel)};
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

// A file in the working folder, e.g. an address book to import, or an item
// vdirsyncer puts into the calendar folder. It is written as both do it: to
// a hidden temporary file, then renamed.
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
    // A German desktop (LANG=de_DE.UTF-8) with an accessibility bus in a
    // session bus of the case's own.
    bool deutsch = false;
    bool timer = false; // the steps leave a daily timer for the folder
    // When given: before the start save.csv is mirrored with the calendar
    // folder "kalender" (rimbel --abgleich kalender), and afterwards an item
    // there holds this text.
    std::string imKalenderordner;
    // When given: the window runs with the fault library, and this call of
    // every save fails (RIMBEL_FEHLER).
    std::string fehler;
    // Qt draws twice as large (QT_SCALE_FACTOR=2): the window must still lie
    // on the screen.
    bool doppelt = false;
    // When given: before the start the contacts folder "kontakte" holds
    // anna.vcf with this content and is read by rimbel --adressbuch kontakte.
    std::string adressbuch;
    // Before the start save.csv is mirrored with the calendar folder
    // "kalender", which then becomes a file: every mirror the window makes
    // fails.
    bool kalenderordnerKaputt = false;
    // The contacts folder "kontakte" (see adressbuch) becomes a file after it
    // was read: every reading the window makes fails.
    bool adressbuchKaputt = false;
    // When given: the start shows a box "Hinweis" before the main window,
    // and a screen reader finds these (separated by '|') in it; it is closed
    // with Return. Needs `deutsch`.
    std::string startHinweis;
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

// "neu", a date in the picker, "Anna" as the information, "ok": the date as
// the first column of the new line.
std::string MitAnna(const std::string &datum)
{
    return "3;Zeilen;7;TageFrist\r\n" + datum + ";#;7;Anna\r\n" + ZahnarztZeile;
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

    // One Tab stop per control: "T. bearbeiten", "neu", which puts the
    // keyboard into the date (one day on), then "Geburtstag", lead time,
    // information, and back past "Esc" to "ok".
    {"NeuerEintragNurMitTastatur",
     Eine,
     {Tasten("Tab Return Tab Return Up Tab space Tab"), Tippe("3"), Tasten("Tab"), Tippe("Arzt; 10 Uhr"),
      Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return")},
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
      Tasten("Tab Return Tab Return Up Tab space Tab"), Tippe("3"), Tasten("Tab"), Tippe("Arzt; 10 Uhr"),
      Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return")},
     "3;Zeilen;7;TageFrist\r\n09.03.2027;*;3;Arzt, 10 Uhr\r\n01.01.2000;#;7;Zahnarzt 9 Uhr\r\n"},
    // "ok" while another program is still rewriting the file in place: the
    // window waits for the whole file and adds its entry to it.
    {"AussenUmschreibenWaehrendOk",
     Eine,
     {Tasten("Tab Return Tab Return Up Tab space Tab"), Tippe("3"), Tasten("Tab"), Tippe("Arzt; 10 Uhr"),
      Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab"),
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

    // Dates typed as people write them: right after "neu" by keyboard, after
    // a click on the day, and a year alone after a click on it.
    {"DatumGetipptNachTab",
     Eine,
     {Tasten("Tab Return Tab Return"), Tippe("18.12.1980"), Tasten("Tab Tab Tab"), Tippe("Anna"),
      Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return")},
     MitAnna("18.12.1980")},
    {"DatumGetipptNachKlickAufDenTag",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(DatumTag), Tippe("18.12.1980"), Klick(TerminName), Tippe("Anna"),
      Klick(Ok)},
     MitAnna("18.12.1980")},
    {"JahrGetipptNachKlickAufDasJahr",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(DatumJahr), Tippe("1975"), Klick(TerminName), Tippe("Anna"),
      Klick(Ok)},
     MitAnna("08.03.1975")},

    // Two digits of a year name the nearest such year around today (the
    // window's today is in 2027), whether the field is left by a click or
    // by Return; three digits are refused with a message and the year stays.
    {"ZweistelligesJahrNachKlick",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(DatumTag), Tippe("1.5.27"), Klick(TerminName), Tippe("Anna"),
      Klick(Ok)},
     MitAnna("01.05.2027")},
    {"ZweistelligesJahrMitEnter",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(TerminName), Tippe("Anna"), Klick(DatumTag), Tippe("18.12.80"),
      Tasten("Return")},
     MitAnna("18.12.1980")},
    {"DreistelligesJahrAbgewiesen",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(TerminName), Tippe("Anna"), Klick(DatumTag), Tippe("1.5.198"),
      Tasten("Return"), Fenster("^Hinweis$"), Tasten("Return"), Weg("^Hinweis$"), Klick(Ok)},
     MitAnna("01.05.2027")},
    // "ok" clicked right after a three-digit year: the field refuses it as
    // it loses the focus, and "ok" stores nothing.
    {"DreistelligesJahrMitOkNichtGespeichert",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(TerminName), Tippe("Anna"), Klick(DatumTag), Tippe("1.5.198"),
      Klick(Ok), Fenster("^Hinweis$"), Tasten("Return"), Weg("^Hinweis$")},
     Eine},

    // The keys everyone uses. Return in "Termin / Name" is "ok"; Escape is
    // "Esc", so the click where "ok" was finds nothing; Delete on a chosen
    // row asks as "löschen" does; Ctrl+F goes to the search field.
    {"EnterImTextfeldIstOk",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(TerminName), Tippe("Anna"), Tasten("Return")},
     MitAnna("08.03.2027")},
    {"EscapeIstEsc",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(TerminName), Tippe("Anna"), Tasten("Escape"), Klick(Ok),
      Klick(Bearbeiten), Klick(Ende)},
     Eine,
     {},
     true},
    {"EntfLoeschtGewaehlteZeile",
     Drei,
     {Klick(Bearbeiten), Klick(Zeile2Termine), Tasten("Delete"), Fenster(Frage), Tasten("Return")},
     Kopf2 + Z1 + Z3},
    {"StrgFGehtZurSuche",
     Drei,
     {Tasten("ctrl+f"), Tippe("zahn"), Klick(Loeschen), Fenster(Frage), Tasten("Return")},
     Kopf2 + Z1 + Z3},
    // The menus by keyboard alone: Alt and the underlined letter open one,
    // the letter of a command runs it.
    {"MenueBefehlNurMitTastatur",
     Eine,
     {Tasten("alt+t"), Tasten("e"), Fenster("^Kalender exportieren$"), Tasten("Return")},
     Eine,
     {},
     false,
     "SUMMARY:Zahnarzt"},
    // The same rule as the series window: spaces alone are no information.
    {"OkNurMitLeerzeichenAbgewiesen",
     Eine,
     {Klick(Bearbeiten), Klick(Neu), Klick(TerminName), Tippe("   "), Klick(Ok), Fenster("^Hinweis$"),
      Tasten("Return"), Weg("^Hinweis$"), Klick(Bearbeiten), Klick(Ende)},
     Eine,
     {},
     true},
    // A series made from the reminder view is in the list at once.
    {"SerieSofortInDerListe",
     Eine,
     {Serienmenue, Fenster(Serienfenster), Tasten("Tab Tab Tab"), Tippe("Chor"), Tasten("Return"),
      Tasten("Escape"), Weg(Serienfenster)},
     "5;Zeilen;7;TageFrist\r\n08.03.2027;m;7;Chor [zykl.]\r\n08.04.2027;m;7;Chor [zykl.]\r\n"
     "08.05.2027;m;7;Chor [zykl.]\r\n" +
         ZahnarztZeile,
     {"Chor [zykl.]"}},
    // Another program changes save.csv: the start list (each entry by its
    // own lead) stays the start list, so "Geburtstag", due by its lead of 10
    // but past the days setting of 3, stays in it.
    {"AussenGeaendertBehaeltDieStartliste",
     "2;Zeilen;3;TageFrist\r\n14.03.2027;#;10;Geburtstag\r\n",
     {Aussen("3;Zeilen;3;TageFrist\r\n14.03.2027;#;10;Geburtstag\r\n09.03.2027;#;7;Neu\r\n")},
     "3;Zeilen;3;TageFrist\r\n14.03.2027;#;10;Geburtstag\r\n09.03.2027;#;7;Neu\r\n",
     {"Neu", "Geburtstag"}},

    // In the series window Return makes the series once there is
    // information; Escape closes it, so the click on "Ende" reaches the main
    // window beneath.
    {"EnterUebernimmtSerie",
     Eine,
     {Serienmenue, Fenster(Serienfenster), Tasten("Tab Tab Tab"), Tippe("Chor"), Tasten("Return")},
     "5;Zeilen;7;TageFrist\r\n08.03.2027;m;7;Chor [zykl.]\r\n08.04.2027;m;7;Chor [zykl.]\r\n"
     "08.05.2027;m;7;Chor [zykl.]\r\n" +
         ZahnarztZeile},
    // Spaces alone are no information: the series is refused with the
    // message, and nothing is stored.
    {"SerieNurMitLeerzeichenAbgewiesen",
     Eine,
     {Serienmenue, Fenster(Serienfenster), Tasten("Tab Tab Tab"), Tippe("   "), Tasten("Return"),
      Fenster("^Hinweis$"), Tasten("Return")},
     Eine},
    {"EscapeSchliesstSerienfenster",
     Eine,
     {Serienmenue, Fenster(Serienfenster), Tasten("Escape"), Weg(Serienfenster), Klick(Ende)},
     Eine,
     {},
     true},

    // On a German desktop the delete question and the import dialog speak
    // German, as a screen reader reads them.
    {"DeutscheDialogeVorgelesen",
     Drei,
     {Klick(Bearbeiten), Klick(Zeile2Termine), Klick(Loeschen), Fenster(Frage),
      Vorgelesen("^Frage$", "OK|Abbrechen"), Tasten("Escape"), Austauschmenue, Tasten("Down Return"),
      Fenster("^Importieren$"), Vorgelesen("^Importieren$", "Abbrechen|Dateiname"), Tasten("Escape")},
     Drei,
     {},
     false,
     {},
     true},

    // "täglich benachrichtigen" writes the timer and says so.
    {"BenachrichtigungAusDemMenue",
     Eine,
     {Automatischmenue, Tasten("Down Down Return"), Fenster("^Hinweis$"), Tasten("Return")},
     Eine,
     {},
     false,
     {},
     false,
     true},

    // save.csv in step with a calendar folder that vdirsyncer syncs: a new
    // entry goes out as an item of its own, and an item from the phone
    // comes in while the window is idle.
    {"NeuerEintragGehtInDenKalenderordner",
     Eine,
     {Tasten("Tab Return Tab Return Up Tab space Tab"), Tippe("3"), Tasten("Tab"), Tippe("Arzt; 10 Uhr"),
      Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return")},
     "3;Zeilen;7;TageFrist\r\n09.03.2027;*;3;Arzt, 10 Uhr\r\n" + ZahnarztZeile,
     {},
     false,
     {},
     false,
     false,
     "SUMMARY:Arzt\\, 10 Uhr"},
    {"TerminVomTelefonKommtImLeerlaufAn",
     Eine,
     {Anlegen("kalender/telefon-1.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:telefon-1\r\n"
              "DTSTAMP:20270301T080000Z\r\nDTSTART;VALUE=DATE:20270310\r\nSUMMARY:Konzert\r\n"
              "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P4D\r\nDESCRIPTION:Konzert\r\nEND:VALARM\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n")},
     "3;Zeilen;7;TageFrist\r\n10.03.2027;#;4;Konzert\r\n" + ZahnarztZeile,
     {"Konzert"},
     false,
     {},
     false,
     false,
     "SUMMARY:Konzert"},

    // The menu names the folder kept in step; its entry tells the last
    // mirror, here the one after "ok" that wrote the new entry there.
    {"KalenderordnerImMenue",
     Eine,
     {Tasten("Tab Return Tab Return Up Tab space Tab"), Tippe("3"), Tasten("Tab"), Tippe("Arzt; 10 Uhr"),
      Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return"), Austauschmenue,
      Tasten("Down Down Down Return"), Fenster("^Kalenderordner$"),
      Vorgelesen("^Kalenderordner$", "Letzter Abgleich|dort 1 Datei geschrieben|OK"), Tasten("Return"),
      Weg("^Kalenderordner$")},
     "3;Zeilen;7;TageFrist\r\n09.03.2027;*;3;Arzt, 10 Uhr\r\n" + ZahnarztZeile,
     {},
     false,
     {},
     true,
     false,
     "SUMMARY:Arzt\\, 10 Uhr"},
    // The menu names the address book followed; its entry tells what
    // becomes of rows changed or deleted here.
    {"AdressbuchImMenue",
     Eine,
     {Austauschmenue, Tasten("Down Down Down Return"), Fenster("^Adressbuch$"),
      Vorgelesen("^Adressbuch$", "folgt den Geburtstagen|bleibt weg, bis sich sein Kontakt ändert|OK"),
      Tasten("Return"), Weg("^Adressbuch$")},
     "3;Zeilen;7;TageFrist\r\n17.03.1960;*;7;Anna Berg\r\n" + ZahnarztZeile,
     {},
     false,
     {},
     true,
     false,
     {},
     {},
     false,
     "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n"},
    // The phone's item is due by its own lead (10 days), past the days
    // setting (3): it comes into the start list the window shows.
    {"TerminVomTelefonBehaeltDieStartliste",
     "2;Zeilen;3;TageFrist\r\n" + ZahnarztZeile,
     {Anlegen("kalender/telefon-1.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:telefon-1\r\n"
              "DTSTAMP:20270301T080000Z\r\nDTSTART;VALUE=DATE:20270314\r\nSUMMARY:Konzert\r\n"
              "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-P10D\r\nDESCRIPTION:Konzert\r\nEND:VALARM\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n")},
     "3;Zeilen;3;TageFrist\r\n14.03.2027;#;10;Konzert\r\n" + ZahnarztZeile,
     {"Konzert"},
     false,
     {},
     false,
     false,
     "SUMMARY:Konzert"},

    // Twice as large the window is moved onto the screen, and still works.
    {"DoppeltGrossAufDemBildschirm",
     Eine,
     {Tasten("Return")},
     Eine,
     {},
     true,
     {},
     false,
     false,
     {},
     {},
     true},

    // The save landed but its folder could not be synced: the window warns,
    // the entry is stored once and the entry view is closed, so "ok" where
    // it was stores nothing more.
    {"GelandetTrotzOrdnerfehlerNurEinmal",
     Eine,
     {Tasten("Tab Return Tab Return Up Tab space Tab"), Tippe("3"), Tasten("Tab"), Tippe("Arzt; 10 Uhr"),
      Tasten("shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return"), Fenster("^Warnung$"),
      Tasten("Return"), Weg("^Warnung$"), Klick(Ok),
      // The question proves the click before it was handled.
      Klick(Zeile2Termine), Tasten("Delete"), Fenster(Frage), Tasten("Escape")},
     "3;Zeilen;7;TageFrist\r\n09.03.2027;*;3;Arzt, 10 Uhr\r\n" + ZahnarztZeile,
     {},
     false,
     {},
     false,
     false,
     {},
     "fsync_ordner"},

    // A mirror that fails after the series window's "übernehmen" is told
    // with it, without a command of the main window. The start tells the
    // failure first; the window's activation after it, which tries the
    // folder again, does not tell it once more.
    {.name = "OrdnerfehlerNachSerieSofortGesagt",
     .daten = Eine,
     .schritte = {Serienmenue, Fenster(Serienfenster), Tasten("Tab Tab Tab"), Tippe("Chor"), Tasten("Return"),
                  Fenster("^Hinweis$"),
                  Vorgelesen("^Hinweis$", "Der Kalenderordner wurde nicht abgeglichen|OK"), Tasten("Return"),
                  Weg("^Hinweis$")},
     .datei = "5;Zeilen;7;TageFrist\r\n08.03.2027;m;7;Chor [zykl.]\r\n08.04.2027;m;7;Chor [zykl.]\r\n"
              "08.05.2027;m;7;Chor [zykl.]\r\n" +
              ZahnarztZeile,
     .deutsch = true,
     .kalenderordnerKaputt = true,
     .startHinweis = "Der Kalenderordner wurde nicht abgeglichen|OK"},

    // An address book that fails is told as the calendar folder is: once at
    // the start, not again at the window's activation after the box, which
    // reads it anew. A second box would keep the clicks from the window.
    {.name = "AdressbuchfehlerNurEinmalGesagt",
     .daten = Eine,
     .schritte = {Klick(Bearbeiten), Klick(Bearbeiten), Klick(Ende)},
     .datei = "3;Zeilen;7;TageFrist\r\n17.03.1960;*;7;Anna Berg\r\n" + ZahnarztZeile,
     .endet = true,
     .deutsch = true,
     .adressbuch =
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:anna\r\nFN:Anna Berg\r\nBDAY:1960-03-17\r\nEND:VCARD\r\n",
     .adressbuchKaputt = true,
     .startHinweis = "Das Adressbuch wurde nicht eingelesen|OK"},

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
        if (GetParam().deutsch) {
            ASSERT_NO_FATAL_FAILURE(BusStarten());
        }
        if (IsSkipped())
            return;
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
        // The accessibility bus and its registry were started by the session
        // bus, in its process group.
        bus_.beenden();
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

    // A session bus of the case's own; the accessibility bus is started
    // through it when the program first asks for it.
    void BusStarten()
    {
        const std::string &dbus = DbusDaemon;
        // The system's Python, which the Debian package extends; one in
        // /usr/local would not have it.
        const std::string python = fs::exists(SystemPython) ? SystemPython : "";
        const Ausgabe pyatspi = python.empty() ? Ausgabe{} : X(python, {"-c", "import pyatspi"});
        if (dbus.empty() || !fs::exists("/usr/libexec/at-spi-bus-launcher") || pyatspi.status != 0)
            GTEST_SKIP() << "dbus-daemon, at-spi2-core oder python3-pyatspi fehlt; "
                            "scripts/abhaengigkeiten.sh installiert sie. "
                         << pyatspi.text;
        const fs::path sockel = wurzel_ / "bus";
        busAdresse_ = "unix:path=" + sockel.string();
        fs::create_directory(wurzel_ / "home");
        bus_ = Starten({dbus, "--session", "--nofork", "--address=" + busAdresse_},
                       {"DISPLAY=" + anzeige_, "PATH=/usr/local/bin:/usr/bin:/bin",
                        "HOME=" + (wurzel_ / "home").string()},
                       {.fehler = wurzel_ / "dbus.log"});
        const Zeitpunkt ende = Bis(Frist);
        while (!fs::exists(sockel)) {
            ASSERT_FALSE(Vorbei(ende) || bus_.warten(Bis(0s)))
                << "dbus-daemon öffnet " << sockel << " nicht:\n"
                << Lesen(wurzel_ / "dbus.log");
            std::this_thread::sleep_for(50ms);
        }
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
        std::vector<std::string> umgebung{"DISPLAY=" + anzeige_};
        if (!busAdresse_.empty())
            umgebung.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAdresse_);
        Kind k = Starten(argumente, umgebung, {.aus = aus, .fehler = fehler});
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
        std::string vorladen = Libfaketime;
        if (!GetParam().fehler.empty())
            vorladen += ":" + Fehlerbibliothek;
        std::vector<std::string> umgebung{"LD_PRELOAD=" + vorladen,
                                          "FAKETIME=" + std::string(Heute),
                                          "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                          "PATH=/usr/local/bin:/usr/bin:/bin",
                                          "DISPLAY=" + anzeige_,
                                          "HOME=" + (wurzel_ / "home").string(),
                                          "XDG_RUNTIME_DIR=" + (wurzel_ / "laufzeit").string(),
                                          asan,
                                          lsan};
        if (!GetParam().fehler.empty())
            umgebung.push_back("RIMBEL_FEHLER=" + GetParam().fehler);
        if (GetParam().doppelt)
            umgebung.push_back("QT_SCALE_FACTOR=2");
        if (!GetParam().imKalenderordner.empty() || GetParam().kalenderordnerKaputt) {
            Kind abgleich =
                Starten({(Installation / "bin/rimbel").string(), "--abgleich", "kalender"}, umgebung,
                        {.aus = wurzel_ / "abgleich.log",
                         .fehler = wurzel_ / "abgleich.log",
                         .verzeichnis = arbeit_});
            const std::optional<int> status = abgleich.warten(Bis(Startfrist));
            ASSERT_TRUE(status && *status == 0) << "rimbel --abgleich kalender:\n"
                                                << Lesen(wurzel_ / "abgleich.log");
        }
        if (GetParam().kalenderordnerKaputt) {
            // Before the window watches the folder, so no watcher reports it.
            fs::remove_all(arbeit_ / "kalender");
            Schreiben(arbeit_ / "kalender", "kein Ordner");
        }
        if (!GetParam().adressbuch.empty()) {
            fs::create_directory(arbeit_ / "kontakte");
            std::ofstream(arbeit_ / "kontakte" / "anna.vcf", std::ios::binary) << GetParam().adressbuch;
            Kind einlesen =
                Starten({(Installation / "bin/rimbel").string(), "--adressbuch", "kontakte"}, umgebung,
                        {.aus = wurzel_ / "adressbuch.log",
                         .fehler = wurzel_ / "adressbuch.log",
                         .verzeichnis = arbeit_});
            const std::optional<int> status = einlesen.warten(Bis(Startfrist));
            ASSERT_TRUE(status && *status == 0) << "rimbel --adressbuch kontakte:\n"
                                                << Lesen(wurzel_ / "adressbuch.log");
            if (GetParam().adressbuchKaputt) {
                fs::remove_all(arbeit_ / "kontakte");
                Schreiben(arbeit_ / "kontakte", "kein Ordner");
            }
        }
        if (busAdresse_.empty()) {
            umgebung.push_back("LANG=C.UTF-8");
        } else {
            // Qt takes the language from LANG itself; the C library's locale
            // need not be installed for that.
            umgebung.push_back("LANG=de_DE.UTF-8");
            umgebung.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAdresse_);
            umgebung.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        }
        programm_ = Starten(
            {(Installation / "bin/rimbel").string()}, umgebung,
            {.aus = wurzel_ / "programm.log", .fehler = wurzel_ / "programm.log", .verzeichnis = arbeit_});
        if (!GetParam().startHinweis.empty()) {
            std::string hinweis;
            ASSERT_NO_FATAL_FAILURE(FensterHolen("^Hinweis$", Startfrist, hinweis));
            for (const Schritt &s :
                 {Vorgelesen("^Hinweis$", GetParam().startHinweis), Tasten("Return"), Weg("^Hinweis$")})
                ASSERT_NO_FATAL_FAILURE(Ausfuehren(s));
        }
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
        case Schritt::Weg: {
            const Zeitpunkt ende = Bis(Frist);
            for (;;) {
                const Ausgabe a = Xdo({"search", "--onlyvisible", "--name", s.text});
                if (a.status != 0 || a.text.empty())
                    break;
                ASSERT_FALSE(Vorbei(ende)) << "Das Fenster \"" << s.text << "\" bleibt" << Meldungen();
                std::this_thread::sleep_for(50ms);
            }
            break;
        }
        case Schritt::Anlegen: {
            const fs::path ziel = arbeit_ / s.name;
            const fs::path neu = ziel.parent_path() / ("." + ziel.filename().string() + ".tmp");
            Schreiben(neu, s.text);
            fs::rename(neu, ziel);
            break;
        }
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
        case Schritt::Vorlesen: {
            const Ausgabe a = X(SystemPython, {VorleseSkript, "rimbel", s.text});
            ASSERT_EQ(a.status, 0) << a.text;
            std::vector<std::string> namen;
            std::istringstream zeilen(a.text);
            for (std::string zeile; std::getline(zeilen, zeile);)
                namen.push_back(zeile.substr(zeile.find('\t') + 1));
            const auto enthalten = [&](const std::string &wort) {
                return std::any_of(namen.begin(), namen.end(), [&](const std::string &name) {
                    const auto stelle = name.find(wort);
                    const auto buchstabe = [&](std::size_t i) {
                        return i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]));
                    };
                    // Whole words: "Open" is no part of "Openoffice".
                    return stelle != std::string::npos && (stelle == 0 || !buchstabe(stelle - 1)) &&
                           !buchstabe(stelle + wort.size());
                });
            };
            for (const char *wort : Englisch)
                EXPECT_FALSE(enthalten(wort)) << "Englisch in \"" << s.text << "\": " << wort << "\n"
                                              << a.text;
            std::istringstream erwartet(s.name);
            for (std::string wort; std::getline(erwartet, wort, '|');)
                EXPECT_TRUE(enthalten(wort)) << "Nicht in \"" << s.text << "\": " << wort << "\n" << a.text;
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

    std::string anzeige_, hauptfenster_, busAdresse_;
    int menuehoehe_ = 0;
    std::thread umschreiber_;
    Kind server_, bus_, programm_;
};

TEST_P(Bedienung, Fall)
{
    const Fall &f = GetParam();
    ASSERT_NO_FATAL_FAILURE(ProgrammStarten(f.daten));
    if (f.doppelt) {
        const Ausgabe g = Xdo({"getwindowgeometry", "--shell", hauptfenster_});
        const auto wert = [&](const std::string &name) {
            const auto stelle = g.text.find(name + "=");
            return stelle == std::string::npos ? -1 : std::stoi(g.text.substr(stelle + name.size() + 1));
        };
        const int x = wert("X"), y = wert("Y"), breite = wert("WIDTH"), hoehe = wert("HEIGHT");
        // The screen is 1024x768; the window at twice its size still fits.
        EXPECT_GT(breite, 700) << g.text;
        EXPECT_TRUE(x >= 0 && y >= 0 && x + breite <= 1024 && y + hoehe <= 768) << g.text;
    }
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
    if (!f.imKalenderordner.empty()) {
        const auto gefunden = [&] {
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(arbeit_ / "kalender", ec))
                if (e.path().extension() == ".ics" &&
                    Lesen(e.path()).find(f.imKalenderordner) != std::string::npos)
                    return true;
            return false;
        };
        const Zeitpunkt ende = Bis(Frist);
        while (!gefunden() && !Vorbei(ende))
            std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(gefunden()) << "Kein Eintrag mit \"" << f.imKalenderordner << "\" im Kalenderordner"
                                << Meldungen();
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
