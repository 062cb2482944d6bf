// Core steps at 1,000 / 10,000 / 100,000 entries. Each reports its
// complexity fit, so a step that grows faster than n log n shows at once.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "data/sortieren.h"
#include "data/tabelle.h"
#include "reminders/erinnerung.h"
#include "testdaten.h"

namespace {

using namespace rimbel;
namespace fs = std::filesystem;

// Measures loading, saving, listing, stamping and sorting of the table at growing sizes. DatenFuer
// keeps one table per size in memory, and DateiFuer writes it once to a file in the directory from
// Arbeitsverzeichnis. The benchmarks fetch one or the other before their timing loop and must
// leave both unchanged, since later ones use them too. main runs what is registered and then
// deletes the directory, which is why it stands in place of the library's ready-made one.
const Tag Heute = TagAusDatum(2026, 12, 15);

struct Daten {
    Termintabelle termine;
};

// Built once per size and shared by all benchmarks.
const Daten &DatenFuer(int n)
{
    // A std::map keeps its elements in place when others are added, so references returned for one
    // size stay valid while further sizes are built.
    static std::map<int, Daten> cache;
    auto it = cache.find(n);
    if (it == cache.end()) {
        Daten d{bench::TerminTabelle(bench::TesteintraegeErzeugen(n, Heute))};
        it = cache.emplace(n, std::move(d)).first;
    }
    return it->second;
}

const fs::path &Arbeitsverzeichnis()
{
    // The lambda runs on the first call only, so all callers share one directory. mkdtemp replaces
    // the X characters inside the string itself, which is why the buffer must be writable and is
    // returned afterwards as the path.
    static const fs::path pfad = [] {
        std::string vorlage = (fs::temp_directory_path() / "rimbel-bench-XXXXXX").string();
        if (!mkdtemp(vorlage.data()))
            std::abort();
        return fs::path(vorlage);
    }();
    return pfad;
}

std::string DateiFuer(int n)
{
    const fs::path datei = Arbeitsverzeichnis() / ("save-" + std::to_string(n) + ".csv");
    // Repeated calls for a size reuse the file, which also keeps its writing out of later set-ups.
    if (!fs::exists(datei))
        GridSpeichern(DatenFuer(n).termine, 7, datei.string());
    return datei.string();
}

void BM_GridLaden(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string datei = DateiFuer(n);
    for (auto _ : state) {
        // A new table each round, so that every load starts from empty; creating and freeing it is
        // part of the time.
        Termintabelle t;
        benchmark::DoNotOptimize(GridLaden(t, datei, Heute));
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(datei)));
}

void BM_GridSpeichern(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Daten &d = DatenFuer(n);
    // A name of its own, so the files from DateiFuer stay as the loading benchmarks expect them.
    const std::string datei = (Arbeitsverzeichnis() / "speichern.csv").string();
    for (auto _ : state)
        GridSpeichern(d.termine, 7, datei);
    state.SetComplexityN(n);
}

void BM_ListeZeigen(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Daten &d = DatenFuer(n);
    const int tage = 7;
    // Kept across the rounds, so creating and destroying the list object is not timed.
    Erinnerungsliste liste;
    Listenergebnis e;
    for (auto _ : state)
        e = ListeZeigen(d.termine, liste, tage, false, 0, Heute);
    // From the last round. It shows how many entries the time was spent on, and lets the list
    // benchmarks be compared.
    state.counters["gelistet"] = e.gelistet;
    state.SetComplexityN(n);
}

// Works on the table in memory; set against BM_StartlisteImDurchlauf it shows how much of that
// time goes into reading the file.
void BM_StartlisteZeigen(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Daten &d = DatenFuer(n);
    Erinnerungsliste liste;
    Listenergebnis e;
    for (auto _ : state)
        e = StartlisteZeigen(d.termine, liste, 0, Heute);
    state.counters["gelistet"] = e.gelistet;
    state.SetComplexityN(n);
}

// What `rimbel --list` does: the file read row by row into the one-pass list.
void BM_StartlisteImDurchlauf(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string datei = DateiFuer(n);
    Erinnerungsliste liste;
    Listenergebnis e;
    for (auto _ : state) {
        // One object per pass over the file. The look-ahead in l.tage is known only once
        // GridDurchlaufen returns, so it goes to abschliessen and not to the constructor.
        StartlisteImDurchlauf durchlauf(Heute);
        const Ladeergebnis l =
            GridDurchlaufen(datei, Heute, [&](const Zeile &z) { durchlauf.eintrag(z, Terminlesung(z)); });
        e = durchlauf.abschliessen(liste, l.tage, 0);
    }
    state.counters["gelistet"] = e.gelistet;
    state.SetComplexityN(n);
}

// The same list the window's way: the book loads the whole table, then the
// look-ahead list and the start-up list are built from it.
void BM_StartlisteUeberBuch(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string datei = DateiFuer(n);
    Erinnerungsliste liste;
    Listenergebnis e;
    for (auto _ : state) {
        Terminbuch buch(datei);
        buch.laden(Heute);
        // This result is dropped on purpose: the counter below reports the start-up list, as in
        // the one-pass benchmark.
        ListeZeigen(buch.termine(), liste, buch.tage(), false, 0, Heute);
        e = StartlisteZeigen(buch.termine(), liste, 0, Heute);
    }
    state.counters["gelistet"] = e.gelistet;
    state.SetComplexityN(n);
}

// What the book pays before every write, and an idle window on each
// activation or file event: is the file still what it last saw?
void BM_StempelLesen(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string datei = DateiFuer(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(StempelLesen(datei));
    state.SetComplexityN(n);
    // Rated against the whole file's size, as in BM_GridLaden, so the two throughputs can be set
    // side by side.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(datei)));
}

template <int spalte> void BM_GridSortieren(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const Daten &d = DatenFuer(n);
    // Copying back outside the timed part also keeps the freeing of the
    // sorted rows out of it.
    Termintabelle t = d.termine;
    for (auto _ : state) {
        // Without the fresh copy, every round after the first would sort rows that are already in
        // order.
        state.PauseTiming();
        t = d.termine;
        state.ResumeTiming();
        GridSortieren(t, spalte, 0);
        benchmark::DoNotOptimize(t.eintraege().data());
    }
    state.SetComplexityN(n);
}

// With a multiplier of 10 the range gives three sizes: 1,000, 10,000 and 100,000. Complexity()
// picks the curve that fits their times best, using the n set by SetComplexityN.
constexpr int Klein = 1'000;
constexpr int Gross = 100'000;

BENCHMARK(BM_GridLaden)
    ->RangeMultiplier(10)
    ->Range(Klein, Gross)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_GridSpeichern)
    ->RangeMultiplier(10)
    ->Range(Klein, Gross)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ListeZeigen)
    ->RangeMultiplier(10)
    ->Range(Klein, Gross)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_StartlisteZeigen)
    ->RangeMultiplier(10)
    ->Range(Klein, Gross)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_StartlisteImDurchlauf)
    ->RangeMultiplier(10)
    ->Range(Klein, Gross)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_StartlisteUeberBuch)
    ->RangeMultiplier(10)
    ->Range(Klein, Gross)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_StempelLesen)
    ->RangeMultiplier(10)
    ->Range(Klein, Gross)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
// Every column has its own comparison: dates, kind text, integers, free text.
#define SORTIEREN(spalte)                                                                                    \
    BENCHMARK_TEMPLATE(BM_GridSortieren, spalte)                                                             \
        ->RangeMultiplier(10)                                                                                \
        ->Range(Klein, Gross)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Complexity()
// The macro ends without a semicolon, so each use supplies it. The column is a template argument,
// which gives every column its own benchmark name and its own complexity fit.
SORTIEREN(0);
SORTIEREN(1);
SORTIEREN(2);
SORTIEREN(3);

} // namespace

int main(int argc, char **argv)
{
    // Takes the flags it knows out of argv; whatever is left counts as unrecognized and ends the
    // program before any benchmark has created the directory.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With an error code remove_all does not throw, so a failed clean-up leaves the finished
    // results and the exit status alone.
    std::error_code ec;
    fs::remove_all(Arbeitsverzeichnis(), ec);
    return 0;
}
