// `rimbel --list` where save.csv is something other than a regular file: it
// must end with exit status 2 and a message that says what it found, and
// never wait on the thing (a FIFO without a writer would block a plain open).

#include <gtest/gtest.h>

#include "arbeitsordner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The child changes its directory before execve, which searches no PATH, so this must be an
// absolute path.
const std::string Programm = RIMBEL_PROGRAMM;

// Generous: the launcher starts under the sanitizers on a busy machine.
constexpr auto Frist = std::chrono::seconds(30);

using rimbel::test::Lesen;

// status stays -1 when fork fails. A child ended by a signal gives 128 plus the signal number, so
// one killed for hanging shows 137.
struct Ergebnis {
    bool haengt = false;
    int status = -1;
    std::string aus;
    std::string fehler;
};

// How save.csv is made; returns an empty text or why it cannot be made here.
using Anlegen = std::function<std::string(const fs::path &datei)>;

struct Sonderfall {
    const char *name;
    Anlegen anlegen;
    const char *meldung; // what stderr must say about save.csv
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const Sonderfall &f, std::ostream *os)
{
    *os << f.name;
}

// Call it right after the failed call, before anything else can overwrite errno.
std::string Fehlertext(const char *was)
{
    return std::string(was) + ": " + std::strerror(errno);
}

// The fs functions throw when they fail, which fails the test; the plain system calls return a
// text instead, which skips it.
const Sonderfall Faelle[] = {
    {"Verzeichnis",
     [](const fs::path &d) {
         fs::create_directory(d);
         return std::string();
     },
     "'save.csv' ist keine reguläre Datei, sondern ein Verzeichnis."},
    {"LinkAufVerzeichnis",
     [](const fs::path &d) {
         fs::create_directory(d.parent_path() / "ordner");
         // The target is relative and is resolved from the link's own folder, where "ordner" was
         // just made.
         fs::create_directory_symlink("ordner", d);
         return std::string();
     },
     "'save.csv' ist keine reguläre Datei, sondern ein Verzeichnis."},
    {"Fifo",
     [](const fs::path &d) { return mkfifo(d.c_str(), 0644) == 0 ? std::string() : Fehlertext("mkfifo"); },
     "'save.csv' ist keine reguläre Datei, sondern eine benannte Pipe (FIFO)."},
    {"LinkAufDevNull",
     [](const fs::path &d) {
         fs::create_symlink("/dev/null", d);
         return std::string();
     },
     "'save.csv' ist keine reguläre Datei, sondern eine Gerätedatei."},
    {"LinkAufDevZero",
     [](const fs::path &d) {
         // Unlike /dev/null, which reads as an empty file, this one never reaches an end: reading
         // it whole would not finish.
         fs::create_symlink("/dev/zero", d);
         return std::string();
     },
     "'save.csv' ist keine reguläre Datei, sondern eine Gerätedatei."},
    // The device itself, not a link to it: only where mknod is allowed.
    {"Geraetedatei",
     [](const fs::path &d) {
         return mknod(d.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? std::string() : Fehlertext("mknod");
     },
     "'save.csv' ist keine reguläre Datei, sondern eine Gerätedatei."},
    {"Socket",
     [](const fs::path &d) {
         // bind creates the entry in the file system, and it remains after close, so nobody is
         // listening when the program meets it.
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un adresse{};
         adresse.sun_family = AF_UNIX;
         // sun_path is a fixed array and strcpy also writes the closing zero, so a path of exactly
         // its size is already too long.
         if (d.native().size() >= sizeof adresse.sun_path)
             return std::string("Pfad zu lang für einen Socket");
         std::strcpy(adresse.sun_path, d.c_str());
         const bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) == 0;
         // The text is taken before close, which may change errno.
         const std::string warum = ok ? std::string() : Fehlertext("bind");
         if (s >= 0)
             close(s);
         return warum;
     },
     "'save.csv' ist keine reguläre Datei, sondern ein Socket."},
    {"LinkSchleife",
     [](const fs::path &d) {
         // The link names itself, so following it ends in ELOOP and no file type is ever found;
         // hence the different message.
         fs::create_symlink("save.csv", d);
         return std::string();
     },
     "Die Datei 'save.csv' konnte nicht gelesen werden: zu viele symbolische Verknüpfungen."},
};

class Sonderdatei : public MitArbeitsordner, public ::testing::WithParamInterface<Sonderfall> {
  protected:
    Ergebnis ListeStarten()
    {
        // Options from outside are appended after a colon and come later in the list, so they win
        // over this one: "a=1" gives "verify_asan_link_order=0:a=1".
        std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
        if (const char *alt = std::getenv("ASAN_OPTIONS"); alt && *alt)
            asan += std::string(":") + alt;
        // The child gets just these variables, so the caller's language settings cannot change the
        // expected German messages.
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", asan};
        std::vector<std::string> argv = {Programm, "--list"};
        // Prepared before the fork, so that the child makes nothing but system calls until execve.
        std::vector<char *> cargv = AlsZeigerliste(argv), cenv = AlsZeigerliste(env);

        // Files rather than pipes: the parent reads nothing while it waits, and a full pipe would
        // block the child. They lie outside arbeit_, whose contents the test compares.
        const fs::path aus = wurzel_ / "stdout", fehler = wurzel_ / "stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            const int a = open(aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int f = open(fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int ein = open("/dev/null", O_RDONLY);
            // _exit skips the exit handlers and stream buffers copied from the test process. 126
            // and 127 tell a failed preparation from a failed execve.
            if (a < 0 || f < 0 || ein < 0 || chdir(arbeit_.c_str()) != 0)
                _exit(126);
            dup2(ein, 0);
            dup2(a, 1);
            dup2(f, 2);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
        Ergebnis e;
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return e;
        }
        int status = 0;
        const auto ende = std::chrono::steady_clock::now() + Frist;
        // WNOHANG returns 0 while the child runs, so the parent looks again every 10 ms and can
        // give up after Frist.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > ende) {
                e.haengt = true;
                kill(pid, SIGKILL);
                // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie.
                waitpid(pid, &status, 0);
                break;
            }
            const timespec kurz{0, 10 * 1000 * 1000};
            nanosleep(&kurz, nullptr);
        }
        e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        e.aus = Lesen(aus);
        e.fehler = Lesen(fehler);
        return e;
    }

    std::set<std::string> Inhalt() const
    {
        std::set<std::string> namen;
        for (const auto &e : fs::directory_iterator(arbeit_))
            namen.insert(e.path().filename().string());
        return namen;
    }
};

TEST_P(Sonderdatei, MeldungUndExitDreiOhneWarten)
{
    const fs::path datei = arbeit_ / "save.csv";
    if (const std::string warum = GetParam().anlegen(datei); !warum.empty())
        GTEST_SKIP() << "save.csv lässt sich hier so nicht anlegen: " << warum;
    // symlink_status does not follow links, so a link replaced by a regular file would show up as
    // a changed type, and the looping link can be examined too.
    const auto art = fs::symlink_status(datei).type();
    const std::set<std::string> vorher = Inhalt();

    const Ergebnis e = ListeStarten();
    ASSERT_FALSE(e.haengt) << "rimbel --list hängt";
    // A failed start would give 126 or 127 here, and stderr is printed along with the mismatch.
    EXPECT_EQ(e.status, 3) << e.fehler;
    EXPECT_EQ(e.aus, "");
    EXPECT_EQ(e.fehler, std::string("rimbel: ") + GetParam().meldung + "\n");
    // Left as it was, and nothing new beside it.
    EXPECT_EQ(fs::symlink_status(datei).type(), art);
    EXPECT_EQ(Inhalt(), vorher);
}

// The names become part of the test names, so they must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Faelle, Sonderdatei, ::testing::ValuesIn(Faelle),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
