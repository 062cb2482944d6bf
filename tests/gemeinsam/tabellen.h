#pragma once

#include <string>
#include <vector>

#include "data/tabelle.h"

// Tables the core tests start from, and what they hold.
namespace testhilfe {

// An appointment table of entries with these texts.
inline rimbel::Termintabelle Termine(const std::vector<rimbel::Zeile> &daten)
{
    rimbel::Termintabelle t;
    for (const rimbel::Zeile &z : daten)
        t.eintraege().emplace_back(z);
    return t;
}

// The reminder list's lines as the grid shows them: date text and line text.
inline std::vector<rimbel::Zeile> Texte(const rimbel::Erinnerungsliste &liste)
{
    std::vector<rimbel::Zeile> zeilen;
    for (const rimbel::Listeneintrag &e : liste)
        zeilen.push_back({e.datumText, e.text, "", ""});
    return zeilen;
}

// The entries of these texts, in this order.
inline std::vector<rimbel::Termineintrag> Eintraege(const std::vector<rimbel::Zeile> &texte)
{
    return Termine(texte).eintraege();
}

} // namespace testhilfe
