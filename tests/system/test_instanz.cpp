// Where a window for a data directory can be found: the same directory by
// any path gives the same socket; other directories and other users do not.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gemeinsam/ordner.h"
#include "system/instanz.h"
#include "system/systemfehler.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

// Each test gets a fixture object of its own. wurzel_ also takes the place of /tmp or /run/user
// where a function accepts such a parent as an argument, which keeps those tests out of the real
// ones.
class Instanz : public ::testing::Test {
  protected:
    rimbel::test::Ordner ordner_{"rimbel-instanz"};
    fs::path wurzel_ = ordner_.pfad();
};

TEST_F(Instanz, GleicherOrdnerUeberJedenPfadGleicherSchluessel)
{
    fs::create_directories(wurzel_ / "daten/a");
    fs::create_directory(wurzel_ / "daten/b");
    fs::create_directory_symlink(wurzel_ / "daten/a", wurzel_ / "verknuepft");
    const std::string lauf = "/run/user/1000";

    // Resolves links and dots first and derives the place from the result, so the comparisons
    // below cover both steps together.
    const auto ort = [&](const fs::path &p) { return InstanzortFuer(KanonischerPfad(p.string()), lauf); };
    const Instanzort a = ort(wurzel_ / "daten/a");
    EXPECT_EQ(ort(wurzel_ / "verknuepft").socket, a.socket);
    // The way through b/.. needs a real directory b, which is why it is created above.
    EXPECT_EQ(ort(wurzel_ / "daten/b/../a/.").socket, a.socket);
    EXPECT_EQ(ort(wurzel_ / "verknuepft").sperre, a.sperre);
    EXPECT_NE(ort(wurzel_ / "daten/b").socket, a.socket);
    // A parent directory is a different data directory and must not answer for the one inside it.
    EXPECT_NE(ort(wurzel_ / "daten").socket, a.socket);

    // Both in the runtime directory, distinct, and short enough for a
    // socket address whatever the data directory's path.
    EXPECT_EQ(fs::path(a.socket).parent_path(), lauf);
    EXPECT_EQ(fs::path(a.sperre).parent_path(), lauf);
    EXPECT_NE(a.socket, a.sperre);
    const Instanzort lang =
        InstanzortFuer("/" + std::string(4000, 'x'), std::string(LaengsteLaufzeitverzeichnisse, 'l'));
    // A socket address on Linux has 108 bytes for the path, with its closing zero. sizeof counts
    // the nine characters of the suffix and their zero, ten in all, so a socket path of 97
    // characters passes and one of 98 fails.
    EXPECT_LT(lang.socket.size() + sizeof "/XXXXXX/s", 108u);
}

TEST_F(Instanz, SchluesselIstDieIdentitaetDesOrdners)
{
    fs::create_directories(wurzel_ / "daten/a");
    fs::create_directory(wurzel_ / "daten/b");
    fs::create_directory_symlink(wurzel_ / "daten/a", wurzel_ / "verknuepft");
    // Passes the path on as it is, without KanonischerPfad: OrdnerSchluessel has to see through
    // links and dots by itself.
    const auto schluessel = [&](const fs::path &p) { return OrdnerSchluessel(p.string()); };
    const std::string a = schluessel(wurzel_ / "daten/a");
    EXPECT_EQ(schluessel(wurzel_ / "verknuepft"), a);
    EXPECT_EQ(schluessel(wurzel_ / "daten/b/../a/."), a);
    EXPECT_NE(schluessel(wurzel_ / "daten/b"), a);
    // The key belongs to an existing directory, so a missing one is an error and gets no key made
    // from its name.
    EXPECT_THROW(schluessel(wurzel_ / "fehlt"), Dateifehler);
    // A bind mount shows the same folder under a path no link resolves.
    fs::create_directory(wurzel_ / "gebunden");
    const std::string binden = "mount --bind " + (wurzel_ / "daten/a").string() + " " +
                               (wurzel_ / "gebunden").string() + " 2>/dev/null";
    // Without root, or where mounts are forbidden, this part is left out and the test can still
    // pass. The && keeps the command from running for an ordinary user.
    if (::geteuid() == 0 && std::system(binden.c_str()) == 0) {
        EXPECT_EQ(schluessel(wurzel_ / "gebunden"), a);
        // One folder with two canonical paths: a key built from the path would differ here, so it
        // has to come from the folder.
        EXPECT_NE(KanonischerPfad((wurzel_ / "gebunden").string()),
                  KanonischerPfad((wurzel_ / "daten/a").string()));
        // Has to be undone before the scratch directory is cleared, since a mount point can't be
        // removed and its contents are those of daten/a.
        EXPECT_EQ(std::system(("umount " + (wurzel_ / "gebunden").string()).c_str()), 0);
    }
}

TEST_F(Instanz, KanonischerPfadEinesFehlendenOrdnersIstEinFehler)
{
    try {
        KanonischerPfad((wurzel_ / "fehlt").string());
        FAIL() << "kein Fehler";
    } catch (const Dateifehler &e) {
        // "fehlt" is the last part of the path asked for, so the message must say which directory
        // is missing.
        EXPECT_NE(std::string(e.what()).find("fehlt"), std::string::npos) << e.what();
    }
}

TEST_F(Instanz, JederBenutzerSeinErsatzverzeichnis)
{
    EXPECT_EQ(ErsatzLaufzeitverzeichnis(1000, "/tmp"), "/tmp/rimbel-1000");
    EXPECT_NE(ErsatzLaufzeitverzeichnis(1000, "/tmp"), ErsatzLaufzeitverzeichnis(1001, "/tmp"));
    // 1 is the beginning of 10, so this pair shows that the whole number goes into the name.
    EXPECT_NE(ErsatzLaufzeitverzeichnis(1, "/tmp"), ErsatzLaufzeitverzeichnis(10, "/tmp"));
}

TEST_F(Instanz, RuntimeDirNurWennEsSicherIst)
{
    const uid_t ich = getuid();
    const fs::path xdg = wurzel_ / "xdg";
    fs::create_directory(xdg);
    // create_directory leaves the mode to the umask, so 0700 is set outright.
    fs::permissions(xdg, fs::perms::owner_all, fs::perm_options::replace);
    const std::string tmp = wurzel_.string();
    const std::string ersatz = ErsatzLaufzeitverzeichnis(ich, tmp);

    EXPECT_EQ(Laufzeitverzeichnis(xdg.c_str(), ich, tmp), xdg.string());
    // A usable value must not even create the fallback directory.
    EXPECT_FALSE(fs::exists(ersatz));

    // Each of these falls back to the private directory.
    fs::create_directory_symlink(xdg, wurzel_ / "xdg-link");
    fs::create_directory(wurzel_ / "offen");
    fs::permissions(wurzel_ / "offen", fs::perms::all, fs::perm_options::replace);
    // One character over the limit, because the slash counts too.
    const std::string zuLang = "/" + std::string(LaengsteLaufzeitverzeichnisse, 'x');
    // nullopt turns into the null pointer that getenv gives for an unset variable. The link leads
    // to xdg, which was accepted above, so it can only be refused for being a link.
    const std::vector<std::optional<std::string>> werte = {std::nullopt,
                                                           "",
                                                           "relativ/pfad",
                                                           zuLang,
                                                           (wurzel_ / "xdg-link").string(),
                                                           (wurzel_ / "offen").string(),
                                                           (wurzel_ / "fehlt").string()};
    for (const auto &wert : werte) {
        SCOPED_TRACE(wert.value_or("(nicht gesetzt)"));
        // The first round has to create the fallback directory and the later ones find it there,
        // so both ways are covered.
        EXPECT_EQ(Laufzeitverzeichnis(wert ? wert->c_str() : nullptr, ich, tmp), ersatz);
        struct stat st {};
        // lstat does not follow links, so a link in this place could not pass for the directory
        // behind it.
        ASSERT_EQ(lstat(ersatz.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ich);
    }
    // For another user neither directory is theirs.
    EXPECT_THROW(Laufzeitverzeichnis(xdg.c_str(), ich + 1, tmp), Dateifehler);
}

// Someone else got to the private directory's name first: no fallback to it.
TEST_F(Instanz, UnsicheresErsatzverzeichnisWirdAbgelehnt)
{
    const uid_t ich = getuid();
    const std::string tmp = wurzel_.string();
    const fs::path ersatz = ErsatzLaufzeitverzeichnis(ich, tmp);
    const fs::path fremd = wurzel_ / "fremd";
    fs::create_directory(fremd);
    // By its type, mode and owner this directory would be acceptable, so in the link case the link
    // itself is the reason for the refusal.
    fs::permissions(fremd, fs::perms::owner_all, fs::perm_options::replace);

    // anlegen puts something unsuitable where the fallback directory belongs, and grund is what
    // the message must then say. Function pointers accept only lambdas without captures, so both
    // paths come in as arguments.
    struct Fall {
        const char *name;
        void (*anlegen)(const fs::path &ersatz, const fs::path &fremd);
        const char *grund;
    };
    const Fall faelle[] = {
        {"Link", [](const fs::path &e, const fs::path &f) { fs::create_directory_symlink(f, e); },
         "symbolische Verknüpfung"},
        {"Offen",
         [](const fs::path &e, const fs::path &) {
             fs::create_directory(e);
             // Mode 1777, as /tmp has it. The sticky bit limits who may delete entries but does
             // not make the directory private.
             fs::permissions(e, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
         },
         "anderen Benutzern zugänglich"},
        {"Datei", [](const fs::path &e, const fs::path &) { std::fclose(std::fopen(e.c_str(), "w")); },
         "kein Verzeichnis"},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        f.anlegen(ersatz, fremd);
        try {
            // The null pointer leaves the fallback as the only choice.
            Laufzeitverzeichnis(nullptr, ich, tmp);
            ADD_FAILURE() << "angenommen";
        } catch (const Dateifehler &e) {
            EXPECT_NE(std::string(e.what()).find(ersatz.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(f.grund), std::string::npos) << e.what();
        }
        std::error_code ec;
        // Clears the name for the next case. A link is removed itself and not its target, and ec
        // keeps an error from being thrown out of the test.
        fs::remove(ersatz, ec);
    }

    // Owned by another user (needs the right to give files away).
    fs::create_directory(ersatz);
    fs::permissions(ersatz, fs::perms::owner_all, fs::perm_options::replace);
    // Comes last because a skip ends the test, and by then the other cases have run. The group id
    // -1 leaves the group as it is.
    if (chown(ersatz.c_str(), ich + 1, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "chown ist hier nicht erlaubt";
    // Type and mode are right this time, so only the owner can cause the refusal.
    EXPECT_THROW(Laufzeitverzeichnis(nullptr, ich, tmp), Dateifehler);
}

// The directory locks go to the user's own runtime directory under /run/user,
// whatever XDG_RUNTIME_DIR says, and to the private directory when that is
// missing or not the user's alone.
TEST_F(Instanz, SperrverzeichnisIstDasEigeneLaufzeitverzeichnis)
{
    const uid_t ich = getuid();
    const fs::path run = wurzel_ / "run";
    // Named by the bare user id, the way systemd lays out /run/user.
    const fs::path eigenes = run / std::to_string(ich);
    const std::string tmp = wurzel_.string();
    const std::string ersatz = ErsatzLaufzeitverzeichnis(ich, tmp);
    fs::create_directories(eigenes);
    fs::permissions(eigenes, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(Sperrverzeichnis(ich, run.string(), tmp), eigenes.string());
    EXPECT_FALSE(fs::exists(ersatz));

    const fs::path echt = wurzel_ / "echt";
    fs::create_directory(echt);
    fs::permissions(echt, fs::perms::owner_all, fs::perm_options::replace);
    struct Fall {
        const char *name;
        void (*anlegen)(const fs::path &eigenes, const fs::path &echt);
    };
    const Fall faelle[] = {
        {"fehlt", [](const fs::path &, const fs::path &) {}},
        {"offen",
         [](const fs::path &e, const fs::path &) {
             fs::create_directory(e);
             fs::permissions(e, fs::perms::all, fs::perm_options::replace);
         }},
        {"Link", [](const fs::path &e, const fs::path &z) { fs::create_directory_symlink(z, e); }},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        // Takes away the accepted directory first and later what the previous case made. For a
        // link it deletes only the link, so echt stays for use as a target.
        fs::remove_all(eigenes);
        f.anlegen(eigenes, echt);
        // An unsuitable directory leads on to the fallback instead of raising an error.
        EXPECT_EQ(Sperrverzeichnis(ich, run.string(), tmp), ersatz);
    }
}

// One lock per directory through any path to it; the lock file is the
// user's alone and goes when the lock ends.
TEST_F(Instanz, OrdnersperreGiltFuerDenOrdnerUeberJedenPfad)
{
    fs::create_directories(wurzel_ / "daten/a");
    fs::create_directory(wurzel_ / "daten/b");
    fs::create_directory_symlink(wurzel_ / "daten/a", wurzel_ / "verknuepft");
    const fs::path sperren = wurzel_ / "sperren";
    fs::create_directory(sperren);
    fs::permissions(sperren, fs::perms::owner_all, fs::perm_options::replace);
    // Works out the key anew from the path it is given. An empty result means that the directory
    // is already locked.
    const auto sperren_ = [&](const fs::path &ordner) {
        return OrdnerSperren(OrdnerSchluessel(ordner.string()), sperren.string());
    };

    std::optional<Ordnersperre> a = sperren_(wurzel_ / "daten/a");
    ASSERT_TRUE(a && a->haelt());
    // The name holds the directory's key, so all paths to one directory meet at the same lock
    // file.
    const fs::path datei = sperren / ("rimbel-ordner-" + OrdnerSchluessel((wurzel_ / "daten/a").string()));
    struct stat st {};
    ASSERT_EQ(lstat(datei.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());

    // The second request comes from the same process and is still refused. A POSIX record lock
    // alone would not do that, since it never conflicts within one process.
    EXPECT_FALSE(sperren_(wurzel_ / "verknuepft"));
    std::optional<Ordnersperre> b = sperren_(wurzel_ / "daten/b");
    EXPECT_TRUE(b && b->haelt());

    a.reset();
    EXPECT_FALSE(fs::exists(datei));
    a = sperren_(wurzel_ / "verknuepft");
    EXPECT_TRUE(a && a->haelt());
    // A lock that moved on still removes only its own file.
    Ordnersperre c = std::move(*a);
    // The move leaves the optional filled with an emptied lock, which is destroyed here. If it
    // still knew its file, it would delete the one that c now holds.
    a.reset();
    EXPECT_TRUE(fs::exists(datei));
    // The file being there is not enough: c must also still hold the lock.
    EXPECT_FALSE(sperren_(wurzel_ / "daten/a"));
}

} // namespace
