/*
 * Collects the due entries of a day and words them as a desktop notification, keeping a record of
 * what was already told. A start list comes from one pass over a file or a table, both fed into
 * the same collector. FaelligeZeilen then orders the due lines, NochNichtGemeldet drops those in
 * the record, and BenachrichtigungVerfassen makes the text of the rest. The record changes in
 * memory only, so a caller must store the result of VermerkText afterwards and hand it to
 * VermerkLesen next time.
 */
#include "reminders/benachrichtigung.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "data/datendatei.h"
#include "data/fehler.h"
#include "system/dateien.h"

namespace rimbel {

namespace {

// Both sources end here, so file and table give the same list. The sort mode is fixed at 0.
Startliste Abschliessen(StartlisteImDurchlauf &durchlauf, int tage)
{
    Startliste s;
    s.ergebnis = durchlauf.abschliessen(s.liste, TageKlammern(tage), 0);
    if (s.ergebnis.gelistet > 0)
        s.faellig = durchlauf.faellige();
    return s;
}

} // namespace

Startliste StartlisteAusDatei(const std::string &datei, Tag heute)
{
    StartlisteImDurchlauf durchlauf(heute);
    // Checked row by row as the window loads, so a message names the line.
    const Ladeergebnis geladen = GridDurchlaufen(datei, heute, [&](const Zeile &z) {
        const Terminlesung lesung(z);
        // A bad row throws here, before the collector sees it. The collector would hold the error
        // back until the end, when the line is no longer known.
        EintragPruefen(z, lesung, heute);
        durchlauf.eintrag(z, lesung);
    });
    // The days setting is known only once the file has been read, which is why the collector keeps
    // entries up to the widest look-ahead.
    return Abschliessen(durchlauf, geladen.tage);
}

std::optional<Startliste> StartlisteAusTabelle(const Termintabelle &termine, int tage, Tag heute)
{
    StartlisteImDurchlauf durchlauf(heute);
    try {
        for (const Termineintrag &eintrag : termine) {
            EintragPruefen(eintrag, heute);
            durchlauf.eintrag(eintrag.texte(), eintrag.lesung());
        }
    } catch (const Konvertierungsfehler &) {
        return std::nullopt;
    }
    return Abschliessen(durchlauf, tage);
}

std::vector<Erinnerungszeile> FaelligeZeilen(const Startliste &startliste)
{
    std::vector<Erinnerungszeile> zeilen = startliste.faellig;
    std::stable_sort(zeilen.begin(), zeilen.end(),
                     [](const Erinnerungszeile &a, const Erinnerungszeile &b) { return a.tag < b.tag; });
    return zeilen;
}

namespace {

// The checksum of the date feeds that of the tab, which feeds that of the text. Two rows with
// equal date and text therefore share one number.
std::uint64_t Kennung(const Erinnerungszeile &zeile)
{
    // The tab cannot occur in a field, so "a\tb" and "a" + "\tb" never meet.
    return Pruefsumme(zeile.text, Pruefsumme("\t", Pruefsumme(zeile.datum)));
}

// The day as YYYY-MM-DD: readable, and the same whatever the locale.
std::string TagText(Tag tag)
{
    const Kalenderdatum d = DatumAusTag(tag);
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%04d-%02d-%02d", d.jahr, d.monat, d.tag);
    return puffer;
}

constexpr const char *Wochentage[] = {"Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa.", "So."};

// Day 0, 1 January 1970, was a Thursday.
const char *Wochentag(Tag tag)
{
    // The second modulo repairs the negative remainder before 1970: day -4 gives -1, then 6,
    // "So."; day 0 gives 3, "Do.".
    return Wochentage[((tag + 3) % 7 + 7) % 7];
}

std::string Satz(const Erinnerungszeile &z, Tag heute)
{
    std::string satz = Tagesangabe(z.tag, heute) + ": " + z.information;
    if (!z.geburtstag)
        return satz;
    // Born this year or in a year to come there is nothing to turn.
    if (z.alter && *z.alter > 0)
        return satz + " wird " + std::to_string(*z.alter);
    // Also reached when the age is unknown, since BekanntesAlter leaves it empty above 100.
    return satz + " hat Geburtstag";
}

} // namespace

std::string Tagesangabe(Tag tag, Tag heute)
{
    const Kalenderdatum d = DatumAusTag(tag);
    char puffer[48];
    // The year is compared even for tomorrow: on 31 December 2026 the next day reads "Morgen, Fr.
    // 01.01.2027".
    if (d.jahr == DatumAusTag(heute).jahr)
        std::snprintf(puffer, sizeof puffer, "%s %02d.%02d.", Wochentag(tag), d.tag, d.monat);
    else
        std::snprintf(puffer, sizeof puffer, "%s %02d.%02d.%04d", Wochentag(tag), d.tag, d.monat, d.jahr);
    if (tag == heute)
        return std::string("Heute, ") + puffer;
    if (tag == heute + 1)
        return std::string("Morgen, ") + puffer;
    return puffer;
}

Tagesvermerk VermerkLesen(std::string_view text)
{
    Tagesvermerk vermerk;
    const std::size_t ende = text.find('\n');
    Tag tag = 0;
    // The day needs its line break even when no hashes follow; without one the text counts as
    // unreadable.
    if (ende == std::string_view::npos || !TextAlsDatum(text.substr(0, ende), tag))
        return {};
    vermerk.tag = tag;
    for (std::size_t pos = ende + 1; pos < text.size();) {
        std::size_t zeilenende = text.find('\n', pos);
        // The last hash may lack its line break.
        if (zeilenende == std::string_view::npos)
            zeilenende = text.size();
        const std::string_view zeile = text.substr(pos, zeilenende - pos);
        std::uint64_t wert = 0;
        const auto [rest, fehler] = std::from_chars(zeile.data(), zeile.data() + zeile.size(), wert, 16);
        // The whole line must be one hexadecimal number that fits 64 bits. A blank line or a stray
        // character discards the entire record, including the hashes already read.
        if (fehler != std::errc() || rest != zeile.data() + zeile.size())
            return {};
        vermerk.gemeldet.insert(wert);
        pos = zeilenende + 1;
    }
    return vermerk;
}

std::string VermerkText(const Tagesvermerk &vermerk)
{
    std::string text = TagText(vermerk.tag) + "\n";
    // The set is ordered, so equal records give equal text. Each hash is padded to 16 digits and
    // read back in base 16.
    for (std::uint64_t k : vermerk.gemeldet) {
        char puffer[24];
        std::snprintf(puffer, sizeof puffer, "%016llx\n", static_cast<unsigned long long>(k));
        text += puffer;
    }
    return text;
}

std::vector<Erinnerungszeile> NochNichtGemeldet(Tagesvermerk &vermerk, Tag heute,
                                                const std::vector<Erinnerungszeile> &zeilen)
{
    // An unreadable record comes back with day 0, so it is normally replaced here like one from
    // yesterday.
    if (vermerk.tag != heute)
        vermerk = Tagesvermerk{heute, {}};
    // The insertion both tests and records a line, so a duplicate within `zeilen` is also told
    // once. A second call with the same lines on the same day returns nothing.
    std::vector<Erinnerungszeile> neu;
    for (const Erinnerungszeile &z : zeilen)
        if (vermerk.gemeldet.insert(Kennung(z)).second)
            neu.push_back(z);
    return neu;
}

Benachrichtigungstext BenachrichtigungVerfassen(const std::vector<Erinnerungszeile> &zeilen, Tag heute,
                                                std::size_t hoechstens)
{
    Benachrichtigungstext b;
    // The title counts all lines, including those the body only sums up.
    b.titel = zeilen.size() == 1 ? "1 Termin steht an" : std::to_string(zeilen.size()) + " Termine stehen an";
    // "… und 1 weitere" for a single line left would take the room of that
    // line: then it is shown instead.
    const std::size_t gezeigt = zeilen.size() <= hoechstens + 1 ? zeilen.size() : hoechstens;
    // With a limit of 10, eleven lines are all shown, while twelve give ten and "… und 2 weitere".
    for (std::size_t i = 0; i < gezeigt; ++i)
        b.zeilen.push_back(Satz(zeilen[i], heute));
    if (gezeigt < zeilen.size())
        b.zeilen.push_back("… und " + std::to_string(zeilen.size() - gezeigt) + " weitere");
    return b;
}

} // namespace rimbel
