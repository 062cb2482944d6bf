#include "data/termin.h"

#include <algorithm>
#include <utility>

namespace rimbel {

std::string Feldtext(std::string text)
{
    std::replace(text.begin(), text.end(), ';', ',');
    return text;
}

Termineintrag::Termineintrag(Zeile texte) : texte_(std::move(texte)), geburtstag_(IstGeburtstag(texte_))
{
    datumLesbar_ = TextAlsDatum(texte_[Spalte::Datum], datum_);
    fristLesbar_ = TextAlsZahl(texte_[Spalte::Frist], frist_);
}

Tag Termineintrag::datum() const
{
    return datumLesbar_ ? datum_ : TextZuDatum(texte_[Spalte::Datum]);
}

int Termineintrag::frist() const
{
    return fristLesbar_ ? frist_ : TextZuZahl(texte_[Spalte::Frist]);
}

Termin Termineintrag::termin() const
{
    const Tag d = datum();
    return {d, geburtstag_, frist(), information()};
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
