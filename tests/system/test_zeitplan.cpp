/*
 * Checks the systemd service and timer written for a data directory: their text, their place on
 * disk, and switching them on and off. Schluessel takes the command line out of the service and
 * ExecStartLesen turns it back into words, which are compared with what went in. One list of
 * awkward paths, Feindliche, supplies data directories, program paths and input for the unit name.
 * The file tests work below a scratch directory, and the last of them hands the written units to
 * systemd-analyze where that is installed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gemeinsam/ordner.h"
#include "system/zeitplan.h"

// POSIX leaves this declaration to the program. posix_spawn below passes the test's current
// environment on through it.
extern char **environ;

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

// How systemd reads an ExecStart= line: words split at blanks, quotes removed,
// C escapes applied, then "%%" and "$$" as one literal character. Written from
// systemd.service(5) and systemd.unit(5), independently of the writer; it
// fails on what systemd would refuse (an unknown specifier, a variable).
std::vector<std::string> ExecStartLesen(const std::string &zeile)
{
    std::vector<std::string> woerter;
    std::size_t i = 0;
    while (i < zeile.size()) {
        while (i < zeile.size() && zeile[i] == ' ')
            ++i;
        // Only blanks were left, and they make no further word.
        if (i == zeile.size())
            break;
        std::string wort;
        // Decides what ends the word: the closing quote or the next blank. A quote counts as an
        // opening one only at the start of a word.
        const bool gequotet = zeile[i] == '"';
        if (gequotet)
            ++i;
        for (; i < zeile.size() && (gequotet ? zeile[i] != '"' : zeile[i] != ' '); ++i) {
            const char c = zeile[i];
            if (c == '\\') {
                EXPECT_LT(i + 1, zeile.size()) << zeile;
                const char n = zeile[++i];
                if (n == 'x') {
                    // Exactly two hex digits follow, so \x0a gives a newline. i ends on the second
                    // digit and the loop moves past it.
                    wort += static_cast<char>(std::stoi(zeile.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    // systemd knows more escapes than these; the reader takes only what it needs,
                    // so any other one from the writer shows up here.
                    EXPECT_TRUE(n == '\\' || n == '"' || n == '\'') << "escape \\" << n << " in " << zeile;
                    wort += n;
                }
            } else if (c == '%' || c == '$') {
                EXPECT_TRUE(i + 1 < zeile.size() && zeile[i + 1] == c)
                    << "specifier or variable in " << zeile;
                wort += c;
                // Skips the second sign of the pair, which would otherwise be taken for the start
                // of a new one. "100%%" is read as "100%".
                ++i;
            } else {
                // Everything outside printable ASCII must arrive as a \x escape, so that ü, for
                // one, is written as \xc3\xbc.
                EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
                    << "raw byte in " << zeile;
                wort += c;
            }
        }
        if (gequotet) {
            // Without a closing quote the loop runs to the end and i equals the size; otherwise i
            // stands on the quote and moves past it.
            EXPECT_LT(i, zeile.size()) << "unclosed quote in " << zeile;
            ++i;
        }
        // Pushed even when empty, so a pair of quotes counts as a word.
        woerter.push_back(wort);
    }
    return woerter;
}

// Section headers are not looked at: the first line in the whole text that starts with the name
// and '=' wins, and a missing key gives an empty string.
std::string Schluessel(const std::string &text, const std::string &name)
{
    std::istringstream zeilen(text);
    std::string zeile;
    while (std::getline(zeilen, zeile))
        if (zeile.rfind(name + "=", 0) == 0)
            return zeile.substr(name.size() + 1);
    return {};
}

using rimbel::test::Lesen;

// The first path is ordinary. The others aim at percent specifiers, variables, quotes and
// backslashes, control characters, bytes that are not UTF-8, and blanks at either end of a name,
// which a careless split would lose.
const std::vector<std::string> Feindliche = {
    "/home/anna/Termine",   "/tmp/mit Leerzeichen",  "/tmp/100%/%h%n%",
    "/tmp/$HOME/${USER}$",  "/tmp/a\"b'c",           "/tmp/back\\slash\\",
    "/tmp/neue\nzeile",     "/tmp/tab\tund\rcr",     "/tmp/Müller's Termine",
    "/tmp/\xff\xfe kaputt", "/tmp/ ; /bin/rm -rf ~", "/tmp/  führend",
    "/tmp/ende ",
};

} // namespace

// The parameter is the data directory in one test and, with /rimbel added, the program's path in
// the other.
class ZeitplanPfad : public testing::TestWithParam<std::string> {};

// The directory comes back as exactly one word, whatever bytes it holds, and
// the line stays one line.
TEST_P(ZeitplanPfad, ExecStartNenntVerzeichnis)
{
    const std::string pfad = GetParam();
    const std::string dienst = ZeitplanDienst("/usr/bin/rimbel", pfad);
    const std::string zeile = Schluessel(dienst, "ExecStart");
    const std::vector<std::string> erwartet = {"/usr/bin/rimbel", "--benachrichtigen", "--verzeichnis", pfad};
    // Comparing the whole list catches a path torn into several words as well as a word too many.
    EXPECT_EQ(ExecStartLesen(zeile), erwartet) << zeile;
    EXPECT_NE(zeile.back(), '\\') << "a trailing backslash continues the line";
    EXPECT_EQ(Schluessel(dienst, "Type"), "exec") << "nothing in the path starts a key of its own";
    EXPECT_EQ(Schluessel(dienst, "KillMode"), "process");
}

// The program's path is taken as systemd takes it, or refused with a message
// that names it; never written in a form that runs something else.
TEST_P(ZeitplanPfad, ProgrammWieSystemdEsNimmtOderAbgewiesen)
{
    const std::string programm = GetParam() + "/rimbel";
    // Blanks, '%' and '$' are allowed, while quotes, backslashes and anything outside printable
    // ASCII are not. "/tmp/Müller's Termine/rimbel" fails twice, by the ü and by the apostrophe.
    const bool darstellbar =
        programm.find_first_of("\"'\\") == std::string::npos &&
        std::all_of(programm.begin(), programm.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
        });
    if (!darstellbar) {
        // The same refusal has two forms: an empty optional from SystemdProgramm and an exception
        // from ZeitplanDienst.
        EXPECT_FALSE(SystemdProgramm(programm).has_value());
        try {
            ZeitplanDienst(programm, "/home/anna");
            ADD_FAILURE() << "accepted " << programm;
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(programm), std::string::npos) << e.what();
        }
        return;
    }
    // No escapes and no variables in the executable's name; only '%'.
    std::string erwartet;
    for (char c : programm)
        erwartet += c == '%' ? std::string("%%") : std::string(1, c);
    // "/tmp/100%/%h%n%" becomes "/tmp/100%%/%%h%%n%%", while $HOME stays as it is. The quotes are
    // expected even for a path without blanks, and an empty optional would not compare equal.
    EXPECT_EQ(SystemdProgramm(programm), "\"" + erwartet + "\"");
}

INSTANTIATE_TEST_SUITE_P(Pfade, ZeitplanPfad, testing::ValuesIn(Feindliche));

TEST(Zeitplan, TimerTaeglichUndNachDemAnmelden)
{
    const std::string timer = ZeitplanTimer();
    EXPECT_EQ(Schluessel(timer, "OnCalendar"), "*-*-* 08:00:00");
    // Makes systemd catch up on a run that was missed while the machine was off.
    EXPECT_EQ(Schluessel(timer, "Persistent"), "true");
    // Counts from the start of the user's service manager, which usually comes with the log-in.
    // Only its presence is checked, so the delay may change freely.
    EXPECT_FALSE(Schluessel(timer, "OnStartupSec").empty());
    EXPECT_EQ(Schluessel(timer, "WantedBy"), "timers.target");
}

TEST(Zeitplan, NameNurAusDemHash)
{
    for (const std::string &pfad : Feindliche) {
        const std::string name = ZeitplanName(pfad);
        // Without slashes the name can't leave its directory, and without '@' systemd does not
        // take it for an instance of a template.
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << name;
    }
    EXPECT_NE(ZeitplanName("/a"), ZeitplanName("/b"));
}

class ZeitplanDateienTest : public testing::Test {
  protected:
    rimbel::test::Ordner ordner_{"rimbel-zeitplan"};
    // Built after ordner_ and before umgebung_, which both depend on this order.
    fs::path basis_ = ordner_.pfad();
    // No user manager here: the test never reaches the session's own.
    rimbel::test::EigeneNutzerumgebung umgebung_{basis_};
};

TEST_F(ZeitplanDateienTest, EinUndAusJeVerzeichnis)
{
    const std::string a = "/home/anna/Termine", b = "/home/anna/Verein";
    const fs::path units = basis_ / "konfig" / "systemd" / "user";
    EXPECT_FALSE(ZeitplanVorhanden(a));

    const Zeitplandateien dateien = ZeitplanEinschalten("/usr/bin/rimbel", a);
    EXPECT_EQ(fs::path(dateien.timer).parent_path(), units);
    EXPECT_TRUE(ZeitplanVorhanden(a));
    EXPECT_FALSE(ZeitplanVorhanden(b)) << "another directory has its own timer";
    EXPECT_EQ(Lesen(dateien.dienst), ZeitplanDienst("/usr/bin/rimbel", a));
    EXPECT_EQ(Lesen(dateien.timer), ZeitplanTimer());
    // The link in timers.target.wants is what enables the timer; the unit file alone would not be
    // started with the target.
    const fs::path verweis = units / "timers.target.wants" / fs::path(dateien.timer).filename();
    ASSERT_TRUE(fs::is_symlink(verweis));
    // Both sides are resolved, so it makes no difference whether the link is relative or the
    // scratch path itself contains links.
    EXPECT_EQ(fs::canonical(verweis), fs::canonical(dateien.timer));
    EXPECT_FALSE(NutzerdienstNeuLaden(a, true)) << "no user manager, nothing started";

    // Switching on again replaces the files instead of failing.
    EXPECT_EQ(ZeitplanEinschalten("/usr/local/bin/rimbel", a).timer, dateien.timer);
    // The names depend on the directory alone, so the new program path shows only in the content
    // of the service.
    EXPECT_EQ(Lesen(dateien.dienst), ZeitplanDienst("/usr/local/bin/rimbel", a));

    EXPECT_TRUE(ZeitplanAusschalten(a));
    EXPECT_FALSE(ZeitplanVorhanden(a));
    EXPECT_FALSE(fs::exists(dateien.dienst));
    // exists would follow the link and also report false for one left dangling after its timer is
    // gone.
    EXPECT_FALSE(fs::is_symlink(verweis));
    EXPECT_FALSE(ZeitplanAusschalten(a));
    EXPECT_TRUE(fs::is_empty(units / "timers.target.wants")) << "no temporary left behind";
}

// systemd itself reads the files written for hostile names: every one loads
// without a complaint, and the program it names (in a hostile directory too)
// is found.
TEST_F(ZeitplanDateienTest, SystemdAnalyzeVerify)
{
    const char *kandidaten[] = {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"};
    std::string analyze;
    for (const char *k : kandidaten)
        if (::access(k, X_OK) == 0)
            analyze = k;
    if (analyze.empty())
        GTEST_SKIP() << "systemd-analyze fehlt";

    for (const std::string &name : Feindliche) {
        // Only the last part of the name is used, which keeps the directories below basis_: "/tmp/
        // ; /bin/rm -rf ~" gives one called "rm -rf ~".
        const fs::path ordner = basis_ / "programme" / fs::path(name).filename();
        fs::create_directories(ordner);
        fs::create_symlink("/bin/true", ordner / "rimbel");
        // A program path systemd refuses never reaches a file (tested above).
        const std::string programm = SystemdProgramm((ordner / "rimbel").string())
                                         ? (ordner / "rimbel").string()
                                         : (basis_ / "programme" / "rimbel").string();
        // The plain substitute is shared by all rounds and made once, since create_symlink throws
        // when the name is taken.
        if (!fs::exists(basis_ / "programme" / "rimbel"))
            fs::create_symlink("/bin/true", basis_ / "programme" / "rimbel");
        const Zeitplandateien dateien = ZeitplanEinschalten(programm, name);

        std::vector<std::string> argumente = {analyze, "verify", "--user", dateien.timer, dateien.dienst};
        std::vector<char *> argv;
        // These pointers lead into the strings of argumente, which must stay unchanged until the
        // program has been spawned.
        for (auto &x : argumente)
            argv.push_back(x.data());
        argv.push_back(nullptr);
        const fs::path ausgabe = basis_ / "verify.txt";
        posix_spawn_file_actions_t aktionen;
        posix_spawn_file_actions_init(&aktionen);
        posix_spawn_file_actions_addopen(&aktionen, 1, ausgabe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Has to follow the opening of descriptor 1, so that error messages land in the same file.
        posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
        pid_t pid = 0;
        // No shell stands in between, so the paths arrive byte for byte and need no quoting.
        ASSERT_EQ(posix_spawn(&pid, argv[0], &aktionen, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&aktionen);
        int status = 0;
        // The output is complete only once the process has ended, so the wait comes before the
        // reading.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ":\n" << Lesen(ausgabe);
        // A warning need not change the exit status, so nothing may be printed either.
        EXPECT_EQ(Lesen(ausgabe), "") << name;
        // Lets the next name start without the units of this one.
        ASSERT_TRUE(ZeitplanAusschalten(name));
    }
}
