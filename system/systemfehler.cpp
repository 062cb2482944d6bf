/*
 * Turns an errno value into a short German phrase without a final full stop, which callers put
 * after a colon in their own messages. The number comes in as an argument and errno is not read
 * here, so the caller must take it before another call changes it.
 */
#include "system/systemfehler.h"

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
    // Kept apart from ENOSPC: a quota can be used up while the disk still has room.
    case EDQUOT:
        return "Speicherplatz-Kontingent (Quota) erschöpft";
    case EROFS:
        return "das Dateisystem ist schreibgeschützt";
    // Besides the system's own limit, GanzLesen reports this number for a file larger than its
    // caller allows, so the wording has to fit both.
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
    // EWOULDBLOCK has the same value on Linux, so a refused non-blocking lock gets this text too;
    // a separate label for it would not compile.
    case EAGAIN:
        return "die Datei ist vorübergehend gesperrt";
    case EINVAL:
        return "ungültiger Vorgang für diese Datei";
    case ENXIO:
    case ENODEV:
        return "kein solches Gerät";
    case ESTALE:
        return "veralteter Netzwerk-Dateiverweis";
    case ENOTEMPTY:
        return "das Verzeichnis ist nicht leer";
    // Reaches a caller only where SIGPIPE is ignored, blocked or handled; by default the signal
    // ends the process first.
    case EPIPE:
        return "der Empfänger hat die Ausgabe geschlossen";
    case EBADF:
        return "ungültiger Dateideskriptor";
    case EINTR:
        return "durch ein Signal unterbrochen";
    case ENOLCK:
        return "keine Dateisperre verfügbar";
    case ENOEXEC:
        return "die Datei ist kein ausführbares Programm";
    case E2BIG:
        return "die Argumentliste ist zu lang";
    case ESPIPE:
        return "in dieser Datei ist keine Positionierung möglich";
    case EOVERFLOW:
        return "der Wert ist zu groß für den Datentyp";
    // On Linux ENOTSUP is the same number and is covered here.
    case EOPNOTSUPP:
        return "der Vorgang wird nicht unterstützt";
    case ENOSYS:
        return "die Funktion ist auf diesem System nicht vorhanden";
    case ETIMEDOUT:
        return "Zeitüberschreitung";
    case ECONNREFUSED:
        return "Verbindung abgelehnt";
    case ECONNRESET:
        return "die Verbindung wurde von der Gegenseite zurückgesetzt";
    case ENOTCONN:
        return "keine Verbindung";
    case ENETUNREACH:
        return "das Netzwerk ist nicht erreichbar";
    case EHOSTUNREACH:
        return "der Rechner ist nicht erreichbar";
    default:
        // Numbers without a phrase of their own, 0 included, keep the number in the text so that
        // the error can still be looked up. The words from strerror are copied into the result at
        // once, as a later call may overwrite its buffer.
        return "Systemfehler " + std::to_string(fehlernummer) + " (" + std::strerror(fehlernummer) + ")";
    }
}

} // namespace rimbel
