#pragma once

#include <string>

#include "data/datumstext.h"
#include "data/tabelle.h"

namespace rimbel {

// Old: an appointment (any kind but "*", series rows included) dated before
// `heute`. Throws Konvertierungsfehler on a date that does not convert,
// whatever the kind.
bool IstAlt(const Termineintrag &eintrag, Tag heute);

// Every date is converted, birthdays too: a bad one throws before the user is
// asked anything.
int AlteTermineZaehlen(const Termintabelle &termine, Tag heute);

// Removes the old rows in one stable pass: the rest keep their order, as when
// deleting from the last row up one by one. All dates are converted before a
// row moves, so on Konvertierungsfehler the table is unchanged. Returns how
// many rows went.
int AlteTermineLoeschen(Termintabelle &termine, Tag heute);

// The question before the purge, also when there is nothing to delete.
std::string AlteTermineFrage(int anzahl, Tag heute);

// The status line after the purge of `anzahl` (at least one) rows.
std::string AlteTermineGeloescht(int anzahl);

} // namespace rimbel
