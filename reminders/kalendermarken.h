#pragma once

#include <bitset>

#include "data/tabelle.h"

namespace rimbel {

// The days of one month that have an entry: an appointment on its date, a
// birthday on its anniversary (29 February on 28 February in common years,
// as the reminder list counts it; nothing before the year of birth). Bit d
// stands for day d (1..31); bit 0 stays clear. One pass over the table; a
// date that does not read is skipped, the reminder list reports it.
std::bitset<32> TageMitEintrag(const Termintabelle &termine, int jahr, int monat);

} // namespace rimbel
