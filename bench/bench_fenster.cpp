// The main window with a long table: opening it and sorting by a heading
// click. Offscreen; today fixed so every run lists the same lines.
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "data/datendatei.h"
#include "data/uhr.h"
#include "testdaten.h"
#include "ui/nachrichten.h"
#include "ui/unit_rimbelp.h"

namespace {

using namespace rimbel;

// Data generator and window clock both take this day, so the dates in the file keep their distance
// from the window's today.
const Tag Heute = TagAusDatum(2024, 3, 15);

// Counts messages instead of opening boxes, since a modal box would wait for a click that never
// comes in an unattended run.
class StilleNachrichten final : public Nachrichten {
  public:
    void hinweis(const QString &, const QString &) override { ++anzahl; }
    // The comma operator counts first and then yields true, so every question is answered yes.
    bool frage(const QString &, const QString &) override { return ++anzahl, true; }
    int anzahl = 0;
};

// One data file per table size, written once.
std::string Datendatei(int eintraege)
{
    // Static, so the directory and its files last until the program ends and both benchmarks share
    // the 100000-row file.
    static QTemporaryDir verzeichnis;
    const std::string datei =
        QDir(verzeichnis.path()).filePath(QString::number(eintraege)).toStdString() + ".csv";
    // The library may call a benchmark function several times while it settles the iteration
    // count; only the first call pays for generating and saving.
    if (!QFile::exists(QString::fromStdString(datei)))
        GridSpeichern(bench::TerminTabelle(bench::TesteintraegeErzeugen(eintraege, Heute)), 7, datei);
    return datei;
}

void BM_FensterOeffnen(benchmark::State &state)
{
    const std::string datei = Datendatei(static_cast<int>(state.range(0)));
    const FesteUhr uhr(Heute);
    StilleNachrichten nachrichten;
    for (auto _ : state) {
        auto form = std::make_unique<TForm1>(uhr, nachrichten, Startart::Normal, datei);
        form->show();
        QApplication::processEvents();
        // Destroying the window and handling the events left over from it stay outside the
        // measured time.
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // A message means the window took another path than a plain opening, so the timing is reported
    // as an error.
    if (nachrichten.anzahl != 0)
        state.SkipWithError("unexpected message box");
}
BENCHMARK(BM_FensterOeffnen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A heading click on the shown appointment table, repaint included; the
// direction flips with every click.
void BM_KopfSortierung(benchmark::State &state)
{
    const std::string datei = Datendatei(100000);
    const FesteUhr uhr(Heute);
    StilleNachrichten nachrichten;
    TForm1 form(uhr, nachrichten, Startart::Normal, datei);
    form.show();
    form.Button8Click();
    QApplication::processEvents();
    // The argument is the x position of the click: 10 lies below the limit of 83 and is labelled
    // Datum, 200 lies above it and is labelled Information.
    const int x = static_cast<int>(state.range(0));
    for (auto _ : state) {
        form.StringGrid1MouseUp(Qt::LeftButton, Qt::NoModifier, x, 5);
        QApplication::processEvents();
    }
    state.SetLabel(x < 83 ? "Datum" : "Information");
}
BENCHMARK(BM_KopfSortierung)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must happen before QApplication is constructed, which picks the platform plugin; a value
    // already set by the caller wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
