// Writes the same entries twice, as save.csv and as a reminder file for the
// comparison run of vergleich_remind.sh:
//   bench_daten ANZAHL VERZEICHNIS
// Dates are spread around the real today, which both programs then read.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "data/datendatei.h"
#include "data/uhr.h"
#include "testdaten.h"

using namespace rimbel;

namespace {

const char *const Monate[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// '[' opens an expression in a reminder body.
std::string RemText(std::string text)
{
    for (char &c : text) {
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Aufruf: bench_daten ANZAHL VERZEICHNIS\n");
        return 1;
    }
    try {
        const int anzahl = std::stoi(argv[1]);
        const std::string verzeichnis = argv[2];
        const auto eintraege = bench::TesteintraegeErzeugen(anzahl, Systemuhr().heute());

        GridSpeichern(bench::TerminTabelle(eintraege), 7, verzeichnis + "/save.csv");

        std::ofstream rem(verzeichnis + "/termine.rem", std::ios::binary | std::ios::trunc);
        for (const auto &e : eintraege) {
            const Kalenderdatum d = DatumAusTag(e.datum);
            rem << "REM " << d.tag << ' ' << Monate[d.monat - 1];
            if (!e.geburtstag)
                rem << ' ' << d.jahr; // a birthday recurs every year
            rem << " +" << e.frist << " MSG " << RemText(e.information) << '\n';
        }
        rem.flush();
        if (!rem) {
            std::fprintf(stderr, "bench_daten: termine.rem konnte nicht geschrieben werden\n");
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_daten: %s\n", e.what());
        return 1;
    }
    return 0;
}
