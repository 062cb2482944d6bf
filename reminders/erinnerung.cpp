#include "reminders/erinnerung.h"

#include <algorithm>

#include "data/fehler.h"
#include "data/sortieren.h"
#include "data/termin.h"

namespace rimbel {

namespace {

constexpr int Auffuellbreite = 40;
constexpr int AlterGrenze = 100;
constexpr std::string_view HeuteMarke = " ***";

// Characters, not bytes: an umlaut must widen the padding by one, not two.
int Zeichenzahl(std::string_view utf8)
{
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Someone born on 29 February celebrates on 28 February in common years.
Tag Jahrestag(const Kalenderdatum &geburt, int jahr)
{
    int tag = geburt.tag;
    if (geburt.monat == 2 && tag == 29 && !IstSchaltjahr(jahr))
        tag = 28;
    return TagAusDatum(jahr, geburt.monat, tag);
}

// One conversion per entry feeds both the distance and the age.
struct Bewertung {
    double abstand;
    int geburtsjahr; // only for birthdays
};

Bewertung Bewerten(const Zeile &eintrag, Tag heute)
{
    const Tag datum = DatumLesen(eintrag);
    if (!IstGeburtstag(eintrag))
        return {datum + 0.5 - heute, 0};
    const Kalenderdatum geburt = DatumAusTag(datum);
    const int jahr = DatumAusTag(heute).jahr;
    return {static_cast<double>(Jahrestag(geburt, jahr) - heute), geburt.jahr};
}

std::string Zeilentext(const Zeile &eintrag, const Bewertung &b, int aktuellesJahr)
{
    const std::string &information = eintrag[Spalte::Information];
    if (!IstGeburtstag(eintrag))
        return information;
    std::string text = information;
    text += Altersanhang(information, aktuellesJahr - b.geburtsjahr);
    if (b.abstand == 0)
        text += HeuteMarke;
    return text;
}

// The j-th listed line makes the row count j + 1; rows below it are dropped,
// so a list that held more lines ends with exactly the listed ones.
void Eintragen(ZellTabelle &liste, int j, std::string datum, std::string text)
{
    liste.setzeZeilenzahl(j + 1);
    Zeile &zeile = liste.zeile(j);
    zeile = Zeile{};
    zeile[0] = std::move(datum);
    zeile[1] = std::move(text);
}

void Eintragen(ZellTabelle &liste, int j, const Zeile &eintrag, std::string text)
{
    Eintragen(liste, j, eintrag[Spalte::Datum], std::move(text));
}

// The list as ListeZeigen leaves it before its entries are looked at.
void ListeVorbereiten(ZellTabelle &liste, int sortModus)
{
    liste.leeren();
    liste.setzeZeilenzahl(2);
    GridSortieren(liste, 0, sortModus);
}

} // namespace

int TageKlammern(int tage)
{
    return std::clamp(tage, TageMin, TageMax);
}

void EintragPruefen(const Zeile &eintrag, Tag heute)
{
    Bewerten(eintrag, heute);
    FristLesen(eintrag);
}

double Tagesabstand(const Zeile &eintrag, Tag heute)
{
    return Bewerten(eintrag, heute).abstand;
}

std::optional<int> BekanntesAlter(int alter)
{
    if (alter > AlterGrenze)
        return std::nullopt;
    return alter;
}

std::string Altersanhang(std::string_view information, int alter)
{
    if (!BekanntesAlter(alter))
        return " (Alter unbekannt)";
    std::string kern = " (" + std::to_string(alter) + " Jahre)";
    const int fehlend = Auffuellbreite - Zeichenzahl(information) - Zeichenzahl(kern);
    if (fehlend <= 0)
        return kern;
    return std::string(static_cast<std::size_t>(fehlend), ' ') + kern;
}

std::string StatusText(int eintraege, int gelistet)
{
    std::string text(Trenner);
    text += std::to_string(eintraege);
    if (gelistet == 0) {
        text += " Termine geladen, darunter kein aktueller Termin";
    } else {
        text += " Termine geladen, davon ";
        text += std::to_string(gelistet);
        text += " angezeigt";
    }
    return text;
}

Listenergebnis ListeZeigen(const ZellTabelle &termine, ZellTabelle &liste, int tage, bool rueckschau,
                           int sortModus, Tag heute)
{
    ListeVorbereiten(liste, sortModus);

    const int aktuellesJahr = DatumAusTag(heute).jahr;
    // One day more than the setting: looking ahead D days must still reach an
    // appointment D days ahead, whose distance is D + 0.5.
    const double grenze = tage + 1;
    const int n = termine.datenzeilen();
    int gelistet = 0;
    for (int r = 1; r <= n; ++r) {
        const Zeile &eintrag = termine.zeile(r);
        const Bewertung b = Bewerten(eintrag, heute);
        const bool listen =
            rueckschau ? (-grenze < b.abstand && b.abstand <= 0) : (0 <= b.abstand && b.abstand <= grenze);
        if (listen) {
            ++gelistet;
            Eintragen(liste, gelistet, eintrag, Zeilentext(eintrag, b, aktuellesJahr));
        }
    }

    GridSortieren(liste, 0, sortModus);
    return {gelistet, StatusText(n, gelistet)};
}

Listenergebnis StartlisteZeigen(const ZellTabelle &termine, ZellTabelle &liste, int sortModus, Tag heute)
{
    const int aktuellesJahr = DatumAusTag(heute).jahr;
    const int n = termine.datenzeilen();
    int gelistet = 0;
    for (int r = 1; r <= n; ++r) {
        const Zeile &eintrag = termine.zeile(r);
        const int frist = FristLesen(eintrag);
        const Bewertung b = Bewerten(eintrag, heute);
        if (0 <= b.abstand && b.abstand <= frist) {
            ++gelistet;
            Eintragen(liste, gelistet, eintrag, Zeilentext(eintrag, b, aktuellesJahr));
        }
    }

    GridSortieren(liste, 0, sortModus);
    return {gelistet, StatusText(n, gelistet)};
}

StartlisteImDurchlauf::StartlisteImDurchlauf(Tag heute) : heute_(heute), jahr_(DatumAusTag(heute).jahr) {}

void StartlisteImDurchlauf::eintrag(const Zeile &eintrag)
{
    ++eintraege_;
    // Once a date has failed, the look-ahead list stops there and the
    // start-up list is never built: nothing after it matters.
    if (datumsfehler_)
        return;
    Bewertung b{};
    try {
        b = Bewerten(eintrag, heute_);
    } catch (const Konvertierungsfehler &) {
        datumsfehler_ = std::current_exception();
        return;
    }
    const bool vorschau = 0 <= b.abstand && b.abstand <= TageMax + 1;
    bool faellig = false;
    if (!fristfehler_) {
        try {
            const int frist = FristLesen(eintrag);
            faellig = 0 <= b.abstand && b.abstand <= frist;
        } catch (const Konvertierungsfehler &) {
            fristfehler_ = std::current_exception();
        }
    }
    if (!vorschau && !faellig)
        return;
    Listenzeile zeile{b.abstand, eintrag[Spalte::Datum], Zeilentext(eintrag, b, jahr_)};
    if (faellig) {
        const bool geburtstag = IstGeburtstag(eintrag);
        // The distance counts whole days from today for a birthday and half
        // a day more for an appointment; either way this is its day.
        faellig_.push_back({zeile.datum, zeile.text, heute_ + static_cast<Tag>(b.abstand),
                            eintrag[Spalte::Information], geburtstag,
                            geburtstag ? BekanntesAlter(jahr_ - b.geburtsjahr) : std::nullopt});
    }
    if (vorschau)
        vorschau_.push_back(std::move(zeile));
}

Listenergebnis StartlisteImDurchlauf::abschliessen(ZellTabelle &liste, int tage, int sortModus)
{
    if (datumsfehler_)
        std::rethrow_exception(datumsfehler_);

    ListeVorbereiten(liste, sortModus);
    const double grenze = TageKlammern(tage) + 1;
    int j = 0;
    for (const Listenzeile &z : vorschau_)
        if (z.abstand <= grenze)
            Eintragen(liste, ++j, z.datum, z.text);
    GridSortieren(liste, 0, sortModus);

    if (fristfehler_)
        std::rethrow_exception(fristfehler_);
    int k = 0;
    for (const FaelligerEintrag &z : faellig_)
        Eintragen(liste, ++k, z.datum, z.text);
    GridSortieren(liste, 0, sortModus);
    return {k, StatusText(eintraege_, k)};
}

} // namespace rimbel
