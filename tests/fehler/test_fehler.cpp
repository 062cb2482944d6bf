// Every call of a replace that can fail, failing in a real process through a
// preloaded library, and other programs writing at the moment of the rename:
// a failure is reported exactly when save.csv was not replaced, nothing is
// lost, and pressing "ok" again stores the entry once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gemeinsam/ordner.h"

namespace fs = std::filesystem;

namespace {

const std::string Kopf = "2;Zeilen;7;TageFrist\r\n";
const std::string Alt = "01.04.2024;T;3;Alter Termin\r\n";
const std::string Fremd = "02.04.2024;T;1;Von außen\r\n";

int Vorkommen(const std::string &text, const std::string &teil)
{
    int n = 0;
    for (size_t pos = text.find(teil); pos != std::string::npos; pos = text.find(teil, pos + 1))
        ++n;
    return n;
}

class Fehler : public testing::Test {
  protected:
    void SetUp() override
    {
        std::ofstream(dir_ / "save.csv", std::ios::binary) << Kopf << Alt;
        std::ofstream(dir_ / "import.vcf", std::ios::binary)
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ida Import\r\nBDAY:1980-05-06\r\nEND:VCARD\r\n";
    }
    std::string lies() const
    {
        std::ifstream ein(dir_ / "save.csv", std::ios::binary);
        return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
    }
    // The tool's report.
    std::string ausfuehren(const std::string &befehl, const std::string &fehler)
    {
        return Werkzeug(RIMBEL_BUCH_WERKZEUG, befehl, fehler);
    }
    // Runs `werkzeug argument` in the test's folder with the fault library
    // failing `fehler`, the other program's line set and, when named, the
    // library's log of renames and deletions; returns what it printed. A
    // tool that does not end with 0 fails the test.
    std::string Werkzeug(const char *werkzeug, const std::string &argument, const std::string &fehler,
                         const std::string &protokoll = {})
    {
        int rohr[2];
        EXPECT_EQ(::pipe(rohr), 0);
        const pid_t kind = ::fork();
        if (kind == 0) {
            ::dup2(rohr[1], 1);
            ::close(rohr[0]);
            if (::chdir(dir_.c_str()) != 0)
                ::_exit(126);
            ::setenv("LD_PRELOAD", RIMBEL_FEHLERBIBLIOTHEK, 1);
            ::setenv("RIMBEL_FEHLER", fehler.c_str(), 1);
            ::setenv("RIMBEL_FEHLER_ZEILE", Fremd.c_str(), 1);
            if (!protokoll.empty())
                ::setenv("RIMBEL_FEHLER_PROTOKOLL", protokoll.c_str(), 1);
            const char *asan = std::getenv("ASAN_OPTIONS");
            const std::string optionen = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
            ::setenv("ASAN_OPTIONS", optionen.c_str(), 1);
            ::execl(werkzeug, werkzeug, argument.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(rohr[1]);
        std::string ausgabe;
        char puffer[4096];
        for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;)
            ausgabe.append(puffer, static_cast<size_t>(n));
        ::close(rohr[0]);
        int status = 0;
        ::waitpid(kind, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ausgabe;
        return ausgabe;
    }

    rimbel::test::Ordner ordner_{"rimbel-fehler"};
    fs::path dir_ = ordner_.pfad();
};

struct Fall {
    const char *fehler;
    bool gemeldet; // the first attempt is reported as failed
    bool warnung;  // ... or as done with a warning
    bool fremd;    // another program's line arrives during the save
    bool tausch = false; // needs a file system that exchanges two names
};

// Whether the file system of `dir` can exchange two names (renameat2).
bool KannTauschen(const fs::path &dir)
{
    const fs::path a = dir / "tausch-a", b = dir / "tausch-b";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    const bool kann = ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
    fs::remove(a);
    fs::remove(b);
    return kann;
}

const Fall Faelle[] = {
    {"open", true, false, false},
    {"write", true, false, false},
    {"kurz", true, false, false},
    {"fsync_datei", true, false, false},
    {"close", true, false, false},
    {"rename", true, false, false},
    {"fsync_ordner", false, true, false},
    {"anhaengen_vor", false, false, true},
    {"anhaengen_nach", false, false, true},
    {"ersetzen_vor", false, false, true, true},
    // The second time it comes on top of the book's own save: reported, not
    // merged by applying the command twice.
    {"zweimal", false, true, true, true},
    {"zweimal_frueh", false, true, true},
    {"", false, false, false},
};

struct Befehl {
    const char *name;
    const char *merkmal; // in every row the command adds
    int zeilen;
};

const Befehl Befehle[] = {{"eintrag", "Eintrag A", 1}, {"serie", "Serie S", 3}, {"import", "Ida Import", 1}};

TEST_F(Fehler, EinFehlschlagIstGemeldetGenauWennDieDateiBliebUndNichtsDoppelt)
{
    const bool tauschen = KannTauschen(dir_);
    for (const Befehl &b : Befehle) {
        for (const Fall &f : Faelle) {
            if (f.tausch && !tauschen)
                continue;
            SCOPED_TRACE(std::string(b.name) + " / " + (*f.fehler ? f.fehler : "ohne Fehler"));
            std::ofstream(dir_ / "save.csv", std::ios::binary | std::ios::trunc) << Kopf << Alt;
            const std::string bericht = ausfuehren(b.name, f.fehler);
            EXPECT_EQ(bericht.find("fehler:") == 0, f.gemeldet) << bericht;
            EXPECT_EQ(bericht.find("ersetzt=0") != std::string::npos, f.gemeldet) << bericht;
            EXPECT_EQ(bericht.find("warnung:") != std::string::npos, f.warnung) << bericht;
            EXPECT_EQ(bericht.find("wiederholt fehler") != std::string::npos, false) << bericht;
            const std::string inhalt = lies();
            EXPECT_EQ(Vorkommen(inhalt, b.merkmal), b.zeilen) << inhalt;
            EXPECT_EQ(Vorkommen(inhalt, "Alter Termin"), 1) << inhalt;
            EXPECT_EQ(Vorkommen(inhalt, "Von au"), f.fremd ? 1 : 0) << inhalt;
            // No temporary file is left behind.
            for (const auto &e : fs::directory_iterator(dir_))
                EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
        }
    }
}

// A folder shared by a group: a member saves the file of another member.
// The group, the mode and a named entry of the access control list stay, so
// the owner (also a member) can still read it; the saving user becomes the
// owner, as a replace cannot keep it, and the previous owner keeps their
// rights in the list.
TEST_F(Fehler, GeteilterOrdnerBehaeltGruppeModusUndZugriffsliste)
{
    const std::string setpriv = RIMBEL_SETPRIV, setfacl = RIMBEL_SETFACL, getfacl = RIMBEL_GETFACL;
    if (::geteuid() != 0)
        GTEST_SKIP() << "braucht root (zwei Benutzer mit setpriv)";
    if (setpriv.empty() || setfacl.empty() || getfacl.empty())
        GTEST_SKIP() << "setpriv oder setfacl fehlte beim Konfigurieren (apt-get install util-linux acl)";
    const fs::path ordner = dir_ / "geteilt";
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(ordner);
    ASSERT_EQ(::chown(ordner.c_str(), 0, 5000), 0);
    ASSERT_EQ(::chmod(ordner.c_str(), 0770), 0);
    const fs::path datei = ordner / "save.csv";
    std::ofstream(datei, std::ios::binary) << Kopf << Alt;
    ASSERT_EQ(::chown(datei.c_str(), 4242, 5000), 0);
    ASSERT_EQ(::chmod(datei.c_str(), 0660), 0);
    ASSERT_EQ(std::system((setfacl + " -m u:4444:r,m::rw " + datei.string()).c_str()), 0);
    const auto liste = [&] {
        std::string text;
        FILE *aus = ::popen((getfacl + " -cn " + datei.string() + " 2>/dev/null").c_str(), "r");
        char puffer[256];
        while (std::fgets(puffer, sizeof puffer, aus) != nullptr)
            text += puffer;
        ::pclose(aus);
        return text;
    };
    const std::string vorher = liste();
    ASSERT_NE(vorher.find("user:4444:r--"), std::string::npos) << vorher;

    const std::string befehl = "cd " + ordner.string() + " && ASAN_OPTIONS=detect_leaks=0 " + setpriv +
                               " --reuid=4343 --regid=4343 --groups=5000 " + RIMBEL_BUCH_WERKZEUG +
                               " eintrag";
    ASSERT_EQ(std::system(befehl.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::stat(datei.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4343u);
    EXPECT_EQ(st.st_gid, 5000u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    // The previous owner's rights stay as a named entry; the rest as it was.
    std::string erwartet = vorher;
    erwartet.insert(erwartet.find("user:4444"), "user:4242:rw-\n");
    EXPECT_EQ(liste(), erwartet);
    const std::string lesen =
        setpriv + " --reuid=4242 --regid=4242 --groups=5000 grep -q 'Eintrag A' " + datei.string();
    EXPECT_EQ(std::system(lesen.c_str()), 0);
}

// Runs `befehl` in a shell and returns what it printed.
std::string Ausgabe(const std::string &befehl)
{
    std::string text;
    FILE *aus = ::popen(befehl.c_str(), "r");
    char puffer[256];
    while (aus != nullptr && std::fgets(puffer, sizeof puffer, aus) != nullptr)
        text += puffer;
    if (aus != nullptr)
        ::pclose(aus);
    return text;
}

// Two users and a folder that only an access control list shares: when the
// other user's save makes them the owner, the previous owner keeps what they
// had as a named entry, and nobody else gains a right.
struct Eigentuemerfall {
    const char *name;
    const char *liste;  // setfacl --set for save.csv, owned by 4242
    gid_t gruppe;       // save.csv's group
    const char *danach; // the whole list after 4343 saved
};

const Eigentuemerfall Eigentuemerfaelle[] = {
    {"NurZugriffsliste", "u::rw,u:4343:rw,g::-,m::rw,o::-", 4242,
     "user::rw-\nuser:4242:rw-\nuser:4343:rw-\ngroup::---\nmask::rw-\nother::---\n\n"},
    // The mask widens for the previous owner; the group keeps what the old
    // mask let it do.
    {"MaskeWirdWeiter", "u::rwx,u:4343:rw,g::rwx,m::rw,o::-", 4242,
     "user::rwx\nuser:4242:rwx\nuser:4343:rw-\ngroup::rw-\nmask::rwx\nother::---\n\n"},
    // No list at all, shared through a group the owner is not in.
    {"NurGruppe", "u::rw,g::rw,o::-", 4343,
     "user::rw-\nuser:4242:rw-\ngroup::rw-\nmask::rw-\nother::---\n\n"},
};

class ZweiBenutzer : public Fehler {
  protected:
    void SetUp() override
    {
        Fehler::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "braucht root (zwei Benutzer mit setpriv)";
        if (setpriv_.empty() || setfacl_.empty() || getfacl_.empty())
            GTEST_SKIP() << "setpriv oder setfacl fehlte beim Konfigurieren (apt-get install util-linux acl)";
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    // `befehl` as user `uid` (group the same, no others).
    std::string als(uid_t uid, const std::string &befehl) const
    {
        const std::string id = std::to_string(uid);
        return "ASAN_OPTIONS=detect_leaks=0 " + setpriv_ + " --reuid=" + id + " --regid=" + id +
               " --clear-groups " + befehl;
    }
    std::string liste(const fs::path &datei) const
    {
        return Ausgabe(getfacl_ + " -cn " + datei.string() + " 2>/dev/null");
    }

    const std::string setpriv_ = RIMBEL_SETPRIV, setfacl_ = RIMBEL_SETFACL, getfacl_ = RIMBEL_GETFACL;
};

TEST_F(ZweiBenutzer, VorigerEigentuemerBehaeltSeineRechte)
{
    const fs::path ordner = dir_ / "geteilt";
    fs::create_directory(ordner);
    ASSERT_EQ(::chown(ordner.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(ordner.c_str(), 0770), 0);
    ASSERT_EQ(std::system((setfacl_ + " -m u:4343:rwx " + ordner.string()).c_str()), 0);
    const fs::path datei = ordner / "save.csv";
    for (const Eigentuemerfall &f : Eigentuemerfaelle) {
        SCOPED_TRACE(f.name);
        fs::remove(datei);
        std::ofstream(datei, std::ios::binary) << Kopf << Alt;
        ASSERT_EQ(::chown(datei.c_str(), 4242, f.gruppe), 0);
        ASSERT_EQ(std::system((setfacl_ + " --set " + f.liste + " " + datei.string()).c_str()), 0);

        const std::string bericht =
            Ausgabe("cd " + ordner.string() + " && " + als(4343, RIMBEL_BUCH_WERKZEUG) + " eintrag");
        EXPECT_EQ(bericht.find("ok\n"), 0u) << bericht;
        struct stat st {};
        ASSERT_EQ(::stat(datei.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4343u);
        EXPECT_EQ(liste(datei), f.danach);
        // Both users read and write it as before.
        for (const uid_t uid : {4242u, 4343u})
            EXPECT_EQ(std::system(als(uid, "sh -c 'grep -q \"Eintrag A\" " + datei.string() + " && test -w " +
                                               datei.string() + "'")
                                      .c_str()),
                      0)
                << uid;
    }
}

// A world-writable sticky folder of user 4343, who puts a link there to a
// file of user 4242 that does not exist yet: 4242's save through it writes
// nothing and makes no file; to an existing file of 4242's it goes.
TEST_F(ZweiBenutzer, FremderLinkMachtKeineNeueDatei)
{
    const fs::path offen = dir_ / "offen";
    const fs::path privat = dir_ / "privat";
    fs::create_directory(offen);
    fs::create_directory(privat);
    ASSERT_EQ(::chown(offen.c_str(), 4343, 4343), 0);
    ASSERT_EQ(::chmod(offen.c_str(), 01777), 0);
    ASSERT_EQ(::chown(privat.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(privat.c_str(), 0700), 0);
    const fs::path ziel = privat / "neu.csv";
    std::ofstream(offen / "import.vcf", std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ida Import\r\nBDAY:1980-05-06\r\nEND:VCARD\r\n";
    ASSERT_EQ(::chmod((offen / "import.vcf").c_str(), 0644), 0);
    ASSERT_EQ(std::system(als(4343, "ln -s " + ziel.string() + " " + (offen / "save.csv").string()).c_str()),
              0);

    const std::string befehl = "cd " + offen.string() + " && " + als(4242, RIMBEL_BUCH_WERKZEUG) + " import";
    std::string bericht = Ausgabe(befehl);
    EXPECT_EQ(bericht.find("fehler:"), 0u) << bericht;
    EXPECT_NE(bericht.find("symbolische Verknüpfung eines anderen Benutzers (UID 4343)"), std::string::npos)
        << bericht;
    EXPECT_NE(bericht.find("gibt es nicht"), std::string::npos) << bericht;
    EXPECT_NE(bericht.find("ersetzt=0"), std::string::npos) << bericht;
    EXPECT_FALSE(fs::exists(ziel));
    EXPECT_TRUE(fs::is_symlink(offen / "save.csv"));
    for (const auto &e : fs::directory_iterator(privat))
        ADD_FAILURE() << "angelegt: " << e.path();

    // The file is 4242's and there: the save goes into it.
    std::ofstream(ziel, std::ios::binary) << Kopf << Alt;
    ASSERT_EQ(::chown(ziel.c_str(), 4242, 4242), 0);
    bericht = Ausgabe(befehl);
    EXPECT_EQ(bericht.find("ok\n"), 0u) << bericht;
    std::ifstream ein(ziel, std::ios::binary);
    const std::string inhalt{std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
    EXPECT_EQ(Vorkommen(inhalt, "Ida Import"), 1) << inhalt;
    EXPECT_TRUE(fs::is_symlink(offen / "save.csv"));
}

} // namespace

// Another program writes save.csv while the calendar folder is mirrored, so
// the book's step runs again on the fresh file: the folder gets each item
// once, after the step, and nothing written in a first try is deleted again
// (vdirsyncer running in between would upload an event and delete it).
TEST_F(Fehler, WiederholterSchrittSchreibtKeineKalenderdateiZweimal)
{
    const fs::path kalender = dir_ / "kalender";
    fs::create_directory(kalender);
    std::ofstream(kalender / "telefon-1.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Telefon//DE\r\nBEGIN:VEVENT\r\nUID:telefon-1\r\n"
           "DTSTAMP:20240301T090000Z\r\nDTSTART;VALUE=DATE:20240320\r\nSUMMARY:Vom Telefon\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const fs::path protokoll = dir_ / "protokoll";
    const std::string bericht = Werkzeug(RIMBEL_SPIEGEL_WERKZEUG, kalender, "anhaengen_vor", protokoll);
    EXPECT_EQ(bericht.find("fehler:"), std::string::npos) << bericht;

    // The step ran twice: the line from outside is in, next to both entries.
    const std::string inhalt = lies();
    EXPECT_EQ(Vorkommen(inhalt, "Von au"), 1) << inhalt;
    EXPECT_EQ(Vorkommen(inhalt, "Alter Termin"), 1) << inhalt;
    EXPECT_EQ(Vorkommen(inhalt, "Vom Telefon"), 1) << inhalt;

    std::ifstream ein(protokoll);
    std::string zeile;
    std::vector<std::string> geschrieben;
    const std::string imOrdner = kalender.string() + "/";
    while (std::getline(ein, zeile)) {
        const bool umbenannt = zeile.starts_with("rename ");
        const std::string pfad = zeile.substr(zeile.find(' ') + 1);
        if (!pfad.starts_with(imOrdner) && pfad.find("/kalender/") == std::string::npos &&
            !pfad.starts_with(".rimbel-"))
            continue;
        EXPECT_TRUE(umbenannt) << "im Kalenderordner gelöscht: " << zeile;
        if (umbenannt) {
            EXPECT_EQ(std::count(geschrieben.begin(), geschrieben.end(), pfad), 0) << "zweimal: " << pfad;
            geschrieben.push_back(pfad);
        }
    }
    // "Alter Termin" and the line from outside went out, one item each.
    EXPECT_EQ(geschrieben.size(), 2u);
    int dateien = 0;
    for (const auto &e : fs::directory_iterator(kalender))
        dateien += e.path().extension() == ".ics";
    EXPECT_EQ(dateien, 3);
}
