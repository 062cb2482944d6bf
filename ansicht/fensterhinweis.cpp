/*
 * Merges folder messages field by field and joins them on request.
 */
#include "ansicht/fensterhinweis.h"

namespace rimbel {

void Ordnerhinweis::folgen(const Ordnerhinweis &spaeter)
{
    // An empty later message erases nothing.
    if (!spaeter.kalenderordner.empty())
        kalenderordner = spaeter.kalenderordner;
    if (!spaeter.adressbuch.empty())
        adressbuch = spaeter.adressbuch;
}

std::string Ordnerhinweis::text() const
{
    // At most one is non-empty here, so no separator is needed.
    if (kalenderordner.empty() || adressbuch.empty())
        return kalenderordner + adressbuch;
    return kalenderordner + "\n\n" + adressbuch;
}

} // namespace rimbel
