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

// The base headings as the window prepares them at start.
inline rimbel::ZellTabelle Basis()
{
    rimbel::ZellTabelle basis(rimbel::Tabellenart::Basiskoepfe, 4, 2);
    rimbel::KoepfeKopieren(Termine({}), basis);
    return basis;
}

} // namespace testhilfe
