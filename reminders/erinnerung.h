#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/datumstext.h"
#include "data/tabelle.h"

namespace rimbel {

// Begins every status text and several messages.
inline constexpr std::string_view Trenner = "  .:. ";

inline constexpr int TageMin = 2;
inline constexpr int TageMax = 45;
int TageKlammern(int tage);

// Appointment: date + 0.5 - today. Birthday: anniversary in today's year at
// midnight - today (29 February falls on 28 February in other years).
// Throws Konvertierungsfehler on a bad date.
double Tagesabstand(const Termineintrag &eintrag, Tag heute);

// The age a birthday reaches, or none beyond 100 years (a birth year typed
// wrong, or unknown).
std::optional<int> BekanntesAlter(int alter);

// " (n Jahre)" padded with leading spaces until information + suffix fill 40
// characters, or " (Alter unbekannt)" beyond 100 years.
std::string Altersanhang(std::string_view information, int alter);

// What the lists need of an entry: a date that converts (and, for a
// birthday, an anniversary in today's year) and a lead time that is a whole
// number. Throws Konvertierungsfehler naming the text, as the lists would.
void EintragPruefen(const Termineintrag &eintrag, Tag heute);
// The same for texts read as `lesung`, not kept as an entry.
void EintragPruefen(const Zeile &texte, const Terminlesung &lesung, Tag heute);

// "<Trenner>N Termine geladen, darunter kein aktueller Termin" or
// "<Trenner>N Termine geladen, davon k angezeigt".
std::string StatusText(int eintraege, int gelistet);

struct Listenergebnis {
    int gelistet = 0;
    std::string status;
};

// Rebuilds the reminder list from the days setting, looking ahead or back, and
// sorts it by date. On a Konvertierungsfehler the lines made so far stay.
Listenergebnis ListeZeigen(const Termintabelle &termine, Erinnerungsliste &liste, int tage, bool rueckschau,
                           int sortModus, Tag heute);

// The start-up list: each entry by its own lead time. When nothing is due the
// list keeps what it held. On a Konvertierungsfehler the list is not sorted.
Listenergebnis StartlisteZeigen(const Termintabelle &termine, Erinnerungsliste &liste, int sortModus,
                                Tag heute);

// A due entry as a message tells it, besides the line the list shows.
struct FaelligerEintrag {
    std::string datum; // as stored
    std::string text;  // as the list shows it
    Tag tag = 0;       // the day it falls on: its date, or a birthday's anniversary this year
    std::string information;
    bool geburtstag = false;
    std::optional<int> alter; // the age a birthday reaches, when it is known
    bool operator==(const FaelligerEintrag &) const = default;
};

// The start-up list in one pass over the entries, for a caller that keeps no
// appointment table (the terminal list of a large file). Fed every entry in
// table order, it gives the list and status that ListeZeigen (looking ahead)
// followed by StartlisteZeigen give, and throws the error they would raise
// first: the first date that does not convert, else the first bad lead.
class StartlisteImDurchlauf {
  public:
    explicit StartlisteImDurchlauf(Tag heute);
    // Only the entries it lists are kept, so `texte` may be a buffer the
    // caller reuses.
    void eintrag(const Zeile &texte, const Terminlesung &lesung);
    // `tage` is clamped to TageMin..TageMax.
    Listenergebnis abschliessen(Erinnerungsliste &liste, int tage, int sortModus);
    // The due entries in file order, once abschliessen has listed them.
    const std::vector<FaelligerEintrag> &faellige() const { return faellig_; }

  private:
    struct Listenzeile {
        double abstand;
        Listeneintrag eintrag;
    };
    Tag heute_;
    int jahr_;
    int eintraege_ = 0;
    std::vector<Listenzeile> vorschau_; // everything the widest look-ahead could list
    std::vector<FaelligerEintrag> faellig_;
    std::vector<Listeneintrag> faelligeZeilen_; // as the list shows them
    std::exception_ptr datumsfehler_;
    std::exception_ptr fristfehler_;
};

// Whether a start list has anything due; a start at log-in with nothing due
// ends unseen.
inline bool EtwasFaellig(const Listenergebnis &startliste)
{
    return startliste.gelistet > 0;
}

} // namespace rimbel
