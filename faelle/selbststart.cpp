/*
 * Switches the start at log-in or the daily notification on or off and words the outcome.
 * SelbststartSchalten does the work and records it in a Schaltbericht; Terminalbericht and
 * Fensterbericht only read that record, one for the terminal and one for the window. Both look at
 * ohneProgramm first, because nothing was switched then, and go on to the kind, ein and
 * eingetragen. SelbststartLesen stands apart and reads the present state without changing it.
 */
#include "faelle/selbststart.h"

#include "system/autostart.h"
#include "system/zeitplan.h"

namespace rimbel {

Schaltbericht SelbststartSchalten(Selbststart art, bool ein, const std::string &programm,
                                  const std::string &verzeichnis)
{
    Schaltbericht b;
    b.art = art;
    b.ein = ein;
    b.verzeichnis = verzeichnis;
    b.programm = programm;
    // Only switching on needs the program's path; switching off works with an empty one.
    if (ein && programm.empty()) {
        b.ohneProgramm = true;
        return b;
    }
    // This kind returns without reloading the service manager, so sofort is not set here; the
    // reports read it only for the daily kind.
    if (art == Selbststart::Anmeldung) {
        if (ein) {
            b.datei = AutostartEinschalten(programm, verzeichnis);
            b.eingetragen = true;
        } else {
            // Named before it is gone, so the report can say what went.
            b.datei = AutostartDatei(verzeichnis);
            // False means there was no entry to remove, which the reports word differently from a
            // removal.
            b.eingetragen = AutostartAusschalten(verzeichnis);
        }
        return b;
    }
    if (ein) {
        // Of what was set up, only the timer's path is kept for the report. Switching off leaves
        // datei unset, so the texts for that case name no file.
        b.datei = ZeitplanEinschalten(programm, verzeichnis).timer;
        b.eingetragen = true;
    } else {
        b.eingetragen = ZeitplanAusschalten(verzeichnis);
    }
    // The running service manager learns of the change now; without one the
    // files count from the next log-in.
    b.sofort = NutzerdienstNeuLaden(verzeichnis, ein);
    return b;
}

// An exception leaves the remaining fields at their initial values: if the second query throws,
// the answer of the first is kept.
Selbststartstand SelbststartLesen(const std::string &verzeichnis) noexcept
{
    Selbststartstand stand;
    try {
        stand.anmeldung = AutostartVorhanden(verzeichnis);
        stand.taeglich = ZeitplanVorhanden(verzeichnis);
    } catch (const std::exception &) {
        // No configuration directory: no entry either.
    }
    return stand;
}

// Paths go through anzeigbar before they enter the text, which the caller supplies as a plain
// function. The switching outcomes end with a line break; the text for an unknown program does
// not.
std::string Terminalbericht(const Schaltbericht &b, std::string (*anzeigbar)(std::string_view))
{
    if (b.ohneProgramm)
        return "Der Pfad des Programms ist nicht bekannt.";
    const std::string verzeichnis = anzeigbar(b.verzeichnis);
    if (b.art == Selbststart::Anmeldung) {
        if (b.ein)
            return "Autostart eingeschaltet: " + anzeigbar(b.datei) + "\nBeim Anmelden startet " +
                   anzeigbar(b.programm) + " -auto im Verzeichnis " + verzeichnis + "\n";
        if (b.eingetragen)
            return "Autostart für " + verzeichnis + " ausgeschaltet.\n";
        return "Für " + verzeichnis + " war kein Autostart eingetragen.\n";
    }
    std::string text;
    if (b.ein)
        text = "Tägliche Benachrichtigung eingeschaltet: " + anzeigbar(b.datei) + "\n" +
               "Täglich um 8 Uhr und kurz nach dem Anmelden zeigt " + anzeigbar(b.programm) +
               " --benachrichtigen, was in " + verzeichnis + " ansteht.\n";
    else if (b.eingetragen)
        text = "Tägliche Benachrichtigung für " + verzeichnis + " ausgeschaltet.\n";
    else
        text = "Für " + verzeichnis + " war keine tägliche Benachrichtigung eingetragen.\n";
    // Added only after switching on: the timer is set up, but the running service manager has not
    // taken it over.
    if (b.ein && !b.sofort)
        text += "Der systemd-Dienst des Benutzers läuft nicht oder ließ sich nicht erreichen; "
                "der Timer gilt ab der nächsten Anmeldung.\n";
    return text;
}

// Paths are inserted as they are, without the conversion Terminalbericht applies. The list gesucht
// is used only when the program was not found.
std::string Fensterbericht(const Schaltbericht &b, const std::vector<std::string> &gesucht)
{
    const bool anmeldung = b.art == Selbststart::Anmeldung;
    if (b.ohneProgramm) {
        std::string liste;
        // The break goes before each path except the first, so "a" and "b" give "a\nb" with none
        // at the end.
        for (const std::string &pfad : gesucht)
            liste += (liste.empty() ? "" : "\n") + pfad;
        return anmeldung ? "Das Programm rimbel, das beim Anmelden starten soll, wurde nicht gefunden. "
                           "Gesucht wurde:\n" +
                               liste + "\n\nDer Start beim Anmelden bleibt ausgeschaltet."
                         : "Das Programm rimbel, das täglich benachrichtigen soll, wurde nicht gefunden. "
                           "Gesucht wurde:\n" +
                               liste + "\n\nDie tägliche Benachrichtigung bleibt ausgeschaltet.";
    }
    if (anmeldung) {
        if (b.ein)
            return "Beim Anmelden startet jetzt\n" + b.programm + " -auto\nim Verzeichnis " + b.verzeichnis +
                   ".\nEingetragen in: " + b.datei;
        // The path can still be named because SelbststartSchalten recorded it before removing the
        // entry.
        if (b.eingetragen)
            return "Der Start beim Anmelden für " + b.verzeichnis +
                   " ist ausgeschaltet.\nEntfernt wurde: " + b.datei;
        return "Für " + b.verzeichnis + " war kein Start beim Anmelden eingetragen.";
    }
    if (b.ein)
        return "Täglich um 8 Uhr und kurz nach dem Anmelden zeigt jetzt\n" + b.programm +
               " --benachrichtigen\nals Benachrichtigung, was in " + b.verzeichnis +
               " ansteht.\nEingetragen in: " + b.datei +
               (b.sofort ? "" : "\nDer Timer gilt ab der nächsten Anmeldung.");
    if (b.eingetragen)
        return "Die tägliche Benachrichtigung für " + b.verzeichnis + " ist ausgeschaltet.";
    return "Für " + b.verzeichnis + " war keine tägliche Benachrichtigung eingetragen.";
}

} // namespace rimbel
