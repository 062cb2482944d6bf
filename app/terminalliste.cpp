/*
 * Runs the caller's computation, maps each exception to a message and an exit code, and writes the
 * finished text in one go, so a failed computation prints no partial list.
 */
#include "app/terminalliste.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "app/kommandozeile.h"
#include "data/fehler.h"

namespace rimbel {

int ListeZeigen(const std::function<Startliste()> &berechnen)
{
    Startliste s;
    // The messages quote the offending text from the file, so they are made
    // safe for the terminal like the list itself.
    try {
        s = berechnen();
    } catch (const Konvertierungsfehler &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    } catch (const Dateifehler &e) {
        std::fprintf(stderr, "rimbel: %s\n", Anzeigbar(e.what()).c_str());
        return ExitDatenfehler;
    } catch (const std::bad_alloc &) {
        // Must be caught before std::exception, its base class, which would report it as
        // unexpected.
        std::fprintf(stderr, "rimbel: Für die Liste reicht der Arbeitsspeicher nicht.\n");
        return ExitFehler;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "rimbel: Unerwarteter Fehler: %s\n", Anzeigbar(e.what()).c_str());
        return ExitFehler;
    }

    std::string ausgabe;
    for (const Listeneintrag &z : s.liste) {
        // Anzeigbar turns a line break into '?', so an entry stays on one line; tabs pass through
        // unchanged.
        ausgabe += Anzeigbar(z.datumText);
        ausgabe += '\t';
        ausgabe += Anzeigbar(z.text);
        ausgabe += '\n';
    }
    // Written even when the list is empty.
    ausgabe += Anzeigbar(s.ergebnis.status);
    ausgabe += '\n';
    return Ausgeben(ausgabe);
}

} // namespace rimbel
