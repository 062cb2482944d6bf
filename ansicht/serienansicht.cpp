/*
 * Keeps the state of the series window and turns its typed input into a series for the book.
 * Commands change the private members, and zustand() copies them into a snapshot for display.
 * uebernehmen() converts the numbers, passes the series to haupt_ and then resets the form.
 */
#include "ansicht/serienansicht.h"

#include <utility>

#include "ansicht/hauptansicht.h"
#include "data/fehler.h"
#include "data/uhr.h"
#include "reminders/erinnerung.h"

namespace rimbel {

int ZahlImFeld(std::string_view beschriftung, const std::string &text)
{
    try {
        return TextZuZahl(text);
    } catch (const Konvertierungsfehler &fehler) {
        // Rethrown as the same type, so callers catch one error; the text becomes "Zyklenanzahl: "
        // plus the original message.
        throw Konvertierungsfehler(std::string(beschriftung) + ": " + fehler.what());
    }
}

Serienansicht::Serienansicht(Hauptansicht &haupt, const Uhr &uhr) : haupt_(haupt), uhr_(uhr) {}

Serienzustand Serienansicht::zustand() const
{
    Serienzustand z;
    z.geoeffnet = geoeffnet_;
    z.programm = "Rimbel 10";
    z.status = status_;
    z.intervallAktiv = intervallAktiv_;
    z.anzahlAktiv = anzahlAktiv_;
    z.uebernehmenAktiv = uebernehmenAktiv_;
    z.felder = felder_;
    z.felderStand = felderStand_;
    z.heute = uhr_.heute();
    return z;
}

void Serienansicht::felderSetzen(Serienfelder felder)
{
    felder_ = std::move(felder);
    // Counts up even when the values equal the previous ones, so a repeated reset still overwrites
    // what was typed since.
    ++felderStand_;
}

void Serienansicht::oeffnen()
{
    geoeffnet_ = true;
    felderSetzen({.art = Serienart::Monatlich,
                  .beginn = uhr_.heute(),
                  .intervall = std::to_string(haupt_.tage()),
                  .information = ""});
    anzahlAktiv_ = false;
    intervallAktiv_ = false;
    uebernehmenAktiv_ = false;
    status_ = std::string(Trenner) + " zyklische Terminfolge entsteht";
}

void Serienansicht::zyklischGewaehlt()
{
    intervallAktiv_ = true;
}

void Serienansicht::informationGeaendert()
{
    uebernehmenAktiv_ = true;
    anzahlAktiv_ = true;
}

Fensterergebnis<Fensterhinweise> Serienansicht::uebernehmen(const Serieneingabe &eingabe)
{
    Serie serie;
    serie.art = eingabe.art;
    serie.beginn = eingabe.beginn;
    // Both throw before any row is added.
    serie.anzahl = ZahlImFeld(AnzahlBeschriftung, eingabe.anzahl);
    // For other kinds the interval text is not converted, so unusable text there cannot stop the
    // series.
    if (serie.art == Serienart::Zyklisch)
        serie.intervall = ZahlImFeld(IntervallBeschriftung, eingabe.intervall);
    serie.frist = eingabe.frist;
    serie.information = eingabe.information;
    // Must come before the resets below: if it throws, fields, flags and status are still
    // untouched.
    Fensterergebnis<Fensterhinweise> ergebnis = haupt_.serieAnlegen(serie);

    // Ready for the next series; count, lead and information stay.
    felderSetzen({.art = Serienart::Monatlich, .beginn = uhr_.heute(), .intervall = "7"});
    // anzahlAktiv_ is left alone because count and information stay; uebernehmenAktiv_ returns
    // with the next informationGeaendert().
    intervallAktiv_ = false;
    uebernehmenAktiv_ = false;
    status_ = std::string(Trenner) + "neue zyklische Terminfolge gesichert";
    return ergebnis;
}

} // namespace rimbel
