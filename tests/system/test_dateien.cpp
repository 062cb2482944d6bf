// The file layer: names nobody can plant, what killed saves leave behind,
// links in shared folders, and the stamp that tells a change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "gemeinsam/ordner.h"
#include "system/dateien.h"
#include "system/systemfehler.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

constexpr uid_t Niemand = 65534;

class Dateien : public testing::Test {
  protected:
    rimbel::test::Ordner ordner_{"rimbel-system"};
    static std::string lies(const fs::path &p)
    {
        std::ifstream ein(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
    }
    static void schreibe(const fs::path &p, const std::string &inhalt)
    {
        std::ofstream(p, std::ios::binary) << inhalt;
    }
    // A process id that no longer runs.
    static pid_t VergangenerProzess()
    {
        const pid_t kind = ::fork();
        if (kind == 0)
            ::_exit(0);
        ::waitpid(kind, nullptr, 0);
        return kind;
    }

    fs::path dir_ = ordner_.pfad();
    std::string datei_ = (dir_ / "save.csv").string();
};

TEST_F(Dateien, GeplanteTemporaereNamenBlockierenNichts)
{
    // Every name the old scheme would have tried, planted by someone else.
    for (int i = 0; i <= 1000; ++i)
        schreibe(dir_ / (".save.csv." + std::to_string(::getpid()) + "-" + std::to_string(i) + ".tmp"), "x");
    AtomarErsetzen(datei_, {"neu"});
    EXPECT_EQ(lies(datei_), "neu");
}

TEST_F(Dateien, ResteToterProzesseWerdenEntfernt)
{
    const std::string tot = std::to_string(VergangenerProzess());
    const std::string lebt = std::to_string(::getpid());
    const std::string hex = "0123456789abcdef";
    const fs::path eigenTot = dir_ / (".save.csv." + tot + "-" + hex + ".tmp");
    const fs::path eigenLebt = dir_ / (".save.csv." + lebt + "-" + hex + ".tmp");
    const fs::path fremdTot = dir_ / (".save.csv." + tot + "-fedcba9876543210.tmp");
    const fs::path andererName = dir_ / (".save.csv." + tot + "-0.tmp");
    const fs::path andereDatei = dir_ / (".andere.csv." + tot + "-" + hex + ".tmp");
    for (const fs::path &p : {eigenTot, eigenLebt, fremdTot, andererName, andereDatei})
        schreibe(p, "Rest");
    ASSERT_EQ(::lchown(fremdTot.c_str(), Niemand, Niemand), 0);

    AlteTemporaereEntfernen(datei_);
    EXPECT_FALSE(fs::exists(eigenTot));
    for (const fs::path &p : {eigenLebt, fremdTot, andererName, andereDatei})
        EXPECT_TRUE(fs::exists(p)) << p;
}

// In a sticky folder that everyone may write to, only links of the user or
// of the folder's owner are followed when saving; through a link of another
// user only an existing regular file of the user's own is written.
enum class Ziel { Eigen, Fehlt, Fremd };

struct Linkfall {
    const char *name;
    bool geteilt;       // mode 1777 instead of 0755
    uid_t ordnerBesitz; // owner of the folder
    uid_t linkBesitz;   // owner of the link
    bool gefolgt;
    Ziel ziel = Ziel::Eigen;
    const char *grund = "eines anderen Benutzers";
};

class LinkImOrdner : public Dateien, public testing::WithParamInterface<Linkfall> {};

TEST_P(LinkImOrdner, NurErlaubteLinksWerdenVerfolgt)
{
    const Linkfall &f = GetParam();
    const fs::path ordner = dir_ / "geteilt";
    fs::create_directory(ordner);
    const fs::path privat = dir_ / "privat.txt";
    if (f.ziel != Ziel::Fehlt)
        schreibe(privat, "geheim");
    if (f.ziel == Ziel::Fremd) {
        ASSERT_EQ(::chown(privat.c_str(), Niemand, Niemand), 0);
    }
    const fs::path link = ordner / "save.csv";
    fs::create_symlink(privat, link);
    ASSERT_EQ(::lchown(link.c_str(), f.linkBesitz, f.linkBesitz), 0);
    ASSERT_EQ(::chown(ordner.c_str(), f.ordnerBesitz, f.ordnerBesitz), 0);
    ASSERT_EQ(::chmod(ordner.c_str(), f.geteilt ? 01777 : 0755), 0);

    if (f.gefolgt) {
        AtomarErsetzen(link.string(), {"neu"});
        EXPECT_EQ(lies(privat), "neu");
        EXPECT_TRUE(fs::is_symlink(link));
    } else {
        try {
            AtomarErsetzen(link.string(), {"neu"});
            FAIL() << "dem Link gefolgt";
        } catch (const Dateifehler &e) {
            EXPECT_NE(std::string(e.what()).find("eines anderen Benutzers"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(f.grund), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("nichts geschrieben"), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::exists(privat), f.ziel != Ziel::Fehlt);
        if (f.ziel != Ziel::Fehlt) {
            EXPECT_EQ(lies(privat), "geheim");
        }
        EXPECT_TRUE(fs::is_symlink(link));
        for (const auto &e : fs::directory_iterator(dir_))
            EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, LinkImOrdner,
    testing::Values(Linkfall{"FremderLinkImGeteiltenOrdner", true, 0, Niemand, false},
                    Linkfall{"EigenerLinkImGeteiltenOrdner", true, Niemand, ::geteuid(), true},
                    Linkfall{"LinkDesOrdnerbesitzers", true, Niemand, Niemand, true},
                    Linkfall{"FremderLinkImPrivatenOrdner", false, 0, Niemand, true},
                    // A link of one's own may still make a new file.
                    Linkfall{"EigenerLinkAufNeueDatei", false, 0, ::geteuid(), true, Ziel::Fehlt},
                    Linkfall{"LinkDesOrdnerbesitzersAufNeueDatei", true, Niemand, Niemand, false, Ziel::Fehlt,
                             "gibt es nicht"},
                    Linkfall{"FremderLinkImPrivatenOrdnerAufNeueDatei", false, 0, Niemand, false, Ziel::Fehlt,
                             "gibt es nicht"},
                    Linkfall{"FremderLinkAufFremdeDatei", false, 0, Niemand, false, Ziel::Fremd,
                             "gehört nicht Ihnen"}),
    [](const auto &info) { return std::string(info.param.name); });

// The rule holds for the whole chain: a link of one's own that leads to
// another user's link makes no new file either, nor does another user's
// link that leads to a folder.
TEST_F(Dateien, FremderLinkInDerKetteMachtKeineNeueDatei)
{
    const fs::path neu = dir_ / "neu.csv";
    const fs::path fremd = dir_ / "fremd";
    fs::create_symlink(neu, fremd);
    ASSERT_EQ(::lchown(fremd.c_str(), Niemand, Niemand), 0);
    fs::create_symlink(fremd, datei_);
    fs::create_directory(dir_ / "ordner");
    const fs::path aufOrdner = dir_ / "auf-ordner.csv";
    fs::create_symlink(dir_ / "ordner", aufOrdner);
    ASSERT_EQ(::lchown(aufOrdner.c_str(), Niemand, Niemand), 0);

    for (const auto &[pfad, grund] : {std::pair<std::string, std::string>{datei_, "gibt es nicht"},
                                      {aufOrdner.string(), "ist ein Verzeichnis"}}) {
        SCOPED_TRACE(pfad);
        try {
            AtomarErsetzen(pfad, {"neu"});
            ADD_FAILURE() << "geschrieben";
        } catch (const Dateifehler &e) {
            EXPECT_NE(std::string(e.what()).find("eines anderen Benutzers (UID 65534)"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(grund), std::string::npos) << e.what();
        }
        EXPECT_THROW(Speicherziel(pfad), Dateifehler);
    }
    EXPECT_FALSE(fs::exists(neu));

    // Once the file is there and the user's, the chain leads to it.
    schreibe(neu, "alt");
    AtomarErsetzen(datei_, {"neu"});
    EXPECT_EQ(lies(neu), "neu");
    EXPECT_TRUE(fs::is_symlink(datei_));
    EXPECT_TRUE(fs::is_symlink(fremd));
}

TEST_F(Dateien, StempelErkenntJedeAenderung)
{
    schreibe(datei_, "eins");
    const Dateistempel a = StempelLesen(datei_);
    EXPECT_TRUE(a.vorhanden);
    EXPECT_EQ(StempelLesen(datei_), a);

    // Same size, same modification time: only the content tells.
    struct stat st {};
    ASSERT_EQ(::stat(datei_.c_str(), &st), 0);
    {
        std::fstream f(datei_, std::ios::in | std::ios::out | std::ios::binary);
        f << "zwei";
    }
    const timespec zeiten[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, datei_.c_str(), zeiten, 0), 0);
    EXPECT_NE(StempelLesen(datei_), a);

    const Dateistempel geschrieben = AtomarErsetzen(datei_, {"dr", "ei"}).stempel;
    EXPECT_EQ(StempelLesen(datei_), geschrieben);
    fs::remove(datei_);
    EXPECT_FALSE(StempelLesen(datei_).vorhanden);
}

} // namespace

namespace {

// Reading a whole file: what the data file, the exchange and the vdir all
// read through.
TEST_F(Dateien, GanzLesenNimmtDieDateiGanzOderGarNicht)
{
    const fs::path gross = dir_ / "gross.txt", klein = dir_ / "klein.txt", fifo = dir_ / "fifo",
                   link = dir_ / "link.txt";
    schreibe(gross, std::string(10000, 'x') + "Ende");
    schreibe(klein, "kurz");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(klein, link);

    Lesepuffer puffer;
    ASSERT_EQ(GanzLesen(gross.string(), puffer, 10004), 0);
    EXPECT_EQ(puffer.text().size(), 10004u);
    EXPECT_TRUE(puffer.text().ends_with("Ende"));
    // The same buffer for a shorter file holds that file only.
    ASSERT_EQ(GanzLesen(klein.string(), puffer, 10004), 0);
    EXPECT_EQ(puffer.text(), "kurz");
    ASSERT_EQ(GanzLesen(link.string(), puffer, 100), 0);
    EXPECT_EQ(puffer.text(), "kurz");

    const struct {
        fs::path pfad;
        long long grenze;
        bool ohneLink;
        int fehler;
    } faelle[] = {
        {gross, 10003, false, EFBIG}, {fifo, 100, false, EINVAL}, // no wait for a writer
        {dir_, 100, false, EINVAL},   {dir_ / "fehlt", 100, false, ENOENT}, {link, 100, true, ELOOP},
    };
    for (const auto &f : faelle)
        EXPECT_EQ(GanzLesen(f.pfad.string(), puffer, f.grenze, f.ohneLink), f.fehler) << f.pfad;
}

} // namespace

namespace {

// What one line of a desktop entry or a state file holds comes back whole.
TEST(Maskierung, BleibtAufEinerZeileUndKommtZurueck)
{
    const struct {
        std::string_view text, maskiert;
    } faelle[] = {
        {"ohne", "ohne"},
        {"a\\b", "a\\\\b"},
        {"Zeile\nzwei\r\n", "Zeile\\nzwei\\r\\n"},
        {"Tab\there", "Tab\\there"},
        {"\\n wörtlich", "\\\\n wörtlich"},
    };
    for (const auto &f : faelle) {
        EXPECT_EQ(Maskiert(f.text), f.maskiert) << f.text;
        EXPECT_EQ(Demaskiert(Maskiert(f.text)), f.text) << f.text;
    }
    EXPECT_EQ(Demaskiert("Ende\\"), "Ende\\");
}

} // namespace
