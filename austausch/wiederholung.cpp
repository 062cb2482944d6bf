// Recurring events as libical expands them, read in the local zone.
#include "austausch/wiederholung.h"

#include <ctime>
#include <optional>
#include <string_view>

namespace rimbel::austausch {
namespace {

// Bounds even a rule by the minute over centuries; libical's own jump ahead
// (icalrecur_iterator_set_start) makes the common rule a few steps.
constexpr int MaxSchritte = 400000;

icalcomponent *Wurzel(icalcomponent *k)
{
    while (icalcomponent *eltern = icalcomponent_get_parent(k))
        k = eltern;
    return k;
}

// Names like "Europe/Berlin" only: libical looks a name it does not know up
// as a file below the system's zone folder, and a TZID comes from outside.
bool IstZonenname(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/' ||
        name.find("//") != std::string_view::npos)
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '+' || c == '/'))
            return false;
    return true;
}

// The zone the TZID of `p` names: a VTIMEZONE of the item's calendar, else
// the system's zone of that name.
icaltimezone *Zone(icalproperty *p)
{
    icalparameter *parameter = p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
    const char *tzid = parameter ? icalparameter_get_tzid(parameter) : nullptr;
    if (tzid == nullptr || *tzid == '\0')
        return nullptr;
    if (icalcomponent *eltern = icalproperty_get_parent(p))
        if (icaltimezone *z = icalcomponent_get_timezone(Wurzel(eltern), tzid))
            return z;
    std::string_view name = tzid;
    // libical's own prefix, as Evolution writes it.
    for (const std::string_view vorsilbe :
         {"/freeassociation.sourceforge.net/Tzfile/", "/freeassociation.sourceforge.net/"})
        if (name.starts_with(vorsilbe)) {
            name.remove_prefix(vorsilbe.size());
            break;
        }
    if (!IstZonenname(name))
        return nullptr;
    return icaltimezone_get_builtin_timezone(std::string(name).c_str());
}

icaltimetype MitZone(icalproperty *p, icaltimetype t)
{
    if (!t.is_date && !icaltime_is_utc(t) && t.zone == nullptr)
        if (icaltimezone *z = Zone(p))
            t.zone = z;
    return t;
}

// The value of a DTSTART, EXDATE or RECURRENCE-ID with its zone. Read from
// the value: libical's own getters look the TZID up without the check above.
icaltimetype Zeitwert(icalproperty *p)
{
    if (p == nullptr)
        return icaltime_null_time();
    return MitZone(p, icalvalue_get_datetime(icalproperty_get_value(p)));
}

bool Gueltig(const icaltimetype &t)
{
    return !icaltime_is_null_time(t) && GueltigesDatum(t.year, t.month, t.day) && t.year <= LetztesJahr;
}

bool MitUhrzeitInZone(const icaltimetype &t)
{
    return !t.is_date && (icaltime_is_utc(t) || t.zone != nullptr);
}

std::time_t Zeitpunkt(const icaltimetype &t)
{
    return icaltime_as_timet_with_zone(t, icaltime_is_utc(t) ? icaltimezone_get_utc_timezone() : t.zone);
}

// Whether an EXDATE or RECURRENCE-ID names this occurrence: by the day as
// written when either is a date, by the moment when both have a zone, else
// by the time as written.
bool Trifft(const icaltimetype &vorkommen, const icaltimetype &wert)
{
    if (vorkommen.is_date || wert.is_date)
        return Geschrieben(vorkommen) == Geschrieben(wert);
    if (MitUhrzeitInZone(vorkommen) && MitUhrzeitInZone(wert))
        return Zeitpunkt(vorkommen) == Zeitpunkt(wert);
    return Geschrieben(vorkommen) == Geschrieben(wert) && vorkommen.hour == wert.hour &&
           vorkommen.minute == wert.minute && vorkommen.second == wert.second;
}

bool Abgesagt(icalcomponent *e)
{
    return icalcomponent_get_first_property(e, ICAL_STATUS_PROPERTY) &&
           icalcomponent_get_status(e) == ICAL_STATUS_CANCELLED;
}

bool HatRegel(icalcomponent *e)
{
    return icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY) ||
           icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY);
}

// An instance changed on its own: the occurrence it replaces and where it is now.
struct Ausnahme {
    icalcomponent *ereignis;
    icaltimetype ersetzt;
    icaltimetype start;
    icalproperty *startEigenschaft;
    // RANGE=THISANDFUTURE: the change holds for every later occurrence too.
    bool fortan = false;
};

Ausnahme AusnahmeAus(icalcomponent *e)
{
    icalproperty *rid = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
    icalproperty *beginn = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    const icaltimetype ersetzt = Zeitwert(rid);
    const icaltimetype start = Zeitwert(beginn);
    icalparameter *bereich = rid ? icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER) : nullptr;
    const bool fortan = bereich && icalparameter_get_range(bereich) == ICAL_RANGE_THISANDFUTURE;
    // Without a DTSTART of its own it stays where it was.
    if (!Gueltig(start))
        return {e, ersetzt, ersetzt, rid, fortan};
    return {e, ersetzt, start, beginn, fortan};
}

// Whether occurrence `a` comes before `b`: by the moment when both have a
// zone, else as written.
bool Frueher(const icaltimetype &a, const icaltimetype &b)
{
    if (MitUhrzeitInZone(a) && MitUhrzeitInZone(b))
        return Zeitpunkt(a) < Zeitpunkt(b);
    icaltimetype x = a, y = b;
    x.zone = y.zone = nullptr;
    x.is_date = y.is_date = 0;
    return icaltime_compare(x, y) < 0;
}

struct Treffer {
    Tag tag = 0;
    icaltimetype start{};
    icalcomponent *ereignis = nullptr;
};

// The occurrences of one UID, searched from a day on.
class Reihe {
  public:
    explicit Reihe(const std::vector<icalcomponent *> &ereignisse) : haupt_(ereignisse.front())
    {
        for (icalcomponent *e : ereignisse)
            if (icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
                ausnahmen_.push_back(AusnahmeAus(e));
        // A main event that is itself a changed instance (its series is not
        // in the file) has no rule to expand.
        waise_ = icalcomponent_get_first_property(haupt_, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (waise_)
            return;
        beginn_ = icalcomponent_get_first_property(haupt_, ICAL_DTSTART_PROPERTY);
        start_ = Zeitwert(beginn_);
        for (icalproperty *p = icalcomponent_get_first_property(haupt_, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(haupt_, ICAL_EXDATE_PROPERTY))
            ausgenommen_.push_back(Zeitwert(p));
    }

    // Instances without their series are recurring only when there are
    // several of them.
    bool wiederkehrend() const
    {
        return waise_ ? ausnahmen_.size() > 1 : HatRegel(haupt_) || !ausnahmen_.empty();
    }

    // The first occurrence on or after `ab` and the last one before it;
    // `mitAusnahmen` false: only those of the rule, where no changed
    // instance stands instead.
    void suchen(Tag ab, bool mitAusnahmen, std::optional<Treffer> &naechster, std::optional<Treffer> &letzter)
    {
        ab_ = ab;
        mitAusnahmen_ = mitAusnahmen;
        naechster_ = &naechster;
        letzter_ = &letzter;
        if (beginn_ && Gueltig(start_)) {
            regulaer(start_);
            for (icalproperty *p = icalcomponent_get_first_property(haupt_, ICAL_RDATE_PROPERTY); p;
                 p = icalcomponent_get_next_property(haupt_, ICAL_RDATE_PROPERTY)) {
                const icaldatetimeperiodtype wert = icalvalue_get_datetimeperiod(icalproperty_get_value(p));
                regulaer(MitZone(p, icaltime_is_null_time(wert.time) ? wert.period.start : wert.time));
            }
            for (icalproperty *p = icalcomponent_get_first_property(haupt_, ICAL_RRULE_PROPERTY); p;
                 p = icalcomponent_get_next_property(haupt_, ICAL_RRULE_PROPERTY))
                regelDurchlaufen(icalproperty_get_rrule(p));
        }
        if (mitAusnahmen)
            for (const Ausnahme &a : ausnahmen_)
                if (!Abgesagt(a.ereignis) && Gueltig(a.start))
                    nehmen(LokalerTag(a.startEigenschaft, a.start), a.start, a.ereignis);
    }

  private:
    void nehmen(Tag tag, const icaltimetype &start, icalcomponent *e)
    {
        if (tag >= ab_) {
            if (!*naechster_ || tag < (*naechster_)->tag)
                *naechster_ = Treffer{tag, start, e};
        } else if (!*letzter_ || tag >= (*letzter_)->tag) {
            *letzter_ = Treffer{tag, start, e};
        }
    }

    // Returns the day, or nothing when EXDATE or a changed instance takes
    // the occurrence out.
    std::optional<Tag> regulaer(const icaltimetype &t)
    {
        if (!Gueltig(t))
            return std::nullopt;
        for (const icaltimetype &x : ausgenommen_)
            if (Trifft(t, x))
                return std::nullopt;
        const Ausnahme *fortan = nullptr;
        for (const Ausnahme &a : ausnahmen_) {
            if (Trifft(t, a.ersetzt))
                return std::nullopt;
            if (a.fortan && Frueher(a.ersetzt, t) && (!fortan || Frueher(fortan->ersetzt, a.ersetzt)))
                fortan = &a;
        }
        if (fortan) {
            // Changed from an earlier occurrence on: moved as far as that
            // one was, with its title; gone when that one was cancelled.
            if (!mitAusnahmen_ || Abgesagt(fortan->ereignis))
                return std::nullopt;
            const icaltimetype verschoben =
                icaltime_add(t, icaltime_subtract(fortan->start, fortan->ersetzt));
            const Tag tag = LokalerTag(fortan->startEigenschaft, verschoben);
            nehmen(tag, verschoben, fortan->ereignis);
            return tag;
        }
        const Tag tag = LokalerTag(beginn_, t);
        nehmen(tag, t, haupt_);
        return tag;
    }

    void regelDurchlaufen(const icalrecurrencetype &regel)
    {
        // A rule without COUNT may start at the day asked for (a day early:
        // the zone's date may be behind the local one). Found nothing from
        // there, the rule is walked from its start for its last occurrence.
        for (const bool springen : {true, false}) {
            icalrecur_iterator *it = icalrecur_iterator_new(regel, start_);
            if (it == nullptr)
                return;
            bool gesprungen = false;
            if (springen && regel.count == 0) {
                icaltimetype ab = start_;
                const Kalenderdatum d = DatumAusTag(ab_ - 2);
                ab.year = d.jahr;
                ab.month = d.monat;
                ab.day = d.tag;
                if (icaltime_compare(ab, start_) > 0 &&
                    (icaltime_is_null_time(regel.until) || icaltime_compare(regel.until, ab) >= 0))
                    gesprungen = icalrecur_iterator_set_start(it, ab) != 0;
            }
            bool gefunden = false;
            for (int i = 0; i < MaxSchritte && !gefunden; ++i) {
                const icaltimetype t = icalrecur_iterator_next(it);
                if (!Gueltig(t))
                    break;
                const std::optional<Tag> tag = regulaer(t);
                gefunden = tag && *tag >= ab_;
            }
            icalrecur_iterator_free(it);
            if (gefunden || !gesprungen)
                return;
        }
    }

    icalcomponent *haupt_;
    bool waise_ = false;
    icalproperty *beginn_ = nullptr;
    icaltimetype start_ = icaltime_null_time();
    std::vector<icaltimetype> ausgenommen_;
    std::vector<Ausnahme> ausnahmen_;
    Tag ab_ = 0;
    bool mitAusnahmen_ = true;
    std::optional<Treffer> *naechster_ = nullptr;
    std::optional<Treffer> *letzter_ = nullptr;
};

// The changed instances beside `haupt` in its calendar.
std::vector<icalcomponent *> Ausnahmen(icalcomponent *kalender, icalcomponent *haupt)
{
    std::vector<icalcomponent *> alle;
    if (icalcomponent_isa(kalender) != ICAL_VCALENDAR_COMPONENT)
        return alle;
    for (icalcomponent *e = icalcomponent_get_first_component(kalender, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(kalender, ICAL_VEVENT_COMPONENT))
        if (e != haupt && icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY))
            alle.push_back(e);
    return alle;
}

void Zeitsetzen(icalproperty *p, const icaltimetype &t)
{
    if (icalproperty_isa(p) == ICAL_DTSTART_PROPERTY)
        icalproperty_set_dtstart(p, t);
    else
        icalproperty_set_dtend(p, t);
}

// Moves one event by whole days in its own zone: start, end and an alarm at
// a fixed time, so the lead stays what it was.
void Verschieben(icalcomponent *e, int tage)
{
    icalproperty *beginn = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    if (beginn == nullptr)
        return;
    const icaltimetype alterStart = icalproperty_get_dtstart(beginn);
    if (icalproperty *ausloeser = Vorlaufausloeser(e, alterStart)) {
        icaltriggertype t = icalproperty_get_trigger(ausloeser);
        if (!icaltime_is_null_time(t.time)) {
            icaltime_adjust(&t.time, tage, 0, 0, 0);
            icalproperty_set_trigger(ausloeser, t);
        }
    }
    for (icalproperty *p : {beginn, icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)}) {
        if (p == nullptr)
            continue;
        icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(p));
        icaltime_adjust(&t, tage, 0, 0, 0);
        Zeitsetzen(p, t);
    }
}

void Entfernen(icalcomponent *e, icalproperty_kind art)
{
    while (icalproperty *p = icalcomponent_get_first_property(e, art)) {
        icalcomponent_remove_property(e, p);
        icalproperty_free(p);
    }
}

// A changed instance for the occurrence that starts at `vorkommen`, moved by
// `tage`: a copy of the main event without its rule.
icalcomponent *NeueAusnahme(icalcomponent *haupt, const icaltimetype &vorkommen, int tage)
{
    icalcomponent *kopie = icalcomponent_new_clone(haupt);
    for (const icalproperty_kind art : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY,
                                        ICAL_EXRULE_PROPERTY, ICAL_RECURRENCEID_PROPERTY})
        Entfernen(kopie, art);
    icalproperty *beginn = icalcomponent_get_first_property(kopie, ICAL_DTSTART_PROPERTY);
    const icaltimetype start = icalvalue_get_datetime(icalproperty_get_value(beginn));
    // The occurrence as written in the start's own zone (its TZID stays).
    icaltimetype ersetzt = vorkommen;
    ersetzt.zone = start.zone;
    icalproperty *rid = icalproperty_new_recurrenceid(ersetzt);
    if (icalparameter *tzid = icalproperty_get_first_parameter(beginn, ICAL_TZID_PARAMETER))
        icalproperty_add_parameter(rid, icalparameter_new_clone(tzid));
    icalcomponent_add_property(kopie, rid);

    icaltimetype neu = ersetzt;
    icaltime_adjust(&neu, tage, 0, 0, 0);
    const int versatz = Geschrieben(neu) - Geschrieben(start);
    if (icalproperty *ende = icalcomponent_get_first_property(kopie, ICAL_DTEND_PROPERTY)) {
        const icaltimetype altesEnde = icalvalue_get_datetime(icalproperty_get_value(ende));
        icalproperty_set_dtend(ende, icaltime_add(neu, icaltime_subtract(altesEnde, start)));
    }
    // An alarm at a fixed time keeps its distance to the occurrence.
    if (icalproperty *ausloeser = Vorlaufausloeser(kopie, start)) {
        icaltriggertype t = icalproperty_get_trigger(ausloeser);
        if (!icaltime_is_null_time(t.time)) {
            icaltime_adjust(&t.time, versatz, 0, 0, 0);
            icalproperty_set_trigger(ausloeser, t);
        }
    }
    icalproperty_set_dtstart(beginn, neu);
    return kopie;
}

} // namespace

Tag Geschrieben(const icaltimetype &t)
{
    return TagAusDatum(t.year, t.month, t.day);
}

Tag LokalerTag(icalproperty *eigenschaft, icaltimetype t)
{
    t = MitZone(eigenschaft, t);
    // Beyond what time_t and libical convert safely the date stays as written.
    if (!MitUhrzeitInZone(t) || t.year < 1902 || t.year >= LetztesJahr)
        return Geschrieben(t);
    const std::time_t zeitpunkt = Zeitpunkt(t);
    std::tm lokal{};
    if (localtime_r(&zeitpunkt, &lokal) == nullptr)
        return Geschrieben(t);
    return TagAusDatum(lokal.tm_year + 1900, lokal.tm_mon + 1, lokal.tm_mday);
}

Vorkommen NaechstesVorkommen(const std::vector<icalcomponent *> &ereignisse, Tag heute)
{
    Vorkommen v;
    icalcomponent *haupt = ereignisse.front();
    icalproperty *beginn = icalcomponent_get_first_property(haupt, ICAL_DTSTART_PROPERTY);
    v.ereignis = haupt;
    v.datum = LokalerTag(beginn, Zeitwert(beginn));
    Reihe reihe(ereignisse);
    v.wiederkehrend = reihe.wiederkehrend();
    if (!v.wiederkehrend)
        return v;
    std::optional<Treffer> naechster, letzter;
    reihe.suchen(heute, true, naechster, letzter);
    const std::optional<Treffer> &treffer = naechster ? naechster : letzter;
    // Every occurrence taken out: the event stays at its start.
    v.beendet = !naechster;
    if (treffer) {
        v.datum = treffer->tag;
        v.ereignis = treffer->ereignis;
    }
    return v;
}

void DatumVerschieben(Komponente &kalender, icalcomponent *haupt, Tag alt, Tag neu, bool ganzesEreignis)
{
    const int tage = neu - alt;
    if (ganzesEreignis) {
        Verschieben(haupt, tage);
        return;
    }
    // The occurrence shown may be a changed instance already: it moves on.
    std::vector<icalcomponent *> ausnahmen = Ausnahmen(kalender.get(), haupt);
    if (icalcomponent_get_first_property(haupt, ICAL_RECURRENCEID_PROPERTY))
        ausnahmen.insert(ausnahmen.begin(), haupt);
    for (icalcomponent *e : ausnahmen) {
        const Ausnahme a = AusnahmeAus(e);
        if (!Abgesagt(e) && Gueltig(a.start) && LokalerTag(a.startEigenschaft, a.start) == alt) {
            Verschieben(e, tage);
            return;
        }
    }
    if (!HatRegel(haupt) || icalcomponent_get_first_property(haupt, ICAL_RECURRENCEID_PROPERTY)) {
        Verschieben(haupt, tage);
        return;
    }

    std::vector<icalcomponent *> reihe{haupt};
    reihe.insert(reihe.end(), ausnahmen.begin(), ausnahmen.end());
    std::optional<Treffer> naechster, letzter;
    Reihe(reihe).suchen(alt, false, naechster, letzter);
    icaltimetype vorkommen;
    if (naechster && naechster->tag == alt) {
        vorkommen = naechster->start;
    } else {
        // The day shown is no occurrence (the file changed meanwhile): the
        // user's date still goes in, as an instance at the start's time.
        vorkommen = Zeitwert(icalcomponent_get_first_property(haupt, ICAL_DTSTART_PROPERTY));
        const Kalenderdatum d = DatumAusTag(alt);
        vorkommen.year = d.jahr;
        vorkommen.month = d.monat;
        vorkommen.day = d.tag;
    }
    icalcomponent *ausnahme = NeueAusnahme(haupt, vorkommen, tage);
    if (icalcomponent_isa(kalender.get()) != ICAL_VCALENDAR_COMPONENT) {
        Komponente neuerKalender(icalcomponent_new_vcalendar());
        icalcomponent_add_property(neuerKalender.get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(neuerKalender.get(), icalproperty_new_prodid(ProduktKennung));
        icalcomponent_add_component(neuerKalender.get(), kalender.release());
        kalender = std::move(neuerKalender);
    }
    icalcomponent_add_component(kalender.get(), ausnahme);
}

void TextSetzen(icalcomponent *kalender, icalcomponent *haupt, Tag gezeigt, const std::string &text)
{
    const char *alt = icalcomponent_get_summary(haupt);
    const std::string alterTitel = alt ? alt : "";
    icalcomponent_set_summary(haupt, text.c_str());
    for (icalcomponent *e : Ausnahmen(kalender, haupt)) {
        const char *titel = icalcomponent_get_summary(e);
        if (titel == nullptr)
            continue; // it has the series' title
        const Ausnahme a = AusnahmeAus(e);
        const bool gezeigtHier =
            !Abgesagt(e) && Gueltig(a.start) && LokalerTag(a.startEigenschaft, a.start) == gezeigt;
        if (gezeigtHier || alterTitel == titel)
            icalcomponent_set_summary(e, text.c_str());
    }
}

} // namespace rimbel::austausch
