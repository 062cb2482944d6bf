// An address book of 5,000 contacts with birthdays followed by save.csv: the
// first reading, and what a list costs while nothing changed (the check and
// the list) against one contact changed on the server (the check, the
// reading of the one file, the step that writes save.csv and the state,
// the list). The second should stay within three times the first. And what
// the open window's look costs at every activation while nothing changed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "abgleich/adressbuch.h"
#include "abgleich/adressbuchstand.h"
#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "data/uhr.h"
#include "reminders/benachrichtigung.h"

namespace {

namespace fs = std::filesystem;
using namespace rimbel;

const Tag Heute = TagAusDatum(2026, 12, 15);
constexpr int Kontakte = 5000;

std::string Karte(int nummer, int tag)
{
    const int monat = 1 + nummer % 12;
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Telefon//DE\r\nUID:kontakt-" + std::to_string(nummer) +
           "\r\nN:Kontakt" + std::to_string(nummer) + ";Vorname;;;\r\nFN:Vorname Kontakt" +
           std::to_string(nummer) + "\r\nTEL;TYPE=CELL:+49 170 " + std::to_string(1000000 + nummer) +
           "\r\nEMAIL:kontakt" + std::to_string(nummer) +
           "@example.org\r\nBDAY:" + std::to_string(1940 + nummer % 70) + "-" + (monat < 10 ? "0" : "") +
           std::to_string(monat) + "-" + (tag < 10 ? "0" : "") + std::to_string(tag) + "\r\nEND:VCARD\r\n";
}

struct Ordner {
    fs::path wurzel;
    std::string datei;
    std::string kontakte;

    Ordner()
    {
        std::string vorlage = (fs::temp_directory_path() / "rimbel-bench-adressbuch-XXXXXX").string();
        if (::mkdtemp(vorlage.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        wurzel = vorlage;
        datei = (wurzel / "save.csv").string();
        kontakte = (wurzel / "kontakte").string();
        fs::create_directory(kontakte);
        for (int n = 0; n < Kontakte; ++n)
            ablegen(n, 1 + n % 28);
        GridSpeichern(Termintabelle(), 7, datei);
    }
    ~Ordner()
    {
        std::error_code ec;
        fs::remove_all(wurzel, ec);
    }
    // As vdirsyncer writes: a new file renamed into place.
    void ablegen(int nummer, int tag) const
    {
        const fs::path ziel = fs::path(kontakte) / ("kontakt-" + std::to_string(nummer) + ".vcf");
        const fs::path tmp = fs::path(kontakte) / ".neu.tmp";
        std::ofstream(tmp, std::ios::binary) << Karte(nummer, tag);
        fs::rename(tmp, ziel);
    }
    void einlesen() const
    {
        Terminbuch buch(datei);
        buch.laden(Heute);
        AdressbuchEinlesen(buch, kontakte, Heute);
    }
    void vergessen() const
    {
        fs::remove(AdressbuchZustandspfad(datei));
        GridSpeichern(Termintabelle(), 7, datei);
    }
};

void ErstesEinlesen(benchmark::State &state)
{
    const Ordner ordner;
    for (auto _ : state) {
        state.PauseTiming();
        ordner.vergessen();
        state.ResumeTiming();
        ordner.einlesen();
    }
    state.SetItemsProcessed(state.iterations() * Kontakte);
}
BENCHMARK(ErstesEinlesen)->Unit(benchmark::kMillisecond)->Iterations(3);

// What --list does, without starting the exchange program: the check, the
// reading when a contact changed, the list. Argument 0: nothing changed; 1:
// one contact's birthday changed in the folder.
void ListeNachEinerAenderung(benchmark::State &state)
{
    const Ordner ordner;
    ordner.einlesen();
    int runde = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            ++runde;
            ordner.ablegen(runde % Kontakte, 1 + (runde % Kontakte + 1 + runde / Kontakte) % 28);
            // vdirsyncer synced a while before the list: the folder's etag
            // counts without waiting for the file clock's tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            state.ResumeTiming();
        }
        if (AdressbuchNoetig(ordner.datei))
            ordner.einlesen();
        else if (state.range(0) == 1)
            state.SkipWithError("die Änderung wurde nicht bemerkt");
        benchmark::DoNotOptimize(StartlisteAusDatei(ordner.datei, Heute));
    }
}
BENCHMARK(ListeNachEinerAenderung)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the open window does at every activation while nothing changed: its
// companion looks whether the address book needs reading.
void FensterImLeerlauf(benchmark::State &state)
{
    const Ordner ordner;
    ordner.einlesen();
    Terminbuch buch(ordner.datei);
    buch.laden(Heute);
    const FesteUhr uhr(Heute);
    Adressbuchbegleiter begleiter(buch, uhr);
    for (auto _ : state) {
        const Einnahme e = begleiter.abgleichen();
        if (e.geaendert || !e.meldung.empty())
            state.SkipWithError("im Leerlauf geändert");
    }
}
BENCHMARK(FensterImLeerlauf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
