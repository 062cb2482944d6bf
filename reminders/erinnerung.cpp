/*
 * Decides which entries belong in the reminder list and builds their lines. Bewerten turns a date
 * and its kind into a distance from today, which is compared either with the days setting or with
 * the entry's own lead time. ListeZeigen and StartlisteZeigen do this over a table, while
 * StartlisteImDurchlauf takes entries one at a time and reproduces both calls in sequence, down to
 * which error comes first. A change to limits, line text or sorting in the table functions must
 * therefore be made in the one-pass class too.
 */
#include "reminders/erinnerung.h"

#include <algorithm>

#include "data/fehler.h"
#include "data/sortieren.h"

namespace rimbel {

namespace {

constexpr int Auffuellbreite = 40;
constexpr int AlterGrenze = 100;
constexpr std::string_view HeuteMarke = " ***";

// Characters, not bytes: an umlaut must widen the padding by one, not two.
int Zeichenzahl(std::string_view utf8)
{
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "ü" with its two bytes
    // counts once.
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
    // Whole for a birthday, always ending in a half for an appointment, so only a birthday can be
    // exactly 0.
    double abstand;
    int geburtsjahr; // only for birthdays
};

Bewertung Bewerten(Tag datum, bool geburtstag, Tag heute)
{
    // An appointment today gives 0.5 and one yesterday -0.5, which puts today's on the look-ahead
    // side.
    if (!geburtstag)
        return {datum + 0.5 - heute, 0};
    const Kalenderdatum geburt = DatumAusTag(datum);
    // The anniversary is taken in today's year, so a birthday already past this year has a
    // negative distance.
    const int jahr = DatumAusTag(heute).jahr;
    return {static_cast<double>(Jahrestag(geburt, jahr) - heute), geburt.jahr};
}

std::string Zeilentext(const std::string &information, bool geburtstag, const Bewertung &b, int aktuellesJahr)
{
    if (!geburtstag)
        return information;
    std::string text = information;
    text += Altersanhang(information, aktuellesJahr - b.geburtsjahr);
    // Comparing a double for equality is exact here, because a birthday's distance comes from
    // whole days.
    if (b.abstand == 0)
        text += HeuteMarke;
    return text;
}

Listeneintrag ListeneintragAus(const Zeile &texte, Tag datum, bool geburtstag, const Bewertung &b,
                               int aktuellesJahr)
{
    return {datum, texte[Spalte::Datum],
            Zeilentext(texte[Spalte::Information], geburtstag, b, aktuellesJahr)};
}

Listeneintrag ListeneintragAus(const Termineintrag &eintrag, const Bewertung &b, int aktuellesJahr)
{
    return ListeneintragAus(eintrag.texte(), eintrag.datum(), eintrag.geburtstag(), b, aktuellesJahr);
}

// The list as ListeZeigen leaves it before its entries are looked at.
void ListeVorbereiten(Erinnerungsliste &liste, int sortModus)
{
    liste.eintraege().clear();
    GridSortieren(liste, 0, sortModus);
}

} // namespace

int TageKlammern(int tage)
{
    return std::clamp(tage, TageMin, TageMax);
}

void EintragPruefen(const Zeile &texte, const Terminlesung &lesung, Tag heute)
{
    // The values are dropped; the calls are made for what they throw. With both faults in one row,
    // the date is the one reported.
    Bewerten(DatumVon(texte, lesung), lesung.geburtstag, heute);
    FristVon(texte, lesung);
}

void EintragPruefen(const Termineintrag &eintrag, Tag heute)
{
    EintragPruefen(eintrag.texte(), eintrag.lesung(), heute);
}

double Tagesabstand(const Termineintrag &eintrag, Tag heute)
{
    return Bewerten(eintrag.datum(), eintrag.geburtstag(), heute).abstand;
}

std::optional<int> BekanntesAlter(int alter)
{
    // 100 still counts as known, 101 does not. Zero and negative ages pass through, so callers
    // must expect them.
    if (alter > AlterGrenze)
        return std::nullopt;
    return alter;
}

std::string Altersanhang(std::string_view information, int alter)
{
    if (!BekanntesAlter(alter))
        return " (Alter unbekannt)";
    std::string kern = " (" + std::to_string(alter) + " Jahre)";
    // "Anna" takes 4 characters and " (46 Jahre)" 11, which leaves 25 spaces to add.
    const int fehlend = Auffuellbreite - Zeichenzahl(information) - Zeichenzahl(kern);
    // Long information is not cut; the age follows it directly.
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

Listenergebnis ListeZeigen(const Termintabelle &termine, Erinnerungsliste &liste, int tage, bool rueckschau,
                           int sortModus, Tag heute)
{
    ListeVorbereiten(liste, sortModus);

    const int aktuellesJahr = DatumAusTag(heute).jahr;
    // One day more than the setting: looking ahead D days must still reach an
    // appointment D days ahead, whose distance is D + 0.5.
    const double grenze = tage + 1;
    std::vector<Listeneintrag> &zeilen = liste.eintraege();
    for (const Termineintrag &eintrag : termine) {
        const Bewertung b = Bewerten(eintrag.datum(), eintrag.geburtstag(), heute);
        // With 2 days set the limit is 3. Ahead, that takes appointments up to 2 days away (2.5)
        // and birthdays up to 3. Back, it takes appointments from 1 to 3 days ago (-2.5) and
        // birthdays from today to 2 days ago. A birthday today appears in both directions.
        const bool listen =
            rueckschau ? (-grenze < b.abstand && b.abstand <= 0) : (0 <= b.abstand && b.abstand <= grenze);
        if (listen)
            zeilen.push_back(ListeneintragAus(eintrag, b, aktuellesJahr));
    }

    GridSortieren(liste, 0, sortModus);
    return {liste.anzahl(), StatusText(termine.anzahl(), liste.anzahl())};
}

Listenergebnis StartlisteZeigen(const Termintabelle &termine, Erinnerungsliste &liste, int sortModus,
                                Tag heute)
{
    const int aktuellesJahr = DatumAusTag(heute).jahr;
    int gelistet = 0;
    for (const Termineintrag &eintrag : termine) {
        // Read before the date, so a row with both faults raises the lead time here.
        const int frist = eintrag.frist();
        const Bewertung b = Bewerten(eintrag.datum(), eintrag.geburtstag(), heute);
        // No extra day is added here, unlike in ListeZeigen: with a lead of 3, a birthday 3 days
        // ahead is due, but an appointment (3.5) only from 2 days ahead. A lead of 0 can match
        // only a birthday.
        if (0 <= b.abstand && b.abstand <= frist) {
            // The first due entry replaces what the list held.
            if (gelistet++ == 0)
                liste.eintraege().clear();
            liste.eintraege().push_back(ListeneintragAus(eintrag, b, aktuellesJahr));
        }
    }

    GridSortieren(liste, 0, sortModus);
    return {gelistet, StatusText(termine.anzahl(), gelistet)};
}

StartlisteImDurchlauf::StartlisteImDurchlauf(Tag heute) : heute_(heute), jahr_(DatumAusTag(heute).jahr) {}

void StartlisteImDurchlauf::eintrag(const Zeile &texte, const Terminlesung &lesung)
{
    // Counted before anything is skipped, since the status names all entries and not just the
    // listed ones.
    ++eintraege_;
    // Once a date has failed, the look-ahead list stops there and the
    // start-up list is never built: nothing after it matters.
    if (datumsfehler_)
        return;
    Bewertung b{};
    Tag datum = 0;
    const bool geburtstag = lesung.geburtstag;
    try {
        datum = DatumVon(texte, lesung);
        b = Bewerten(datum, geburtstag, heute_);
    } catch (const Konvertierungsfehler &) {
        // Kept rather than thrown, because a bad date in a later row still outranks a bad lead
        // time found earlier. Only abschliessen can settle which one is raised.
        datumsfehler_ = std::current_exception();
        return;
    }
    // The days setting is not known yet, so everything within the largest one is kept and
    // abschliessen trims it.
    const bool vorschau = 0 <= b.abstand && b.abstand <= TageMax + 1;
    bool faellig = false;
    // After one bad lead time the due entries no longer matter, as abschliessen will throw. Rows
    // are still read for their dates and for the look-ahead.
    if (!fristfehler_) {
        try {
            const int frist = FristVon(texte, lesung);
            faellig = 0 <= b.abstand && b.abstand <= frist;
        } catch (const Konvertierungsfehler &) {
            fristfehler_ = std::current_exception();
        }
    }
    if (!vorschau && !faellig)
        return;
    Listenzeile zeile{b.abstand, ListeneintragAus(texte, datum, geburtstag, b, jahr_)};
    if (faellig) {
        // The distance counts whole days from today for a birthday and half
        // a day more for an appointment; either way this is its day.
        faelligeZeilen_.push_back(zeile.eintrag);
        // The cast drops the half: an appointment at 2.5 falls on today plus 2. The distance is at
        // least 0 here, so cutting off equals rounding down.
        faellig_.push_back({zeile.eintrag.datumText, zeile.eintrag.text, heute_ + static_cast<Tag>(b.abstand),
                            texte[Spalte::Information], geburtstag,
                            geburtstag ? BekanntesAlter(jahr_ - b.geburtsjahr) : std::nullopt});
    }
    // Must come after the due copies above, because the move empties `zeile`.
    if (vorschau)
        vorschau_.push_back(std::move(zeile));
}

Listenergebnis StartlisteImDurchlauf::abschliessen(Erinnerungsliste &liste, int tage, int sortModus)
{
    // Raised before `liste` is touched, so it keeps its contents.
    if (datumsfehler_)
        std::rethrow_exception(datumsfehler_);

    ListeVorbereiten(liste, sortModus);
    const double grenze = TageKlammern(tage) + 1;
    for (const Listenzeile &z : vorschau_)
        if (z.abstand <= grenze)
            liste.eintraege().push_back(z.eintrag);
    GridSortieren(liste, 0, sortModus);

    // Thrown only now, so that the list already holds the sorted look-ahead when a lead time is
    // bad.
    if (fristfehler_)
        std::rethrow_exception(fristfehler_);
    const int k = static_cast<int>(faelligeZeilen_.size());
    // With nothing due the look-ahead stays in the list, although the result reports 0 and the
    // status says that no entry is current.
    if (k > 0)
        liste.eintraege() = faelligeZeilen_;
    GridSortieren(liste, 0, sortModus);
    return {k, StatusText(eintraege_, k)};
}

} // namespace rimbel
