// iCalendar out and in. libical does the format (folding, escaping, recurrence
// rules); this file decides what an entry becomes and back.
#include "austausch/austauschintern.h"
#include "austausch/ereignis.h"
#include "austausch/wiederholung.h"

#include "system/dateien.h"

#include <libical/ical.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/kodierung.h"

namespace rimbel {
namespace {

using namespace austausch;

// A fixed name after '@' makes the UIDs globally unique in the form RFC 5545
// asks for; ".invalid" can never belong to anyone else.
constexpr const char *UidDomain = "@rimbel.invalid";
constexpr int FristOhneAlarm = 7;

} // namespace

namespace austausch {

icaltimetype Datum(Tag tag)
{
    const Kalenderdatum d = DatumAusTag(tag);
    icaltimetype t = icaltime_null_time();
    t.year = d.jahr;
    t.month = d.monat;
    t.day = d.tag;
    t.is_date = 1;
    return t;
}

// iCalendar text must be UTF-8 without control characters other than tab.
std::string KalenderText(std::string_view text)
{
    std::string utf8 = IstGueltigesUtf8(text) ? std::string(text) : GemischtZuUtf8(text);
    std::erase_if(utf8, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7f;
    });
    return utf8;
}

std::string Uid(const std::string &datum, const std::string &art, int frist, const std::string &text,
                std::unordered_map<std::uint64_t, int> &vorkommen)
{
    // Unit separators keep "a" + "bc" apart from "ab" + "c".
    std::uint64_t h = Pruefsumme(datum);
    for (const std::string &teil :
         {Verketten({"\x1f", art}), Verketten({"\x1f", std::to_string(frist)}), Verketten({"\x1f", text})})
        h = Pruefsumme(teil, h);
    // Identical rows (and the rare hash collision) get a running number, so
    // every UID in one file is different.
    const int n = ++vorkommen[h];
    std::array<char, 40> puffer{};
    if (n == 1)
        std::snprintf(puffer.data(), puffer.size(), "%016llx", static_cast<unsigned long long>(h));
    else
        std::snprintf(puffer.data(), puffer.size(), "%016llx-%d", static_cast<unsigned long long>(h), n);
    return puffer.data() + std::string(UidDomain);
}

Termin KalenderterminLesen(const Termineintrag &eintrag, std::string_view zuSpaet)
{
    const Termin termin = eintrag.termin();
    if (DatumAusTag(termin.datum).jahr > LetztesJahr)
        throw Konvertierungsfehler(
            Verketten({"Das Datum '", eintrag.text(Spalte::Datum), "' liegt nach dem Jahr 3000", zuSpaet}));
    return termin;
}

icalcomponent *Ereignis(const Termineintrag &eintrag, const Termin &termin, const icaltimetype &stempel,
                        const std::string &uid)
{
    const Tag datum = termin.datum;
    const int frist = termin.frist;
    const std::string text = KalenderText(termin.information);
    const std::string art = KalenderText(eintrag.text(Spalte::Art));

    icalcomponent *e = icalcomponent_new_vevent();
    icalcomponent_add_property(e, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(e, icalproperty_new_dtstamp(stempel));
    // No DTEND: an all-day event without one lasts the day (and 31.12.9999
    // has no next day to end on).
    icalcomponent_add_property(e, icalproperty_new_dtstart(Datum(datum)));
    icalcomponent_add_property(e, icalproperty_new_summary(text.c_str()));
    if (termin.geburtstag) {
        const Kalenderdatum d = DatumAusTag(datum);
        // The last day of February: 28 February in common years, as in the
        // reminder list.
        const char *regel =
            d.monat == 2 && d.tag == 29 ? "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1" : "FREQ=YEARLY";
        icalcomponent_add_property(e, icalproperty_new_rrule(icalrecurrencetype_from_string(regel)));
        icalcomponent_add_property(e, icalproperty_new_categories(KategorieGeburtstag));
        icalcomponent_add_property(e, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    } else if (!art.empty() && art != KennungTermin) {
        icalproperty *p = icalproperty_new_x(art.c_str());
        icalproperty_set_x_name(p, EigenschaftArt);
        icalcomponent_add_property(e, p);
    }
    // A negative lead time never brings the entry into the start-up list;
    // an alarm after the start would not mean the same.
    if (frist < 0) {
        icalproperty *p = icalproperty_new_x(std::to_string(frist).c_str());
        icalproperty_set_x_name(p, EigenschaftFrist);
        icalcomponent_add_property(e, p);
    } else {
        icalcomponent *alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype ausloeser{};
        ausloeser.time = icaltime_null_time();
        ausloeser.duration = icaldurationtype_null_duration();
        ausloeser.duration.is_neg = frist > 0;
        // Days, not weeks: icaldurationtype_from_int would write -P1W for 7.
        ausloeser.duration.days = static_cast<unsigned int>(frist);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(ausloeser));
        icalcomponent_add_property(alarm, icalproperty_new_description(text.c_str()));
        icalcomponent_add_component(e, alarm);
    }
    return e;
}

} // namespace austausch

namespace {

// Where each event and its DTSTART stand in the file: libical does not keep
// line numbers, so messages take them from this first pass.
struct Ereignisort {
    std::size_t von = 0, bis = 0; // bytes from BEGIN:VEVENT to after END:VEVENT
    int beginn = 0;
    int dtstart = 0;
    std::string dtstartWert;
    std::string uid;
    bool ausnahme = false; // an instance changed on its own (RECURRENCE-ID)
};

std::string Gross(std::string_view s)
{
    std::string g(s);
    for (char &c : g)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return g;
}

// Checks that every BEGIN has its END and that nothing stands outside a
// calendar; returns the events that are direct parts of a calendar, and in
// `zonen` where its time zones stand (bytes from BEGIN to after END).
std::vector<Ereignisort> Gliedern(std::string_view text, const std::string &quelle,
                                  std::vector<std::pair<std::size_t, std::size_t>> &zonen)
{
    std::vector<Ereignisort> ereignisse;
    std::vector<std::pair<std::string, int>> offen;
    Zeilenleser leser(text);
    std::string puffer;
    std::string_view zeile;
    for (;;) {
        const std::size_t anfang = leser.position();
        if (!leser.naechste(zeile))
            break;
        const int nummer = leser.nummer();
        std::string_view folge;
        if (leser.spaehen(folge) && !folge.empty() && (folge.front() == ' ' || folge.front() == '\t')) {
            puffer.assign(zeile);
            while (leser.spaehen(folge) && !folge.empty() &&
                   (folge.front() == ' ' || folge.front() == '\t')) {
                leser.naechste(folge);
                puffer += folge.substr(1);
            }
            zeile = puffer;
        }
        if (Beschnitten(zeile).empty())
            continue;
        const std::size_t doppelpunkt = zeile.find(':');
        const std::string_view name = Beschnitten(zeile.substr(0, std::min(doppelpunkt, zeile.find(';'))));
        const std::string_view wert = doppelpunkt == std::string_view::npos
                                          ? std::string_view{}
                                          : Beschnitten(zeile.substr(doppelpunkt + 1));

        if (GleichOhneFall(name, "BEGIN")) {
            const std::string was = Gross(wert);
            if (offen.empty()) {
                if (was != "VCALENDAR")
                    Fehler(quelle, nummer,
                           Verketten({"BEGIN:", Zitat(wert), " steht außerhalb eines Kalenders."}));
            } else if (was == "VCALENDAR") {
                Fehler(quelle, offen.front().second,
                       "BEGIN:VCALENDAR ohne END:VCALENDAR – die Datei ist unvollständig.");
            } else if (offen.size() == 1 && was == "VEVENT") {
                ereignisse.push_back(Ereignisort{anfang, 0, nummer, 0, {}, {}, false});
            } else if (offen.size() == 1 && was == "VTIMEZONE") {
                zonen.emplace_back(anfang, 0);
            }
            offen.emplace_back(was, nummer);
        } else if (GleichOhneFall(name, "END")) {
            const std::string was = Gross(wert);
            if (offen.empty())
                Fehler(quelle, nummer,
                       Verketten({"END:", Zitat(wert), " ohne vorheriges BEGIN:", Zitat(wert), "."}));
            if (offen.back().first != was)
                Fehler(quelle, nummer,
                       Verketten({"END:", Zitat(wert), " passt nicht zu BEGIN:", Zitat(offen.back().first),
                                  " aus Zeile ", std::to_string(offen.back().second), "."}));
            offen.pop_back();
            if (offen.size() == 1 && was == "VEVENT")
                ereignisse.back().bis = leser.position();
            if (offen.size() == 1 && was == "VTIMEZONE")
                zonen.back().second = leser.position();
        } else if (offen.empty()) {
            Fehler(quelle, nummer, Verketten({"'", Zitat(zeile), "' steht außerhalb eines Kalenders."}));
        } else if (offen.size() == 2 && offen.back().first == "VEVENT" && GleichOhneFall(name, "DTSTART") &&
                   ereignisse.back().dtstart == 0) {
            ereignisse.back().dtstart = nummer;
            ereignisse.back().dtstartWert = wert;
        } else if (offen.size() == 2 && offen.back().first == "VEVENT" && GleichOhneFall(name, "UID")) {
            ereignisse.back().uid = wert;
        } else if (offen.size() == 2 && offen.back().first == "VEVENT" &&
                   GleichOhneFall(name, "RECURRENCE-ID")) {
            ereignisse.back().ausnahme = true;
        }
    }
    if (!offen.empty())
        Fehler(quelle, offen.back().second,
               "BEGIN:" + offen.back().first + " ohne END:" + offen.back().first +
                   " – die Datei ist unvollständig.");
    return ereignisse;
}

// libical ends lines at LF only; the first pass also took a lone CR as a
// line end (old Mac files), so both passes must see the same lines.
std::string MitLf(std::string_view s)
{
    std::string aus;
    aus.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r')
            aus += s[i];
        else if (i + 1 == s.size() || s[i + 1] != '\n')
            aus += '\n';
    }
    return aus;
}

bool IstGeburtstagskategorie(std::string_view kategorien)
{
    while (!kategorien.empty()) {
        const std::size_t komma = kategorien.find(',');
        const std::string_view k = Beschnitten(kategorien.substr(0, komma));
        for (const char *name : {"BIRTHDAY", "BIRTHDAYS", "GEBURTSTAG", "GEBURTSTAGE"})
            if (GleichOhneFall(k, name))
                return true;
        kategorien.remove_prefix(komma == std::string_view::npos ? kategorien.size() : komma + 1);
    }
    return false;
}

} // namespace

namespace austausch {

bool IstGeburtstag(icalcomponent *e)
{
    bool jaehrlich = false;
    for (icalproperty *p = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(e, ICAL_RRULE_PROPERTY))
        jaehrlich = jaehrlich || icalproperty_get_rrule(p).freq == ICAL_YEARLY_RECURRENCE;
    if (!jaehrlich)
        return false;
    // libical splits "CATEGORIES:A,B" into one property per value.
    for (icalproperty *p = icalcomponent_get_first_property(e, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(e, ICAL_CATEGORIES_PROPERTY)) {
        const char *k = icalproperty_get_categories(p);
        if (k && IstGeburtstagskategorie(k))
            return true;
    }
    return false;
}

std::string Eigenschaftstext(icalcomponent *e, const char *xName)
{
    for (icalproperty *p = icalcomponent_get_first_property(e, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(e, ICAL_X_PROPERTY)) {
        const char *name = icalproperty_get_x_name(p);
        const char *wert = icalproperty_get_x(p);
        if (name && wert && GleichOhneFall(name, xName))
            return TextBereinigen(wert);
    }
    return {};
}

long long Sekunden(const icaltimetype &t)
{
    const long long tag = TagAusDatum(t.year, t.month, t.day);
    return tag * 86400 + (t.is_date ? 0 : t.hour * 3600 + t.minute * 60 + t.second);
}

icalproperty *Vorlaufausloeser(icalcomponent *e, const icaltimetype &start, long long *sekundenVorher)
{
    for (icalcomponent *a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT); a;
         a = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
        icalproperty *aktion = icalcomponent_get_first_property(a, ICAL_ACTION_PROPERTY);
        icalproperty *ausloeser = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
        if (!aktion || !ausloeser || icalproperty_get_action(aktion) != ICAL_ACTION_DISPLAY)
            continue;
        const icaltriggertype t = icalproperty_get_trigger(ausloeser);
        long long vorher;
        if (!icaltime_is_null_time(t.time)) {
            if (!GueltigesDatum(t.time.year, t.time.month, t.time.day))
                continue;
            vorher = Sekunden(start) - Sekunden(t.time);
        } else {
            // Relative to the end: not a time before the start we could name.
            icalparameter *bezug = icalproperty_get_first_parameter(ausloeser, ICAL_RELATED_PARAMETER);
            if (bezug && icalparameter_get_related(bezug) == ICAL_RELATED_END)
                continue;
            // Summed here: icaldurationtype_as_int overflows an int beyond 68 years.
            const icaldurationtype &d = t.duration;
            const long long sekunden =
                ((static_cast<long long>(d.weeks) * 7 + d.days) * 24 + d.hours) * 3600LL + d.minutes * 60LL +
                d.seconds;
            vorher = d.is_neg ? sekunden : -sekunden;
        }
        if (vorher < 0)
            continue;
        if (sekundenVorher)
            *sekundenVorher = vorher;
        return ausloeser;
    }
    return nullptr;
}

int Vorlauf(icalcomponent *e, const icaltimetype &start)
{
    if (long long vorher = 0; Vorlaufausloeser(e, start, &vorher))
        return static_cast<int>(std::min<long long>((vorher + 43200) / 86400, INT_MAX));
    const std::string eigene = Eigenschaftstext(e, EigenschaftFrist);
    if (IstGanzeZahl(eigene))
        return TextZuZahl(eigene);
    return FristOhneAlarm;
}

std::string Text(icalcomponent *k)
{
    char *text = icalcomponent_as_ical_string_r(k);
    std::string ergebnis(text ? text : "");
    std::free(text);
    return ergebnis;
}

} // namespace austausch

std::string KalenderExportieren(std::span<const Termineintrag> eintraege, std::time_t jetzt)
{
    Komponente kalender(icalcomponent_new_vcalendar());
    icalcomponent_add_property(kalender.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(kalender.get(), icalproperty_new_prodid(ProduktKennung));
    icalcomponent_add_property(kalender.get(), icalproperty_new_calscale("GREGORIAN"));
    const icaltimetype stempel = icaltime_from_timet_with_zone(jetzt, 0, icaltimezone_get_utc_timezone());

    // Each event is written and freed on its own: a tree of 100,000 events
    // spends most of its time in malloc.
    constexpr std::string_view Schluss = "END:VCALENDAR\r\n";
    std::string ergebnis = Text(kalender.get());
    if (!ergebnis.ends_with(Schluss))
        throw std::logic_error("libical schreibt den Kalender anders als erwartet.");
    ergebnis.resize(ergebnis.size() - Schluss.size());
    ergebnis.reserve(eintraege.size() * 300);

    std::unordered_map<std::uint64_t, int> vorkommen;
    vorkommen.reserve(eintraege.size());
    for (std::size_t i = 0; i < eintraege.size(); ++i) {
        const Termineintrag &z = eintraege[i];
        const auto fehler = [&](std::string_view grund) {
            return Konvertierungsfehler(
                Verketten({"Eintrag ", std::to_string(i + 1), " ('", Zitat(z.information()), "'): ", grund,
                           " Es wurde nichts exportiert."}));
        };
        Termin termin;
        try {
            termin = KalenderterminLesen(z, " und lässt sich nicht als Kalendertermin schreiben.");
        } catch (const Konvertierungsfehler &f) {
            throw fehler(f.what());
        }
        const std::string uid = Uid(DatumText(termin.datum), KalenderText(z.text(Spalte::Art)), termin.frist,
                                    KalenderText(z.information()), vorkommen);
        ergebnis += Text(Komponente(Ereignis(z, termin, stempel, uid)).get());
    }
    ergebnis += Schluss;
    return ergebnis;
}

namespace austausch {

Importergebnis ICalLesen(std::string_view text, const std::string &quelle, Tag heute)
{
    Importergebnis ergebnis;
    ergebnis.format = Austauschformat::ICalendar;
    // Decoded before the first pass, so byte ranges fit what libical reads.
    std::string umgewandelt;
    if (!IstGueltigesUtf8(text)) {
        umgewandelt = GemischtZuUtf8(text);
        text = umgewandelt;
    }
    const auto zerlegen = [&](const Ereignisort &ort) {
        Komponente ereignis(icalparser_parse_string(MitLf(text.substr(ort.von, ort.bis - ort.von)).c_str()));
        if (!ereignis || icalcomponent_isa(ereignis.get()) != ICAL_VEVENT_COMPONENT)
            Fehler(quelle, ort.beginn, "Der Termin ab dieser Zeile lässt sich nicht lesen.");
        return ereignis;
    };
    // Each event is parsed on its own: one tree of 100,000 events spends most
    // of its time in malloc, and the line numbers fit by construction. The
    // file's time zones go into a calendar of their own, which each event
    // joins while its day is taken. Instances changed on their own go with
    // their series when it is in the file, else they are events of their own.
    std::vector<std::pair<std::size_t, std::size_t>> zonenorte;
    const std::vector<Ereignisort> orte = Gliedern(text, quelle, zonenorte);
    Komponente zonen(icalcomponent_new_vcalendar());
    for (const auto &[von, bis] : zonenorte) {
        icalcomponent *zone = icalparser_parse_string(MitLf(text.substr(von, bis - von)).c_str());
        if (zone && icalcomponent_isa(zone) == ICAL_VTIMEZONE_COMPONENT)
            icalcomponent_add_component(zonen.get(), zone);
        else if (zone)
            icalcomponent_free(zone);
    }
    std::unordered_map<std::string_view, std::vector<const Ereignisort *>> ausnahmen;
    for (const Ereignisort &ort : orte)
        if (ort.ausnahme && !ort.uid.empty())
            ausnahmen[ort.uid].push_back(&ort);
    std::unordered_set<std::string_view> mitSerie;
    for (const Ereignisort &ort : orte)
        if (!ort.ausnahme && ausnahmen.count(ort.uid))
            mitSerie.insert(ort.uid);
    for (const Ereignisort &ort : orte) {
        if (ort.ausnahme && mitSerie.count(ort.uid))
            continue;
        Komponente ereignis = zerlegen(ort);
        icalcomponent *e = ereignis.get();
        icalproperty *beginn = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
        // libical drops a DTSTART it cannot parse; the first pass saw it.
        if (!beginn && ort.dtstart == 0) {
            ++ergebnis.ohneDatum;
            continue;
        }
        const icaltimetype start = beginn ? icalproperty_get_dtstart(beginn) : icaltime_null_time();
        if (!beginn || !GueltigesDatum(start.year, start.month, start.day))
            Fehler(quelle, ort.dtstart ? ort.dtstart : ort.beginn,
                   Verketten({"Das Datum '", Zitat(ort.dtstartWert), "' ist kein gültiges Datum."}));

        if (IstGeburtstag(e)) {
            const char *titel = icalcomponent_get_summary(e);
            ergebnis.zeilen.emplace_back(Eintrag(start.year, start.month, start.day, KennungGeburtstag,
                                                 Vorlauf(e, start), TextBereinigen(titel ? titel : "")));
            ergebnis.naechstesDatum.push_back(false);
            continue;
        }
        // The day it falls on here; a recurring event at its next date, as
        // the calendar folder shows it.
        std::vector<Komponente> dazu;
        std::vector<icalcomponent *> reihe{e};
        if (!ort.ausnahme)
            if (const auto it = ausnahmen.find(ort.uid); it != ausnahmen.end())
                for (const Ereignisort *a : it->second)
                    reihe.push_back(dazu.emplace_back(zerlegen(*a)).get());
        for (icalcomponent *r : reihe)
            icalcomponent_add_component(zonen.get(), r);
        const Vorkommen vorkommen = NaechstesVorkommen(reihe, heute);
        for (icalcomponent *r : reihe)
            icalcomponent_remove_component(zonen.get(), r);
        const char *titel = icalcomponent_get_summary(vorkommen.ereignis);
        if (titel == nullptr)
            titel = icalcomponent_get_summary(e);
        const Kalenderdatum tag = DatumAusTag(vorkommen.datum);
        Zeile z = Eintrag(tag.jahr, tag.monat, tag.tag, KennungTermin, Vorlauf(e, start),
                          TextBereinigen(titel ? titel : ""));
        // Only the category makes a birthday, not a marker written by hand.
        if (std::string art = Eigenschaftstext(e, EigenschaftArt); !art.empty() && art != KennungGeburtstag)
            z[Spalte::Art] = std::move(art);
        ergebnis.zeilen.emplace_back(std::move(z));
        ergebnis.naechstesDatum.push_back(vorkommen.wiederkehrend && !vorkommen.beendet);
    }
    return ergebnis;
}

} // namespace austausch
} // namespace rimbel
