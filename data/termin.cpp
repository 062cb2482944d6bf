/*
 * Reads an entry's stored texts once into values, with flags telling which of them could be read.
 * A failed reading stays a flag until its value is asked for; the text is then converted again by
 * the throwing function.
 */
#include "data/termin.h"

#include <algorithm>
#include <utility>

namespace rimbel {

std::string Feldtext(std::string text)
{
    std::replace(text.begin(), text.end(), ';', ',');
    return text;
}

// `datum` and `frist` are declared first, so they exist before the readings
// that fill them.
Terminlesung::Terminlesung(const Zeile &texte)
    : geburtstag(IstGeburtstag(texte)), datumLesbar(TextAlsDatum(texte[Spalte::Datum], datum)),
      fristLesbar(TextAlsZahl(texte[Spalte::Frist], frist))
{
}

Tag DatumVon(const Zeile &texte, const Terminlesung &lesung)
{
    return lesung.datumLesbar ? lesung.datum : TextZuDatum(texte[Spalte::Datum]);
}

int FristVon(const Zeile &texte, const Terminlesung &lesung)
{
    return lesung.fristLesbar ? lesung.frist : TextZuZahl(texte[Spalte::Frist]);
}

// `texte_` must stay declared before `lesung_`, which is built from the texts already moved in.
Termineintrag::Termineintrag(Zeile texte) : texte_(std::move(texte)), lesung_(texte_) {}

Termin Termineintrag::termin() const
{
    // Read ahead of frist(), so the date's error comes first when neither text reads.
    const Tag d = datum();
    return {d, lesung_.geburtstag, frist(), information()};
}

std::vector<Zeile> Texte(std::span<const Termineintrag> eintraege)
{
    std::vector<Zeile> texte;
    texte.reserve(eintraege.size());
    for (const Termineintrag &e : eintraege)
        texte.push_back(e.texte());
    return texte;
}

} // namespace rimbel
