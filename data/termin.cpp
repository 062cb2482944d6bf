#include "data/termin.h"

namespace rimbel {

Tag DatumLesen(const Zeile &eintrag)
{
    return TextZuDatum(eintrag[Spalte::Datum]);
}

int FristLesen(const Zeile &eintrag)
{
    return TextZuZahl(eintrag[Spalte::Frist]);
}

Termin TerminLesen(const Zeile &eintrag)
{
    const Tag datum = DatumLesen(eintrag);
    return {datum, IstGeburtstag(eintrag), FristLesen(eintrag), eintrag[Spalte::Information]};
}

} // namespace rimbel
