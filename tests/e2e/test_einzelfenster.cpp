// One window per data directory, with the built window program in separate
// processes: a second start hands over and ends, another directory gets its
// own window, a killed window does not block the next, and of two starts at
// the same moment exactly one stays.

#include <gtest/gtest.h>

#include "arbeitsordner.h"
#include "system/instanz.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Uhrzeit = std::chrono::steady_clock;

namespace {

const std::string Fensterprogramm = RIMBEL_FENSTER;

// Generous: the window program starts under the sanitizers on a busy machine.
constexpr auto Frist = std::chrono::seconds(30);

// Due on any day until 2999, so a window started with -auto shows.
constexpr const char *ImmerFaellig = "2;Zeilen;7;TageFrist\r\n31.12.2999;#;999999999;immer fällig\r\n";

using rimbel::test::Lesen;

void Warten()
{
    const timespec kurz{0, 20 * 1000 * 1000};
    nanosleep(&kurz, nullptr);
}

// One run of the window program; killed and reaped at the end of the test
// if it still runs.
class Fenster {
  public:
    Fenster(pid_t pid, fs::path fehler) : pid_(pid), fehler_(std::move(fehler)) {}
    Fenster(const Fenster &) = delete;
    Fenster &operator=(const Fenster &) = delete;
    ~Fenster() { toeten(); }

    bool laeuft()
    {
        if (status_)
            return false;
        int s = 0;
        if (waitpid(pid_, &s, WNOHANG) != pid_)
            return true;
        status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return false;
    }
    // The exit status, or nothing when it still runs after `frist`.
    std::optional<int> ende(Uhrzeit::duration frist = Frist)
    {
        const auto bis = Uhrzeit::now() + frist;
        while (laeuft() && Uhrzeit::now() < bis)
            Warten();
        return status_;
    }
    void toeten()
    {
        if (laeuft()) {
            kill(pid_, SIGKILL);
            int s = 0;
            waitpid(pid_, &s, 0);
            status_ = 128 + SIGKILL;
        }
    }
    std::string fehlerausgabe() const { return Lesen(fehler_); }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_;
    fs::path fehler_;
    std::optional<int> status_;
};

class EinFensterProOrdner : public MitArbeitsordner {
  protected:
    void SetUp() override
    {
        MitArbeitsordner::SetUp();
        lauf_ = wurzel_ / "lauf";
        fs::create_directory(lauf_);
        fs::permissions(lauf_, fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(arbeit_ / "save.csv", std::ios::binary) << ImmerFaellig;
    }

    // A killed window leaves its directory's lock file in the user's lock
    // directory, which outlives the test.
    void TearDown() override
    {
        for (const std::string &schluessel : gesperrt_)
            ::unlink((rimbel::Sperrverzeichnis(getuid()) + "/rimbel-ordner-" + schluessel).c_str());
    }

    std::unique_ptr<Fenster> Starten(const fs::path &ordner, std::vector<std::string> argumente = {})
    {
        gesperrt_.insert(rimbel::OrdnerSchluessel(ordner.string()));
        std::vector<std::string> argv = {Fensterprogramm};
        argv.insert(argv.end(), argumente.begin(), argumente.end());
        std::string asan = "ASAN_OPTIONS=detect_leaks=0";
        if (const char *alt = std::getenv("ASAN_OPTIONS"); alt && *alt)
            asan += std::string(":") + alt;
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                        "LANG=C.UTF-8",
                                        "QT_QPA_PLATFORM=offscreen",
                                        "HOME=" + wurzel_.string(),
                                        "XDG_CONFIG_HOME=" + (wurzel_ / "konfig").string(),
                                        "XDG_RUNTIME_DIR=" + lauf_.string(),
                                        asan};
        std::vector<char *> cargv = AlsZeigerliste(argv), cenv = AlsZeigerliste(env);
        const fs::path fehler = wurzel_ / ("stderr-" + std::to_string(++starts_));

        const pid_t pid = fork();
        if (pid == 0) {
            const int leer = open("/dev/null", O_RDWR);
            const int f = open(fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (leer < 0 || f < 0 || chdir(ordner.c_str()) != 0)
                _exit(126);
            dup2(leer, 0);
            dup2(leer, 1);
            dup2(f, 2);
            execve(cargv[0], cargv.data(), cenv.data());
            _exit(127);
        }
        EXPECT_GT(pid, 0) << std::strerror(errno);
        return std::make_unique<Fenster>(pid, fehler);
    }

    rimbel::Instanzort Ort(const fs::path &ordner) const
    {
        return rimbel::InstanzortFuer(rimbel::OrdnerSchluessel(ordner.string()), lauf_.string());
    }

    // Someone listens on the directory's socket (a socket left by a killed
    // window refuses).
    bool Bedient(const fs::path &ordner) const
    {
        const std::string pfad = Ort(ordner).socket;
        const int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        std::strncpy(adresse.sun_path, pfad.c_str(), sizeof adresse.sun_path - 1);
        const bool ok = connect(s, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse) == 0;
        close(s);
        return ok;
    }

    // Waits until the window owns its directory; false when it ended first
    // or takes too long.
    bool Bereit(Fenster &f, const fs::path &ordner) const
    {
        const auto bis = Uhrzeit::now() + Frist;
        while (f.laeuft() && Uhrzeit::now() < bis) {
            if (Bedient(ordner))
                return true;
            Warten();
        }
        return false;
    }

    fs::path lauf_;
    int starts_ = 0;
    std::set<std::string> gesperrt_;
};

struct ZweiterStart {
    const char *name;
    std::vector<std::string> argumente;
    bool ueberLink; // started in a symlink to the directory
};

void PrintTo(const ZweiterStart &z, std::ostream *os)
{
    *os << z.name;
}

class ZweiterStartImSelbenOrdner : public EinFensterProOrdner,
                                   public ::testing::WithParamInterface<ZweiterStart> {};

TEST_P(ZweiterStartImSelbenOrdner, UebergibtUndEndetMitNull)
{
    auto erster = Starten(arbeit_);
    ASSERT_TRUE(Bereit(*erster, arbeit_)) << erster->fehlerausgabe();

    fs::path ordner = arbeit_;
    if (GetParam().ueberLink) {
        ordner = wurzel_ / "verknuepft";
        fs::create_directory_symlink(arbeit_, ordner);
    }
    auto zweiter = Starten(ordner, GetParam().argumente);
    EXPECT_EQ(zweiter->ende(), std::optional<int>(0)) << zweiter->fehlerausgabe();
    EXPECT_EQ(zweiter->fehlerausgabe().find("rimbel:"), std::string::npos) << zweiter->fehlerausgabe();
    EXPECT_EQ(zweiter->fehlerausgabe().find("Sanitizer"), std::string::npos) << zweiter->fehlerausgabe();
    EXPECT_TRUE(erster->laeuft()) << erster->fehlerausgabe();
    EXPECT_TRUE(Bedient(arbeit_));
}

INSTANTIATE_TEST_SUITE_P(Faelle, ZweiterStartImSelbenOrdner,
                         ::testing::Values(ZweiterStart{"OhneArgumente", {}, false},
                                           ZweiterStart{"Auto", {"-auto"}, false},
                                           ZweiterStart{"UeberLink", {}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EinFensterProOrdner, AndererOrdnerBekommtEigenesFenster)
{
    const fs::path anderer = wurzel_ / "anderer";
    fs::create_directory(anderer);
    fs::copy_file(arbeit_ / "save.csv", anderer / "save.csv");

    auto erster = Starten(arbeit_);
    ASSERT_TRUE(Bereit(*erster, arbeit_)) << erster->fehlerausgabe();
    auto zweiter = Starten(anderer);
    EXPECT_TRUE(Bereit(*zweiter, anderer)) << zweiter->fehlerausgabe();
    EXPECT_TRUE(zweiter->laeuft()) << zweiter->fehlerausgabe();
    EXPECT_TRUE(erster->laeuft()) << erster->fehlerausgabe();
}

TEST_F(EinFensterProOrdner, GetoetetesFensterBlockiertNicht)
{
    auto erster = Starten(arbeit_);
    ASSERT_TRUE(Bereit(*erster, arbeit_)) << erster->fehlerausgabe();
    erster->toeten();
    // It could not clean up: lock and socket are left behind.
    ASSERT_TRUE(fs::exists(Ort(arbeit_).sperre));
    ASSERT_TRUE(fs::exists(fs::symlink_status(Ort(arbeit_).socket)));
    ASSERT_FALSE(Bedient(arbeit_));

    auto zweiter = Starten(arbeit_);
    ASSERT_TRUE(Bereit(*zweiter, arbeit_)) << zweiter->fehlerausgabe();
    // ... and it is the owner now: the next start hands over to it.
    auto dritter = Starten(arbeit_, {"-auto"});
    EXPECT_EQ(dritter->ende(), std::optional<int>(0)) << dritter->fehlerausgabe();
    EXPECT_TRUE(zweiter->laeuft()) << zweiter->fehlerausgabe();
}

// Log-out ends the window with SIGTERM: it ends as if closed, cleans up and
// writes nothing.
TEST_F(EinFensterProOrdner, SigtermBeendetSauber)
{
    const std::string vorher = Lesen(arbeit_ / "save.csv");
    auto erster = Starten(arbeit_);
    ASSERT_TRUE(Bereit(*erster, arbeit_)) << erster->fehlerausgabe();
    ASSERT_EQ(kill(erster->pid(), SIGTERM), 0);
    EXPECT_EQ(erster->ende(), std::optional<int>(0)) << erster->fehlerausgabe();
    EXPECT_FALSE(fs::exists(Ort(arbeit_).sperre));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Ort(arbeit_).socket)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(rimbel::Sperrverzeichnis(getuid()) + "/rimbel-ordner-" +
                                               rimbel::OrdnerSchluessel(arbeit_.string()))));
    EXPECT_EQ(Lesen(arbeit_ / "save.csv"), vorher);
}

// The CPU time (user and system) the process has used so far, from
// /proc/<pid>/stat.
double Rechenzeit(pid_t pid)
{
    std::ifstream datei("/proc/" + std::to_string(pid) + "/stat");
    std::string zeile;
    std::getline(datei, zeile);
    // The command name in parentheses may hold spaces; the fields after it
    // begin with the state (field 3), so utime and stime (14 and 15) are the
    // 12th and 13th.
    const auto ende = zeile.rfind(')');
    if (ende == std::string::npos)
        return -1;
    std::istringstream rest(zeile.substr(ende + 1));
    std::vector<std::string> felder;
    for (std::string feld; rest >> feld;)
        felder.push_back(feld);
    if (felder.size() < 13)
        return -1;
    return (std::stod(felder[11]) + std::stod(felder[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits until the process spends a whole second without using the CPU worth
// mentioning (the start-up under the sanitizers takes its time first). False
// when it never does: something spins.
bool WirdRuhig(pid_t pid, double &zuletzt)
{
    const auto bis = Uhrzeit::now() + Frist;
    while (Uhrzeit::now() < bis) {
        const double vorher = Rechenzeit(pid);
        const timespec sekunde{1, 0};
        nanosleep(&sekunde, nullptr);
        zuletzt = Rechenzeit(pid) - vorher;
        if (vorher >= 0 && zuletzt >= 0 && zuletzt < 0.05)
            return true;
    }
    return false;
}

// Log-out (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT) end a
// window at once, also while the start-up waits for an answer in a message
// box (save.csv holds a date that does not exist); nothing is written that
// was not confirmed. Waiting, the window uses no CPU.
struct Ende {
    const char *name;
    int signal;
    bool meldungOffen;
};

void PrintTo(const Ende &e, std::ostream *os)
{
    *os << e.name;
}

class SignalBeendet : public EinFensterProOrdner, public ::testing::WithParamInterface<Ende> {};

TEST_P(SignalBeendet, SofortUndOhneZuSchreiben)
{
    if (GetParam().meldungOffen)
        std::ofstream(arbeit_ / "save.csv", std::ios::binary | std::ios::trunc)
            << "2;Zeilen;7;TageFrist\r\n31.02.2027;#;7;Kaputt\r\n";
    const std::string vorher = Lesen(arbeit_ / "save.csv");
    auto fenster = Starten(arbeit_);
    ASSERT_TRUE(Bereit(*fenster, arbeit_)) << fenster->fehlerausgabe();
    double zuletzt = 0;
    EXPECT_TRUE(WirdRuhig(fenster->pid(), zuletzt))
        << "Das wartende Fenster rechnet weiter: zuletzt " << zuletzt << " s CPU in einer Sekunde";
    ASSERT_EQ(kill(fenster->pid(), GetParam().signal), 0);
    EXPECT_EQ(fenster->ende(), std::optional<int>(0)) << fenster->fehlerausgabe();
    EXPECT_FALSE(fs::exists(Ort(arbeit_).sperre));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Ort(arbeit_).socket)));
    EXPECT_EQ(Lesen(arbeit_ / "save.csv"), vorher);
    EXPECT_FALSE(fs::exists(arbeit_ / "save.csv.bak"));
    EXPECT_EQ(fenster->fehlerausgabe().find("Sanitizer"), std::string::npos) << fenster->fehlerausgabe();
}

INSTANTIATE_TEST_SUITE_P(Signale, SignalBeendet,
                         ::testing::Values(Ende{"SigtermUnterMeldung", SIGTERM, true},
                                           Ende{"SighupUnterMeldung", SIGHUP, true},
                                           Ende{"SigintUnterMeldung", SIGINT, true},
                                           Ende{"SigtermImLeerlauf", SIGTERM, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EinFensterProOrdner, VonZweiGleichzeitigenStartsBleibtEiner)
{
    for (int runde = 0; runde < 3; ++runde) {
        SCOPED_TRACE(runde);
        auto a = Starten(arbeit_);
        auto b = Starten(arbeit_);
        // One ends (status 0) having handed over; the other stays.
        const auto bis = Uhrzeit::now() + Frist;
        while (a->laeuft() && b->laeuft() && Uhrzeit::now() < bis)
            Warten();
        Fenster &geendet = a->laeuft() ? *b : *a;
        Fenster &bleibt = a->laeuft() ? *a : *b;
        EXPECT_EQ(geendet.ende(std::chrono::seconds(0)), std::optional<int>(0)) << geendet.fehlerausgabe();
        EXPECT_TRUE(Bereit(bleibt, arbeit_)) << bleibt.fehlerausgabe();
        EXPECT_TRUE(bleibt.laeuft());
        bleibt.toeten();
    }
}

// Another user who may read the directory holds a lock on it, as
// `flock -x DIRECTORY sleep 600` does: the user's window opens all the same,
// and a later start hands over to it.
TEST_F(EinFensterProOrdner, FremderBenutzerHaeltDasFensterNichtZu)
{
    const std::string setpriv = RIMBEL_SETPRIV, flock = RIMBEL_FLOCK;
    if (geteuid() != 0)
        GTEST_SKIP() << "braucht root (ein zweiter Benutzer mit setpriv)";
    if (setpriv.empty() || flock.empty())
        GTEST_SKIP() << "setpriv oder flock fehlte beim Konfigurieren (apt-get install util-linux)";
    for (const fs::path &p : {wurzel_, arbeit_})
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    const pid_t fremd = fork();
    if (fremd == 0) {
        setpgid(0, 0);
        execl(setpriv.c_str(), setpriv.c_str(), "--reuid=4343", "--regid=4343", "--clear-groups",
              flock.c_str(), "-x", arbeit_.c_str(), "sleep", "600", nullptr);
        _exit(127);
    }
    ASSERT_GT(fremd, 0);
    struct Beenden {
        pid_t pid;
        ~Beenden()
        {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } beenden{fremd};
    // Held once a try of our own fails (flock's status 99 then).
    const std::string versuch = flock + " -n -E 99 " + arbeit_.string() + " true";
    const auto bis = Uhrzeit::now() + Frist;
    int status = 0;
    while ((status = std::system(versuch.c_str())) == 0 && Uhrzeit::now() < bis)
        Warten();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 99) << status;

    auto erster = Starten(arbeit_, {"-auto"});
    ASSERT_TRUE(Bereit(*erster, arbeit_)) << erster->fehlerausgabe();
    auto zweiter = Starten(arbeit_, {"-auto"});
    EXPECT_EQ(zweiter->ende(), std::optional<int>(0)) << zweiter->fehlerausgabe();
    EXPECT_TRUE(erster->laeuft()) << erster->fehlerausgabe();
}

} // namespace
