#include "systemfehler.h"

#include <cerrno>
#include <cstring>

namespace rimbel {

std::string SystemfehlerText(int fehlernummer)
{
    switch (fehlernummer) {
    case ENOENT:
        return "Datei oder Verzeichnis nicht gefunden";
    case EACCES:
    case EPERM:
        return "keine Berechtigung";
    case ENOSPC:
        return "kein Speicherplatz mehr auf dem Datenträger";
    case EDQUOT:
        return "Speicherplatz-Kontingent (Quota) erschöpft";
    case EROFS:
        return "das Dateisystem ist schreibgeschützt";
    case EFBIG:
        return "die Datei überschreitet die zulässige Dateigröße";
    case EISDIR:
        return "ist ein Verzeichnis";
    case ENOTDIR:
        return "ein Teil des Pfades ist kein Verzeichnis";
    case EIO:
        return "Ein-/Ausgabefehler des Datenträgers";
    case ENAMETOOLONG:
        return "der Dateiname ist zu lang";
    case ELOOP:
        return "zu viele symbolische Verknüpfungen";
    case EMFILE:
    case ENFILE:
        return "zu viele offene Dateien";
    case ETXTBSY:
    case EBUSY:
        return "die Datei ist in Benutzung";
    case ENOMEM:
        return "nicht genug Arbeitsspeicher";
    case EEXIST:
        return "die Datei existiert bereits";
    case EXDEV:
        return "Quelle und Ziel liegen auf verschiedenen Dateisystemen";
    case EAGAIN:
        return "die Datei ist vorübergehend gesperrt";
    case EINVAL:
        return "ungültiger Vorgang für diese Datei";
    case ENXIO:
    case ENODEV:
        return "kein solches Gerät";
    case ESTALE:
        return "veralteter Netzwerk-Dateiverweis";
    default:
        return "Systemfehler " + std::to_string(fehlernummer) + " (" + std::strerror(fehlernummer) + ")";
    }
}

} // namespace rimbel
