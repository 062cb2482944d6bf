/*
 * Takes changed folders in before the start list is read, so that the list already holds what they
 * brought.
 */
#include "faelle/faellig.h"

#include <stdexcept>

#include "abgleich/adressbuchstand.h"
#include "abgleich/vdirstand.h"

namespace rimbel {

bool OrdnerNoetig(const std::string &datei, Tag heute)
{
    // When the address book needs taking in, the calendar folder is not checked at all.
    return AdressbuchNoetig(datei) || AbgleichNoetig(datei, heute);
}

bool OrdnerEinnehmen(const std::string &datei, Tag heute, const Ordnereinnahme &einnehmen,
                     const Meldungsweg &melden)
{
    if (!OrdnerNoetig(datei, heute))
        return false;
    try {
        // Only std::runtime_error is reported and swallowed; other exceptions reach the caller.
        einnehmen();
    } catch (const std::runtime_error &e) {
        if (melden)
            melden(e.what());
    }
    // Also true after a reported failure.
    return true;
}

Startliste Faellig(const std::string &datei, Tag tag, Tag heute, const Ordnereinnahme &einnehmen,
                   const Meldungsweg &melden)
{
    if (einnehmen)
        OrdnerEinnehmen(datei, heute, einnehmen, melden);
    return StartlisteAusDatei(datei, tag);
}

} // namespace rimbel
