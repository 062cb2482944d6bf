// Exchange with address books and calendars at the sizes users bring: an
// address book of 10,000 contacts, a table of 100,000 entries.

#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "austausch/austausch.h"
#include "testdaten.h"

namespace {

using namespace rimbel;

// Times ImportAusText on vCard and iCalendar text, KalenderExportieren on table rows, and
// DublettenPruefen on imported contacts against existing rows. The input is generated in memory
// before each timing loop, as text built here or as rows from Eintraege, so generating it does not
// count. Heute and Jetzt are fixed, which gives every run the same day and export time whatever
// the clock says.
const Tag Heute = TagAusDatum(2026, 12, 15);
constexpr std::time_t Jetzt = 1765800000;

// The shape a phone or address book writes: vCard 3.0, CRLF, grouped and
// folded lines, a few phone numbers and addresses per card, one contact in
// ten without a birthday, one in five without the year.
std::string Adressbuch(int kontakte)
{
    std::string text;
    // A starting size to save early reallocations; the string still grows when the cards need
    // more.
    text.reserve(static_cast<std::size_t>(kontakte) * 400);
    for (int i = 0; i < kontakte; ++i) {
        const std::string nr = std::to_string(i);
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Beispiel//Adressbuch//DE\r\n";
        text += "N:Müller-Lüdenscheidt " + nr + ";Jörg;Björn;Dr.;\r\n";
        text += "FN:Dr. Jörg Björn Müller-Lüdenscheidt " + nr + "\r\n";
        text += "ORG:Bäckerei Größe;Vertrieb\r\n";
        text += "item1.EMAIL;type=INTERNET;type=pref:joerg" + nr + "@example.org\r\n";
        text += "TEL;type=CELL;type=VOICE;type=pref:+49 170 " + nr + "\r\n";
        text += "item2.ADR;type=HOME;type=pref:;;Hauptstraße " + nr + ";Überlingen;;88662;Deutschland\r\n";
        // The fold is CRLF plus one space, and unfolding removes both, so the blank before the
        // break is what separates the two words.
        text += "NOTE:Eine längere Notiz\\, die über die Zeilenlänge hinausgeht und deshalb \r\n"
                " gefaltet ist\\nmit zweiter Zeile\r\n";
        // In each ten contacts, the one whose number ends in 9 gets no BDAY and the one ending in
        // 4 gets no year: i = 4 writes --0505, i = 5 writes 1935-06-06. Days stop at 28, so they
        // are valid in every month.
        if (i % 10 != 9) {
            const int monat = i % 12 + 1;
            const int tag = i % 28 + 1;
            char datum[16];
            if (i % 5 == 4)
                std::snprintf(datum, sizeof datum, "--%02d%02d", monat, tag);
            else
                std::snprintf(datum, sizeof datum, "%04d-%02d-%02d", 1930 + i % 90, monat, tag);
            text += std::string("BDAY;VALUE=date:") + datum + "\r\n";
        }
        text += "REV:2024-01-01T12:00:00Z\r\nEND:VCARD\r\n";
    }
    return text;
}

const std::vector<Termineintrag> &Eintraege(int n)
{
    // Holds one size at a time. Asking for another n replaces the rows behind references handed
    // out earlier, so a benchmark must not keep two sizes at once.
    static std::vector<Termineintrag> zeilen;
    if (static_cast<int>(zeilen.size()) != n)
        zeilen = bench::TerminTabelle(bench::TesteintraegeErzeugen(n, Heute)).eintraege();
    return zeilen;
}

void BM_VCardImport(benchmark::State &state)
{
    const std::string text = Adressbuch(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Importergebnis e = ImportAusText(text, "kontakte.vcf", Heute);
        benchmark::DoNotOptimize(e.zeilen.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_VCardImport)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_KalenderExport(benchmark::State &state)
{
    const std::vector<Termineintrag> &zeilen = Eintraege(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string ics = KalenderExportieren(zeilen, Jetzt);
        bytes = ics.size();
        benchmark::DoNotOptimize(ics.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The size of one export, a plain value and not a rate.
    state.counters["MiB"] = static_cast<double>(bytes) / (1024 * 1024);
}
BENCHMARK(BM_KalenderExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading the export back: the iCalendar half of a round trip.
void BM_KalenderImport(benchmark::State &state)
{
    const std::string ics = KalenderExportieren(Eintraege(static_cast<int>(state.range(0))), Jetzt);
    for (auto _ : state) {
        Importergebnis e = ImportAusText(ics, "kalender.ics", Heute);
        benchmark::DoNotOptimize(e.zeilen.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KalenderImport)->Arg(100000)->Unit(benchmark::kMillisecond);

// A phone's calendar of 10,000 series, each at its next date: weekly and
// daily ones for years, zoned, with a cancelled day and a moved instance.
void BM_WiederkehrendeTermine(benchmark::State &state)
{
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < state.range(0); ++i) {
        const std::string uid = "UID:reihe-" + std::to_string(i) + "\r\n";
        // The first dates lie in the first week of 2015, over 600 weekly or 1400 three-day steps
        // before Heute. The EXDATE is in UTC: 18:00Z is 19:00 in Berlin in December, the hour of
        // the series.
        ics += "BEGIN:VEVENT\r\n" + uid + "DTSTART;TZID=Europe/Berlin:2015010" + std::to_string(i % 7 + 1) +
               "T190000\r\n" + (i % 2 ? "RRULE:FREQ=WEEKLY\r\n" : "RRULE:FREQ=DAILY;INTERVAL=3\r\n") +
               "EXDATE:20261222T180000Z\r\nSUMMARY:Reihe\r\nEND:VEVENT\r\n";
        // The shared UID ties the instance to its series. Multiples of ten are even, so these are
        // all three-day series. For i = 0, starting on 1 January 2015, 29 December 2026 is 4380
        // days or 1460 steps later, and that date moves to the 30th.
        if (i % 10 == 0)
            ics += "BEGIN:VEVENT\r\n" + uid +
                   "RECURRENCE-ID;TZID=Europe/Berlin:20261229T190000\r\n"
                   "DTSTART;TZID=Europe/Berlin:20261230T190000\r\nSUMMARY:Reihe verlegt\r\nEND:VEVENT\r\n";
    }
    ics += "END:VCALENDAR\r\n";
    for (auto _ : state) {
        Importergebnis e = ImportAusText(ics, "kalender.ics", Heute);
        benchmark::DoNotOptimize(e.zeilen.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WiederkehrendeTermine)->Arg(10000)->Unit(benchmark::kMillisecond);

// 10,000 imported contacts against a table of 100,000 entries.
void BM_Abgleich(benchmark::State &state)
{
    const std::vector<Termineintrag> &vorhanden = Eintraege(static_cast<int>(state.range(0)));
    // Parsed once outside the loop, so only the comparison is timed. The benchmark's argument
    // sizes the existing table; the import stays at 10,000 contacts.
    const Importergebnis import = ImportAusText(Adressbuch(10000), "kontakte.vcf", Heute);
    for (auto _ : state) {
        Dublettenpruefung a = DublettenPruefen(vorhanden, import);
        benchmark::DoNotOptimize(a.neu.data());
    }
}
BENCHMARK(BM_Abgleich)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
