// `rimbel --benachrichtigen` against a real notification server: dunst on a
// private D-Bus session and a virtual X display. What it showed is read back
// with dunstctl; its action opens the real window program.

#include <gtest/gtest.h>

#include "arbeitsordner.h"
#include "system/instanz.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Uhrzeit = std::chrono::steady_clock;

namespace {

const fs::path Programm = RIMBEL_PROGRAMM;
// Generous: the programs start under the sanitizers on a busy machine.
constexpr auto Frist = 60s;

using rimbel::test::Lesen;

std::string ImPfad(const std::string &name)
{
    for (const char *ordner : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (::access((std::string(ordner) + "/" + name).c_str(), X_OK) == 0)
            return std::string(ordner) + "/" + name;
    return {};
}

// "TT.MM.JJJJ" of today plus `tage`, in the local time zone as the program
// reads it.
std::string Datum(int tage, int jahr = 0)
{
    std::time_t jetzt = std::time(nullptr) + static_cast<std::time_t>(tage) * 86400;
    std::tm t{};
    localtime_r(&jetzt, &t);
    char puffer[16];
    std::snprintf(puffer, sizeof puffer, "%02d.%02d.%04d", t.tm_mday, t.tm_mon + 1,
                  jahr ? jahr : t.tm_year + 1900);
    return puffer;
}

// How the notification names today plus `tage`: "Heute, Di. 15.12.",
// "Morgen, …", else "Fr. 18.12.", with the year when it is another year's.
std::string Tagesangabe(int tage)
{
    static const char *const wochentage[] = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    std::time_t jetzt = std::time(nullptr);
    std::tm heute{};
    localtime_r(&jetzt, &heute);
    jetzt += static_cast<std::time_t>(tage) * 86400;
    std::tm t{};
    localtime_r(&jetzt, &t);
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%s %02d.%02d.", wochentage[t.tm_wday], t.tm_mday, t.tm_mon + 1);
    std::string text = puffer;
    if (t.tm_year != heute.tm_year)
        text += std::to_string(t.tm_year + 1900);
    return (tage == 0 ? "Heute, " : tage == 1 ? "Morgen, " : "") + text;
}

int DiesesJahr()
{
    std::time_t jetzt = std::time(nullptr);
    std::tm t{};
    localtime_r(&jetzt, &t);
    return t.tm_year + 1900;
}

// A process this test started, in a process group of its own; stopped by
// its PID at the end.
struct Prozess {
    pid_t pid = -1;
    std::optional<int> status;

    std::optional<int> ende(Uhrzeit::duration frist = Frist)
    {
        const auto bis = Uhrzeit::now() + frist;
        while (pid > 0 && !status) {
            int s = 0;
            const pid_t r = waitpid(pid, &s, WNOHANG);
            if (r == pid)
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else if (r < 0 || Uhrzeit::now() > bis)
                break;
            else
                std::this_thread::sleep_for(20ms);
        }
        return status;
    }
    void stoppen()
    {
        if (pid <= 0 || status)
            return;
        kill(pid, SIGTERM);
        if (!ende(10s)) {
            kill(pid, SIGKILL);
            ende(10s);
        }
    }
};

Prozess Start(std::vector<std::string> argv, std::vector<std::string> env, const fs::path &ausgabe,
              const fs::path &verzeichnis = {}, int fd3 = -1)
{
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 1, ausgabe.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
    if (fd3 >= 0)
        posix_spawn_file_actions_adddup2(&aktionen, fd3, 3);
    if (!verzeichnis.empty())
        posix_spawn_file_actions_addchdir_np(&aktionen, verzeichnis.c_str());
    std::vector<char *> cargv = AlsZeigerliste(argv), cenv = AlsZeigerliste(env);
    Prozess p;
    const int fehler = posix_spawn(&p.pid, cargv[0], &aktionen, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&aktionen);
    if (fehler != 0) {
        ADD_FAILURE() << cargv[0] << " lässt sich nicht starten: " << std::strerror(fehler);
        p.pid = -1;
    }
    return p;
}

// The first line a server writes on the pipe it was given as fd 3: Xvfb's
// display number, dbus-daemon's address.
std::string ErsteZeile(int lesen)
{
    std::string text;
    const auto bis = Uhrzeit::now() + Frist;
    while (text.find('\n') == std::string::npos && Uhrzeit::now() < bis) {
        pollfd p{lesen, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char puffer[256];
        const ssize_t n = read(lesen, puffer, sizeof puffer);
        if (n <= 0)
            break;
        text.append(puffer, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

// A session bus of the test's own: nothing on the machine's buses is reached,
// and no service is started on demand (an installed dunst would be).
constexpr const char *Buskonfiguration =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@ORDNER@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

class Benachrichtigung : public MitArbeitsordner {
  protected:
    void SetUp() override
    {
        for (const char *werkzeug : {"dbus-daemon", "dbus-send", "busctl"}) {
            if (ImPfad(werkzeug).empty())
                GTEST_SKIP() << werkzeug << " fehlt; scripts/abhaengigkeiten.sh installiert es.";
        }
        MitArbeitsordner::SetUp();
        // The window started from the notification leaves its own session and
        // would be nobody's child: as subreaper the test can stop and reap it.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        laufzeit_ = wurzel_ / "laufzeit";
        fs::create_directory(laufzeit_);
        fs::permissions(laufzeit_, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directory(wurzel_ / "home");
        fs::create_directory(wurzel_ / "bus");
    }

    void TearDown() override
    {
        // The window first, then the servers it talks to.
        if (const std::optional<pid_t> fenster = Fensterprozess()) {
            Prozess p;
            p.pid = *fenster;
            p.stoppen();
        }
        for (auto it = prozesse_.rbegin(); it != prozesse_.rend(); ++it)
            it->stoppen();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        MitArbeitsordner::TearDown();
    }

    void BusStarten()
    {
        std::string konfiguration = Buskonfiguration;
        konfiguration.replace(konfiguration.find("@ORDNER@"), 8, (wurzel_ / "bus").string());
        std::ofstream(wurzel_ / "bus.conf") << konfiguration;
        int rohr[2];
        ASSERT_EQ(pipe2(rohr, O_CLOEXEC), 0);
        prozesse_.push_back(Start({ImPfad("dbus-daemon"), "--config-file=" + (wurzel_ / "bus.conf").string(),
                                   "--nofork", "--print-address=3"},
                                  {"PATH=/usr/bin:/bin"}, wurzel_ / "server.log", {}, rohr[1]));
        close(rohr[1]);
        bus_ = ErsteZeile(rohr[0]);
        close(rohr[0]);
        ASSERT_FALSE(bus_.empty()) << "dbus-daemon nennt keine Adresse:\n" << Lesen(wurzel_ / "server.log");
    }

    // Xvfb, then dunst on it and on the private bus, ready once it answers.
    void ServerStarten(const std::string &dunstEinstellungen = {})
    {
        for (const char *werkzeug : {"Xvfb", "dunst", "dunstctl"}) {
            if (ImPfad(werkzeug).empty())
                GTEST_SKIP() << werkzeug << " fehlt; scripts/abhaengigkeiten.sh installiert es.";
        }
        ASSERT_NO_FATAL_FAILURE(BusStarten());
        int rohr[2];
        ASSERT_EQ(pipe2(rohr, O_CLOEXEC), 0);
        prozesse_.push_back(Start({ImPfad("Xvfb"), "-displayfd", "3", "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp", "-noreset"},
                                  {}, wurzel_ / "server.log", {}, rohr[1]));
        close(rohr[1]);
        const std::string nummer = ErsteZeile(rohr[0]);
        close(rohr[0]);
        ASSERT_FALSE(nummer.empty()) << "Xvfb nennt keine Anzeige:\n" << Lesen(wurzel_ / "server.log");
        anzeige_ = ":" + nummer;

        std::ofstream(wurzel_ / "dunstrc") << "[global]\n    history_length = 20\n" << dunstEinstellungen;
        prozesse_.push_back(Start({ImPfad("dunst"), "-conf", (wurzel_ / "dunstrc").string()}, Umgebung(),
                                  wurzel_ / "server.log"));
        const auto bis = Uhrzeit::now() + Frist;
        while (Dunstctl({"is-paused"}).find("false") == std::string::npos) {
            ASSERT_LT(Uhrzeit::now(), bis) << "dunst antwortet nicht:\n" << Lesen(wurzel_ / "server.log");
            std::this_thread::sleep_for(50ms);
        }
    }

    std::vector<std::string> Umgebung() const
    {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8",
                                        "HOME=" + (wurzel_ / "home").string(),
                                        "XDG_RUNTIME_DIR=" + laufzeit_.string(),
                                        "XDG_STATE_HOME=" + (wurzel_ / "zustand").string(),
                                        "XDG_CONFIG_HOME=" + (wurzel_ / "konfig").string(),
                                        "LSAN_OPTIONS=suppressions=" RIMBEL_LSAN_AUSNAHMEN};
        if (!bus_.empty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
        if (!anzeige_.empty())
            env.push_back("DISPLAY=" + anzeige_);
        if (const char *asan = std::getenv("ASAN_OPTIONS"))
            env.push_back(std::string("ASAN_OPTIONS=") + asan);
        return env;
    }

    std::string Dunstctl(std::vector<std::string> argumente)
    {
        argumente.insert(argumente.begin(), ImPfad("dunstctl"));
        const fs::path aus = wurzel_ / "dunstctl.txt";
        fs::remove(aus);
        Prozess p = Start(argumente, Umgebung(), aus);
        if (!p.ende(Frist)) {
            p.stoppen();
            ADD_FAILURE() << "dunstctl " << argumente[1] << " endet nicht";
        }
        return Lesen(aus);
    }

    int Angezeigt()
    {
        const std::string text = Dunstctl({"count", "displayed"});
        return text.empty() ? -1 : std::stoi(text);
    }

    // dunstctl history is JSON; the bodies shown so far, newest first, are
    // enough to judge what was shown.
    std::vector<std::string> Verlauf()
    {
        const std::string json = Dunstctl({"history"});
        std::vector<std::string> koerper;
        for (auto pos = json.find("\"body\""); pos != std::string::npos;
             pos = json.find("\"body\"", pos + 1)) {
            const auto anfang = json.find("\"data\" : \"", pos);
            if (anfang == std::string::npos)
                break;
            std::string text;
            for (auto i = anfang + 10; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\' && i + 1 < json.size()) {
                    ++i;
                    text += json[i] == 'n' ? '\n' : json[i];
                } else {
                    text += json[i];
                }
            }
            koerper.push_back(text);
        }
        return koerper;
    }

    Prozess Benachrichtigen(const fs::path &ordner)
    {
        return Start({Programm.string(), "--benachrichtigen"}, Umgebung(), wurzel_ / "programm.log", ordner);
    }

    void WartenBisAngezeigt(int anzahl)
    {
        const auto bis = Uhrzeit::now() + Frist;
        while (Angezeigt() != anzahl) {
            ASSERT_LT(Uhrzeit::now(), bis) << "nicht " << anzahl << " Benachrichtigung(en) zu sehen:\n"
                                           << Lesen(wurzel_ / "programm.log");
            std::this_thread::sleep_for(50ms);
        }
    }

    // The window of the data folder: its lock file names its process.
    std::optional<pid_t> Fensterprozess()
    {
        if (laufzeit_.empty() || !fs::exists(arbeit_))
            return std::nullopt;
        const rimbel::Instanzort ort =
            rimbel::InstanzortFuer(rimbel::OrdnerSchluessel(arbeit_.string()), laufzeit_.string());
        if (!fs::exists(ort.socket))
            return std::nullopt;
        const std::string sperre = Lesen(ort.sperre);
        if (sperre.empty())
            return std::nullopt;
        const pid_t pid = std::stoi(sperre);
        return pid > 0 && kill(pid, 0) == 0 ? std::optional<pid_t>(pid) : std::nullopt;
    }

    void Schreiben(const std::vector<std::string> &eintraege)
    {
        std::ofstream aus(arbeit_ / "save.csv", std::ios::binary);
        aus << eintraege.size() + 1 << ";Zeilen;7;TageFrist\r\n";
        for (const std::string &e : eintraege)
            aus << e << "\r\n";
    }

    fs::path laufzeit_;
    std::string bus_;
    std::string anzeige_;
    std::vector<Prozess> prozesse_;
};

TEST_F(Benachrichtigung, ZeigtWasFaelligIstUndOeffnetDasFenster)
{
    ASSERT_NO_FATAL_FAILURE(ServerStarten());
    const int alter = DiesesJahr() - 1960;
    std::vector<std::string> eintraege = {
        Datum(2) + ";#;7;Zahnarzt",
        Datum(0, 1960) + ";*;7;Anna Jubilar",
        Datum(20) + ";#;7;Noch lange hin",
        Datum(-3, 1970) + ";*;7;Schon vorbei",
    };
    Schreiben(eintraege);

    Prozess erster = Benachrichtigen(arbeit_);
    ASSERT_NO_FATAL_FAILURE(WartenBisAngezeigt(1));
    Dunstctl({"action", "0"});
    ASSERT_EQ(erster.ende(), 0) << Lesen(wurzel_ / "programm.log");

    std::vector<std::string> verlauf = Verlauf();
    ASSERT_EQ(verlauf.size(), 1u) << Dunstctl({"history"});
    // One sentence per entry, by the day it falls on: no birth date, no
    // padding for the server to wrap, no marks of the list.
    const std::string &gezeigt = verlauf[0];
    EXPECT_EQ(gezeigt, Tagesangabe(0) + ": Anna Jubilar wird " + std::to_string(alter) + "\n" +
                           Tagesangabe(2) + ": Zahnarzt");
    EXPECT_EQ(gezeigt.find("  "), std::string::npos) << gezeigt;

    // "Anzeigen" started the window for this folder, through the launcher.
    const auto bis = Uhrzeit::now() + Frist;
    while (!Fensterprozess()) {
        ASSERT_LT(Uhrzeit::now(), bis) << "kein Fenster:\n" << Lesen(wurzel_ / "programm.log");
        std::this_thread::sleep_for(50ms);
    }

    // The same day again: nothing new, nothing shown.
    Prozess zweiter = Benachrichtigen(arbeit_);
    EXPECT_EQ(zweiter.ende(), 0) << Lesen(wurzel_ / "programm.log");
    EXPECT_EQ(Angezeigt(), 0);
    EXPECT_EQ(Verlauf().size(), 1u);

    // What became due since is shown, alone.
    eintraege.push_back(Datum(0) + ";#;1;Neu dazu");
    Schreiben(eintraege);
    Prozess dritter = Benachrichtigen(arbeit_);
    ASSERT_NO_FATAL_FAILURE(WartenBisAngezeigt(1));
    Dunstctl({"close"});
    EXPECT_EQ(dritter.ende(), 0) << Lesen(wurzel_ / "programm.log");
    verlauf = Verlauf();
    ASSERT_EQ(verlauf.size(), 2u);
    EXPECT_EQ(verlauf[0], Tagesangabe(0) + ": Neu dazu");
}

// "Anzeigen" is an action of its own besides the default one, so a server
// that shows actions as buttons or in a menu offers it: dunst lists them in
// its context menu, here a stand-in for dmenu that picks "Anzeigen".
TEST_F(Benachrichtigung, AnzeigenAlsEigeneAktion)
{
    const fs::path menue = wurzel_ / "menue.sh";
    const fs::path angeboten = wurzel_ / "angeboten.txt";
    std::ofstream(menue) << "#!/bin/sh\ncat > '" << angeboten.string() << "'\ngrep -m1 ',anzeigen]$' '"
                         << angeboten.string() << "'\n";
    fs::permissions(menue, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_NO_FATAL_FAILURE(ServerStarten("    dmenu = " + menue.string() + "\n"));
    Schreiben({Datum(1) + ";#;3;Zahnarzt"});

    Prozess p = Benachrichtigen(arbeit_);
    ASSERT_NO_FATAL_FAILURE(WartenBisAngezeigt(1));
    Dunstctl({"context"});
    ASSERT_EQ(p.ende(), 0) << Lesen(wurzel_ / "programm.log") << Lesen(wurzel_ / "server.log");
    EXPECT_NE(Lesen(angeboten).find("#Anzeigen"), std::string::npos) << Lesen(angeboten);

    const auto bis = Uhrzeit::now() + Frist;
    while (!Fensterprozess()) {
        ASSERT_LT(Uhrzeit::now(), bis) << "kein Fenster:\n" << Lesen(wurzel_ / "programm.log");
        std::this_thread::sleep_for(50ms);
    }
}

TEST_F(Benachrichtigung, NichtsFaelligZeigtNichts)
{
    ASSERT_NO_FATAL_FAILURE(ServerStarten());
    Schreiben({Datum(20) + ";#;7;Noch lange hin", Datum(3) + ";#;0;ohne Vorwarnzeit"});
    Prozess p = Benachrichtigen(arbeit_);
    EXPECT_EQ(p.ende(), 0) << Lesen(wurzel_ / "programm.log");
    EXPECT_EQ(Angezeigt(), 0);
    EXPECT_TRUE(Verlauf().empty());
    EXPECT_EQ(Lesen(wurzel_ / "programm.log"), "");
}

// An appointment for today that came from the phone into the calendar folder
// is shown like one typed in: the folder is taken in first, as for --list.
TEST_F(Benachrichtigung, ZeigtAuchWasAusDemKalenderordnerKam)
{
    ASSERT_NO_FATAL_FAILURE(ServerStarten());
    Schreiben({Datum(20) + ";#;7;Noch lange hin"});
    fs::create_directory(arbeit_ / "kalender");
    Prozess merken =
        Start({Programm.string(), "--abgleich", "kalender"}, Umgebung(), wurzel_ / "programm.log", arbeit_);
    ASSERT_EQ(merken.ende(), 0) << Lesen(wurzel_ / "programm.log");
    const std::string heute = Datum(0);
    const std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\n"
                            "UID:telefon-heute\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:" +
                            heute.substr(6, 4) + heute.substr(3, 2) + heute.substr(0, 2) +
                            "\r\nSUMMARY:Vom Telefon\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::ofstream(arbeit_ / "kalender" / ".telefon-heute.tmp", std::ios::binary) << ics;
    fs::rename(arbeit_ / "kalender" / ".telefon-heute.tmp", arbeit_ / "kalender" / "telefon-heute.ics");

    Prozess p = Benachrichtigen(arbeit_);
    ASSERT_NO_FATAL_FAILURE(WartenBisAngezeigt(1));
    Dunstctl({"close"});
    EXPECT_EQ(p.ende(), 0) << Lesen(wurzel_ / "programm.log");
    const std::vector<std::string> verlauf = Verlauf();
    ASSERT_EQ(verlauf.size(), 1u);
    EXPECT_NE(verlauf[0].find(Tagesangabe(0) + ": Vom Telefon"), std::string::npos) << verlauf[0];
    EXPECT_NE(Lesen(arbeit_ / "save.csv").find("Vom Telefon"), std::string::npos);
}

// No session bus, or a bus without a notification server: a message and 1,
// and the day's record stays untouched, so the next run tries again.
TEST_F(Benachrichtigung, OhneBusOderDienstStatusEins)
{
    Schreiben({Datum(0) + ";#;7;Zahnarzt"});
    bus_ = "unix:path=" + (wurzel_ / "kein-bus").string();
    Prozess ohneBus = Benachrichtigen(arbeit_);
    EXPECT_EQ(ohneBus.ende(), 1);
    EXPECT_NE(Lesen(wurzel_ / "programm.log").find("rimbel: Keine Benachrichtigung möglich"),
              std::string::npos)
        << Lesen(wurzel_ / "programm.log");

    bus_.clear();
    ASSERT_NO_FATAL_FAILURE(BusStarten());
    fs::remove(wurzel_ / "programm.log");
    Prozess ohneDienst = Benachrichtigen(arbeit_);
    EXPECT_EQ(ohneDienst.ende(), 1);
    EXPECT_NE(Lesen(wurzel_ / "programm.log").find("rimbel: Keine Benachrichtigung möglich"),
              std::string::npos)
        << Lesen(wurzel_ / "programm.log");
    EXPECT_FALSE(fs::exists(wurzel_ / "zustand" / "rimbel"));
}

} // namespace
