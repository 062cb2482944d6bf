// The calendar folder at the size of a long-kept list: the first mirror of
// 10,000 entries into an empty vdir (and of 100,000, for the memory it
// takes), the check that runs before every list and at every start when the
// folder of 10,000 files is in step, and what a list costs in step and after
// one entry changed on either side.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "abgleich/vdirabgleich.h"
#include "abgleich/vdirstand.h"
#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "reminders/benachrichtigung.h"
#include "testdaten.h"

namespace {

namespace fs = std::filesystem;
using namespace rimbel;

const Tag Heute = TagAusDatum(2026, 12, 15);
constexpr std::time_t Jetzt = 1765800000;

struct Ordner {
    fs::path wurzel;
    std::string datei;
    std::string kalender;

    explicit Ordner(int eintraege)
    {
        std::string vorlage = (fs::temp_directory_path() / "rimbel-bench-abgleich-XXXXXX").string();
        if (::mkdtemp(vorlage.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        wurzel = vorlage;
        datei = (wurzel / "save.csv").string();
        kalender = (wurzel / "kalender").string();
        GridSpeichern(bench::TerminTabelle(bench::TesteintraegeErzeugen(eintraege, Heute)), 7, datei);
    }
    ~Ordner()
    {
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
    void leeren() const
    {
        fs::remove_all(kalender);
        fs::create_directory(kalender);
        fs::remove(Zustandspfad(datei));
    }
    void spiegeln() const
    {
        Terminbuch buch(datei);
        buch.laden(Heute);
        Spiegeln(buch, kalender, Heute, Jetzt);
    }
};

void ErsterAbgleich(benchmark::State &state)
{
    const Ordner ordner(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ordner.leeren();
        state.ResumeTiming();
        ordner.spiegeln();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The peak of the whole process (this case runs first): the test data
    // and the mirror together.
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    state.counters["MiB_max"] = static_cast<double>(r.ru_maxrss) / 1024.0;
}
BENCHMARK(ErsterAbgleich)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void PruefungImGleichstand(benchmark::State &state)
{
    Ordner ordner(static_cast<int>(state.range(0)));
    ordner.leeren();
    ordner.spiegeln();
    for (auto _ : state) {
        if (AbgleichNoetig(ordner.datei, Heute))
            state.SkipWithError("nicht im Gleichstand");
    }
}
BENCHMARK(PruefungImGleichstand)->Arg(10000)->Unit(benchmark::kMillisecond);

// What --list does, without starting the exchange program: the check, the
// mirror when something changed, the list. Argument 0: nothing changed; 1:
// one entry changed in save.csv; 2: one item replaced in the folder.
void ListeNachEinerAenderung(benchmark::State &state)
{
    Ordner ordner(10000);
    ordner.leeren();
    ordner.spiegeln();
    int runde = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++runde;
        if (state.range(0) == 1) {
            Termintabelle t;
            GridLaden(t, ordner.datei, Heute);
            Termineintrag &e = t.eintraege()[static_cast<std::size_t>(runde % 100)];
            Zeile texte = e.texte();
            texte[Spalte::Information] += " geändert";
            e = Termineintrag(std::move(texte));
            GridSpeichern(t, 7, ordner.datei);
        } else if (state.range(0) == 2) {
            int weiter = runde % 1000;
            for (const auto &e : fs::directory_iterator(ordner.kalender)) {
                if (e.path().extension() != ".ics" || weiter-- > 0)
                    continue;
                std::ifstream ein(e.path(), std::ios::binary);
                std::string ics((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
                const std::size_t p = ics.find("SUMMARY:");
                ics.insert(p + 8, "Dort ");
                const fs::path tmp = e.path().parent_path() / ".bench.tmp";
                std::ofstream(tmp, std::ios::binary) << ics;
                fs::rename(tmp, e.path());
                break;
            }
        }
        state.ResumeTiming();
        if (AbgleichNoetig(ordner.datei, Heute))
            ordner.spiegeln();
        benchmark::DoNotOptimize(StartlisteAusDatei(ordner.datei, Heute));
    }
}
BENCHMARK(ListeNachEinerAenderung)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
