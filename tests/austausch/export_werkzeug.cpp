// Writes the calendar export of a data file to standard output, for the test
// that reads it with another iCalendar implementation.
// Use: austausch_export DATENDATEI [SEKUNDEN-SEIT-1970]
#include <cstdlib>
#include <exception>
#include <iostream>
#include <span>
#include <string>

#include "austausch/austausch.h"
#include "data/datendatei.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "Aufruf: austausch_export DATENDATEI [SEKUNDEN-SEIT-1970]\n";
        return 2;
    }
    try {
        rimbel::Termintabelle termine;
        rimbel::GridLaden(termine, argv[1], rimbel::TagAusDatum(2025, 1, 1));
        const std::time_t jetzt = argc > 2 ? std::atoll(argv[2]) : 1765800000;
        std::cout << rimbel::KalenderExportieren(termine.eintraege(), jetzt);
        return 0;
    } catch (const std::exception &e) {
        std::cerr << e.what() << '\n';
        return 2;
    }
}
