#pragma once

#include <string_view>

#include "data/datumstext.h"
#include "data/zelltabelle.h"

namespace rimbel {

// What a row of the appointment table means: its date as a day number,
// whether it is a birthday, its lead time in days and its text. The row
// keeps the texts as they are stored (a file another program wrote keeps
// its spelling of a date); a rule reads the row into a Termin once and works
// on that.
struct Termin {
    Tag datum = 0;
    bool geburtstag = false;
    int frist = 0;
    std::string_view information; // the row's own text: valid as long as the row
};

// Only "*" marks a birthday; every other mark is an appointment.
inline bool IstGeburtstag(const Zeile &eintrag)
{
    return eintrag[Spalte::Art] == KennungGeburtstag;
}

// The row's date. Throws Konvertierungsfehler naming the text.
Tag DatumLesen(const Zeile &eintrag);

// The row's lead time. Throws Konvertierungsfehler naming the text.
int FristLesen(const Zeile &eintrag);

// The whole row, its date read first. Throws Konvertierungsfehler naming
// the first text that does not convert.
Termin TerminLesen(const Zeile &eintrag);

} // namespace rimbel
