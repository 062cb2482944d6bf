// A process that is killed while it saves must leave save.csv either as it
// was or as it was to become, never half of each. The saver runs as a forked
// child that writes the other of two large tables over save.csv; the parent
// kills it with SIGKILL after a random delay and looks at what is left in the
// directory. The child does not read the file first: under the sanitizers a
// read of this size takes longer than the save, and a kill while reading
// proves nothing about saving.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "gemeinsam/ordner.h"
#include "system/dateien.h"

using namespace rimbel;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

namespace {

constexpr int Eintraege = 100000;
constexpr int Runden = 200;
// The whole test stays well under a minute even under the sanitizers.
constexpr auto Zeitrahmen = std::chrono::seconds(40);

std::string Lesen(const fs::path &pfad)
{
    std::string inhalt;
    std::ifstream ein(pfad, std::ios::binary);
    inhalt.resize(static_cast<size_t>(fs::file_size(pfad)));
    ein.read(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    EXPECT_EQ(ein.gcount(), static_cast<std::streamsize>(inhalt.size())) << pfad;
    return inhalt;
}

// Two tables that differ in every row and in length; umlauts so that the
// Windows-1252 conversion is part of every save.
Termintabelle GrosseTabelle(const std::string &text)
{
    Termintabelle t;
    const Tag anfang = TagAusDatum(2020, 1, 1);
    for (int i = 1; i <= Eintraege; ++i)
        t.eintraege().emplace_back(Zeile{DatumText(anfang + i % 3650), i % 7 == 0 ? "*" : "#",
                                         std::to_string(i % 45), text + " " + std::to_string(i)});
    return t;
}

bool IstTempname(std::string_view name)
{
    long pid = 0;
    return IstTemporaererName(name, "save.csv", pid);
}

enum class Ausgang { Alt, Neu, Fertig };

class Abbruch : public ::testing::Test {
  protected:
    rimbel::test::Ordner ordner_{"rimbel-abbruch"};

    // The child; its exit status tells whether the save failed.
    [[noreturn]] void Speichern(const Termintabelle &tabelle)
    {
        int status = 0;
        try {
            GridSpeichern(tabelle, 9, datei_);
        } catch (...) {
            status = 3;
        }
        _exit(status);
    }

    fs::path dir_ = ordner_.pfad();
    std::string datei_ = (dir_ / "save.csv").string();
};

TEST_F(Abbruch, SaveCsvIstImmerAltOderNeuUndVollstaendig)
{
    const Termintabelle a = GrosseTabelle("Türschloss Ä");
    const Termintabelle b = GrosseTabelle("Geburtstag von Jürgen Groß");
    GridSpeichern(b, 9, datei_);
    const std::string bytesB = Lesen(datei_);
    GridSpeichern(a, 9, datei_);
    const std::string bytesA = Lesen(datei_);
    ASSERT_NE(bytesA, bytesB);
    ASSERT_GT(bytesA.size(), 2000000u);

    // The moment the child creates its temporary file is seen through inotify,
    // so that many kills fall between that and the rename: the part of the
    // save that touches the disk is short next to building the content.
    const int melder = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(melder, 0);
    ASSERT_GE(inotify_add_watch(melder, dir_.c_str(), IN_CREATE), 0);
    const auto leeren = [&] {
        alignas(inotify_event) char puffer[4096];
        while (read(melder, puffer, sizeof puffer) > 0) {
        }
    };
    const auto warteAufTempdatei = [&] {
        pollfd p{melder, POLLIN, 0};
        return poll(&p, 1, 10000) == 1;
    };

    struct Messung {
        Uhr::duration gesamt{};  // start of the child to its end
        Uhr::duration abDatei{}; // temporary file created to the end
    };
    enum class Ab { Start, Tempdatei };

    // One save in a child, killed `verzoegerung` after its start or after its
    // temporary file appeared; not killed when the delay is zero.
    bool istA = true;
    const auto runde = [&](Ab ab, std::chrono::microseconds verzoegerung, Messung &m) -> Ausgang {
        const std::string &vorher = istA ? bytesA : bytesB;
        const std::string &nachher = istA ? bytesB : bytesA;
        leeren();
        const auto anfang = Uhr::now();
        const pid_t kind = fork();
        if (kind == 0)
            Speichern(istA ? b : a);
        EXPECT_GT(kind, 0);
        auto dateiDa = anfang;
        if (ab == Ab::Tempdatei || verzoegerung.count() == 0) {
            EXPECT_TRUE(warteAufTempdatei());
            dateiDa = Uhr::now();
        }
        if (verzoegerung.count() > 0) {
            const timespec warte{static_cast<time_t>(verzoegerung.count() / 1000000),
                                 static_cast<long>(verzoegerung.count() % 1000000) * 1000};
            nanosleep(&warte, nullptr);
            kill(kind, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(waitpid(kind, &status, 0), kind);
        m.gesamt = Uhr::now() - anfang;
        m.abDatei = Uhr::now() - dateiDa;
        const bool getoetet = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(getoetet || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "Status " << status;

        const std::string jetzt = Lesen(datei_);
        EXPECT_TRUE(jetzt == vorher || jetzt == nachher)
            << "save.csv ist weder alt noch neu (" << jetzt.size() << " Bytes)";
        const bool neu = jetzt == nachher;
        if (neu)
            istA = !istA;
        if (!getoetet) {
            EXPECT_TRUE(neu);
            return Ausgang::Fertig;
        }
        return neu ? Ausgang::Neu : Ausgang::Alt;
    };

    // How long one save takes here, uninterrupted, and its part on the disk.
    std::vector<Messung> messungen(3);
    for (auto &m : messungen)
        ASSERT_EQ(runde(Ab::Start, {}, m), Ausgang::Fertig);
    std::sort(messungen.begin(), messungen.end(),
              [](const Messung &x, const Messung &y) { return x.gesamt < y.gesamt; });
    const auto us = [](Uhr::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };
    const long gesamt = us(messungen[1].gesamt);
    const long abDatei = us(messungen[1].abDatei);

    // Up to a little beyond the end, so that kills after the rename and
    // children that finish first are part of it too.
    std::mt19937 zufall(std::random_device{}());
    std::uniform_int_distribution<long> abStart(1, gesamt * 6 / 5);
    std::uniform_int_distribution<long> abTempdatei(1, std::max(abDatei * 6 / 5, 2L));
    int alt = 0, neu = 0, fertig = 0, runden = 0;
    const auto ende = Uhr::now() + Zeitrahmen;
    for (; runden < Runden && Uhr::now() < ende && !HasFailure(); ++runden) {
        const bool vonAnfang = runden % 4 == 0;
        Messung m;
        switch (runde(vonAnfang ? Ab::Start : Ab::Tempdatei,
                      std::chrono::microseconds(vonAnfang ? abStart(zufall) : abTempdatei(zufall)), m)) {
        case Ausgang::Alt:
            ++alt;
            break;
        case Ausgang::Neu:
            ++neu;
            break;
        case Ausgang::Fertig:
            ++fertig;
            break;
        }
    }
    close(melder);

    // The program reads only save.csv; what a killed save leaves behind is
    // its temporary file, under a name nothing reads.
    int reste = 0;
    for (const auto &e : fs::directory_iterator(dir_)) {
        const std::string name = e.path().filename().string();
        if (name == "save.csv")
            continue;
        EXPECT_TRUE(IstTempname(name)) << name;
        ++reste;
    }
    // The file still reads as one of the two tables.
    Termintabelle gelesen;
    EXPECT_EQ(GridLaden(gelesen, datei_, 0).tage, 9);
    EXPECT_TRUE(Texte(gelesen) == Texte(a) || Texte(gelesen) == Texte(b));

    std::printf("Speichern dauert ungestört %.1f ms, davon %.1f ms ab der temporären Datei; %d Runden: "
                "%d alt, %d neu, %d fertig vor dem Abbruch; %d liegen gebliebene temporäre Dateien\n",
                static_cast<double>(gesamt) / 1000.0, static_cast<double>(abDatei) / 1000.0, runden, alt, neu,
                fertig, reste);
    RecordProperty("Runden", runden);
    RecordProperty("Alt", alt);
    RecordProperty("Neu", neu);
    RecordProperty("Fertig", fertig);
    RecordProperty("Reste", reste);
    EXPECT_GE(runden, 10);
    EXPECT_GT(alt, 0) << "kein Abbruch mitten im Speichern";
}

} // namespace
