#pragma once

#include <vector>

#include "data/zelltabelle.h"

// Tables the core tests start from.
namespace testhilfe {

// An appointment table with its headings and these data rows.
inline rimbel::ZellTabelle Termine(const std::vector<rimbel::Zeile> &daten)
{
    rimbel::ZellTabelle t(rimbel::Tabellenart::Termine, 4, 1);
    rimbel::KoepfeSetzen(t);
    t.zeilen().insert(t.zeilen().end(), daten.begin(), daten.end());
    return t;
}

} // namespace testhilfe
