// One mirror of save.csv in the working directory with the calendar folder
// named by the argument, for a run under the fault library. Prints the report.
#include <cstdio>
#include <exception>

#include "abgleich/vdirabgleich.h"
#include "buch/terminbuch.h"

using namespace rimbel;

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const Tag heute = TagAusDatum(2024, 3, 15);
    try {
        Terminbuch buch;
        buch.laden(heute);
        std::printf("%s\n", BerichtText(Spiegeln(buch, argv[1], heute, 1710489600)).c_str());
    } catch (const std::exception &e) {
        std::printf("fehler: %s\n", e.what());
    }
    return 0;
}
