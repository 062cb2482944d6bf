#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ansicht/fensterhinweis.h"
#include "data/datumstext.h"
#include "reminders/serie.h"

namespace rimbel {

class Hauptansicht;
class Uhr;

// The captions of the two number fields: a number that does not convert is
// named by them.
inline constexpr std::string_view AnzahlBeschriftung = "Zyklenanzahl";
inline constexpr std::string_view IntervallBeschriftung = "Tage";

// The series window's fields as the user filled them in, as typed.
struct Serieneingabe {
    Serienart art = Serienart::Monatlich;
    Tag beginn = 0;
    std::string intervall; // read for Zyklisch only
    std::string anzahl;
    std::string frist;
    std::string information;
};

// What a command put into the series window's fields; a field without a
// value keeps what it shows.
struct Serienfelder {
    std::optional<Serienart> art = std::nullopt;
    std::optional<Tag> beginn = std::nullopt;
    std::optional<std::string> intervall = std::nullopt;
    std::optional<std::string> information = std::nullopt;
    bool operator==(const Serienfelder &) const = default;
};

// Everything the series window shows that follows from its view state.
struct Serienzustand {
    // False until the window was first opened: the controls stay as designed.
    bool geoeffnet = false;
    std::string programm; // Panel0
    std::string status;   // Panel1
    bool intervallAktiv = false;
    bool anzahlAktiv = false;
    bool uebernehmenAktiv = false;
    Serienfelder felder;
    // Counts the commands that set the fields: the window fills them only
    // when it changed, so what the user typed stays otherwise.
    int felderStand = 0;
    Tag heute = 0;

    bool operator==(const Serienzustand &) const = default;
};

// The series window's state without the window: it reads what the user
// typed, and the series goes into the book through the main window's view
// state, which checks it as every entry. A command that throws leaves the
// state as it was.
class Serienansicht {
  public:
    Serienansicht(Hauptansicht &haupt, const Uhr &uhr);

    Serienzustand zustand() const;

    // The main window's menu command: reset to today, monthly, the days
    // setting as the interval and an empty information.
    void oeffnen();
    // "zyklisch, aller" chosen: the interval takes input. Choosing another
    // kind leaves it so.
    void zyklischGewaehlt();
    // The information changed: the count takes input and "übernehmen" is
    // enabled.
    void informationGeaendert();
    // "übernehmen": the count and, for Zyklisch, the interval must be whole
    // numbers (Konvertierungsfehler naming the field); then the book adds
    // the series in one step (Unausfuehrbar or Dateifehler, nothing added) and the
    // window is reset for the next one. Returns what the main window has to
    // tell of the step, with what the folders had to tell.
    Fensterergebnis<Fensterhinweise> uebernehmen(const Serieneingabe &eingabe);

  private:
    void felderSetzen(Serienfelder felder);

    Hauptansicht &haupt_;
    const Uhr &uhr_;
    bool geoeffnet_ = false;
    std::string status_;
    bool intervallAktiv_ = false;
    bool anzahlAktiv_ = false;
    bool uebernehmenAktiv_ = false;
    Serienfelder felder_;
    int felderStand_ = 0;
};

// A whole number typed into the field captioned `beschriftung`; the
// conversion error names the field.
int ZahlImFeld(std::string_view beschriftung, const std::string &text);

} // namespace rimbel
