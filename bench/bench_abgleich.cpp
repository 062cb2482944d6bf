// The calendar folder at the size of a long-kept list: the first mirror of
// 10,000 entries into an empty vdir, and the check that runs before every
// list and at every start when the folder of 10,000 files is in step.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "datendatei.h"
#include "terminbuch.h"
#include "testdaten.h"
#include "vdirabgleich.h"
#include "vdirstand.h"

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
}
BENCHMARK(ErsterAbgleich)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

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

} // namespace

BENCHMARK_MAIN();
