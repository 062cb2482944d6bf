// The mirror between the data file and a vdir. libical reads and writes the
// events; vdirstand.cpp keeps what both sides looked like last time.
#include "abgleich/vdirabgleich.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "abgleich/vdirablage.h"
#include "austausch/austauschintern.h"
#include "austausch/ereignis.h"
#include "austausch/wiederholung.h"
#include "buch/terminbuch.h"
#include "data/datendatei.h"
#include "data/fehler.h"
#include "data/kodierung.h"
#include "data/sortieren.h"
#include "data/uhr.h"
#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

using namespace austausch;

// The folder's side of one file, compared with the state.
enum class Dateilage { Unveraendert, Geaendert, Neu, Geloescht, Unlesbar };

struct Dateiseite {
    Dateilage lage = Dateilage::Geloescht;
    std::string name;
    std::string etag;
    std::uint64_t pruefsumme = 0;
    std::string inhalt; // when it was read
    std::string uid;
    Spiegelform form = Spiegelform::Gleich;
    Zeile zeile;
};

// Reads one item of the vdir through `puffer` (one for all items of a
// mirror); false with a reason when it is too large or cannot be read.
bool DateiLesen(const Vdirablage &ablage, const std::string &name, Lesepuffer &puffer, std::string &inhalt,
                std::string &grund)
{
    const int fehler = ablage.holen(name, puffer);
    if (fehler == 0)
        inhalt.assign(puffer.text());
    else if (fehler == EFBIG)
        grund = "größer als " + std::to_string(MaxVdirDateigroesse / 1024) + " KiB";
    else if (fehler != 0)
        grund = SystemfehlerText(fehler);
    return fehler == 0;
}

Komponente Zerlegen(std::string_view inhalt)
{
    std::string utf8 = IstGueltigesUtf8(inhalt) ? std::string(inhalt) : GemischtZuUtf8(inhalt);
    return Komponente(icalparser_parse_string(utf8.c_str()));
}

// The events of one item: the main event first, then its changed instances.
std::vector<icalcomponent *> Ereignisse(icalcomponent *k)
{
    std::vector<icalcomponent *> alle;
    if (icalcomponent_isa(k) == ICAL_VEVENT_COMPONENT) {
        alle.push_back(k);
        return alle;
    }
    for (icalcomponent *e = icalcomponent_get_first_component(k, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(k, ICAL_VEVENT_COMPONENT))
        alle.push_back(e);
    std::stable_partition(alle.begin(), alle.end(), [](icalcomponent *e) {
        return icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY) == nullptr;
    });
    return alle;
}

bool EinTag(icalcomponent *e, const icaltimetype &start)
{
    if (icalproperty *ende = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)) {
        const icaltimetype t = icalproperty_get_dtend(ende);
        return t.is_date && GueltigesDatum(t.year, t.month, t.day) &&
               Geschrieben(t) <= Geschrieben(start) + 1;
    }
    if (icalproperty *dauer = icalcomponent_get_first_property(e, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype d = icalproperty_get_duration(dauer);
        return !d.is_neg && d.weeks == 0 && d.days <= 1 && d.hours == 0 && d.minutes == 0 && d.seconds == 0;
    }
    return true;
}

// What the entry for one item is; false with a reason when it is none.
bool EintragAus(std::string_view inhalt, Tag heute, Dateiseite &seite, std::string &grund)
{
    Komponente k = Zerlegen(inhalt);
    if (!k) {
        grund = "lässt sich nicht als iCalendar lesen";
        return false;
    }
    const std::vector<icalcomponent *> ereignisse = Ereignisse(k.get());
    if (ereignisse.empty()) {
        grund = "enthält keinen Termin";
        return false;
    }
    icalcomponent *e = ereignisse.front();
    const char *uid = icalcomponent_get_uid(e);
    if (uid == nullptr || *uid == '\0') {
        grund = "hat keine UID";
        return false;
    }
    for (icalcomponent *anderes : ereignisse) {
        const char *u = icalcomponent_get_uid(anderes);
        if (u == nullptr || std::string_view(u) != uid) {
            grund = "enthält mehr als einen Termin";
            return false;
        }
    }
    icalproperty *beginn = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    const icaltimetype start = beginn ? icalproperty_get_dtstart(beginn) : icaltime_null_time();
    if (!beginn || !GueltigesDatum(start.year, start.month, start.day) || start.year > LetztesJahr) {
        grund = "hat kein gültiges Anfangsdatum";
        return false;
    }
    icalproperty *regelEigenschaft = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
    const icalrecurrencetype regel =
        regelEigenschaft ? icalproperty_get_rrule(regelEigenschaft) : icalrecurrencetype{};
    // Only a plain yearly event is what a birthday row is: one that ends or
    // leaves years out is taken at its next date.
    const bool jaehrlich = regelEigenschaft && regel.freq == ICAL_YEARLY_RECURRENCE && regel.interval <= 1 &&
                           regel.count == 0 && icaltime_is_null_time(regel.until) &&
                           !icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY);
    const bool weitereTage = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY) != nullptr;
    const bool wieEintrag = start.is_date && EinTag(e, start) && !weitereTage &&
                            (!regelEigenschaft || jaehrlich) && ereignisse.size() == 1;

    Tag datum = Geschrieben(start);
    seite.form = Spiegelform::Gleich;
    const Vorkommen vorkommen = NaechstesVorkommen(ereignisse, heute);
    if (!wieEintrag) {
        datum = vorkommen.datum;
        // A series that has ended keeps its last date, like a fixed one.
        seite.form =
            vorkommen.wiederkehrend && !vorkommen.beendet ? Spiegelform::Wiederkehrend : Spiegelform::Fest;
    }
    const char *titel = icalcomponent_get_summary(wieEintrag ? e : vorkommen.ereignis);
    if (titel == nullptr)
        titel = icalcomponent_get_summary(e);
    const bool geburtstag = wieEintrag && jaehrlich;
    std::string art = geburtstag ? KennungGeburtstag : KennungTermin;
    if (std::string eigene = Eigenschaftstext(e, EigenschaftArt);
        !geburtstag && !eigene.empty() && eigene != KennungGeburtstag)
        art = std::move(eigene);
    seite.uid = uid;
    seite.zeile =
        Zeile{DatumText(datum), art, std::to_string(Vorlauf(e, start)), TextBereinigen(titel ? titel : "")};
    return true;
}

std::string Kalender(icalcomponent *ereignis)
{
    Komponente kalender(icalcomponent_new_vcalendar());
    icalcomponent_add_property(kalender.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(kalender.get(), icalproperty_new_prodid(ProduktKennung));
    icalcomponent_add_component(kalender.get(), ereignis);
    return Text(kalender.get());
}

icaltimetype Stempel(std::time_t jetzt)
{
    return icaltime_from_timet_with_zone(jetzt, 0, icaltimezone_get_utc_timezone());
}

// Throws Konvertierungsfehler when the entry's date or lead does not convert.
void EintragPruefen(const Zeile &z, Tag &datum, int &frist)
{
    datum = TextZuDatum(z[Spalte::Datum]);
    frist = TextZuZahl(z[Spalte::Frist]);
    if (DatumAusTag(datum).jahr > LetztesJahr)
        throw Konvertierungsfehler("Das Datum '" + z[Spalte::Datum] + "' liegt nach dem Jahr 3000.");
}

std::string NeuesEreignis(const Zeile &z, const std::string &uid, std::time_t jetzt)
{
    Tag datum = 0;
    int frist = 0;
    EintragPruefen(z, datum, frist);
    return Kalender(Ereignis(z, datum, frist, Stempel(jetzt), uid));
}

void Entfernen(icalcomponent *e, icalproperty_kind art, bool (*welche)(icalproperty *))
{
    std::vector<icalproperty *> weg;
    for (icalproperty *p = icalcomponent_get_first_property(e, art); p;
         p = icalcomponent_get_next_property(e, art))
        if (welche(p))
            weg.push_back(p);
    for (icalproperty *p : weg) {
        icalcomponent_remove_property(e, p);
        icalproperty_free(p);
    }
}

bool IstXArt(icalproperty *p)
{
    const char *name = icalproperty_get_x_name(p);
    return name && GleichOhneFall(name, EigenschaftArt);
}

bool IstXFrist(icalproperty *p)
{
    const char *name = icalproperty_get_x_name(p);
    return name && GleichOhneFall(name, EigenschaftFrist);
}

void XSetzen(icalcomponent *e, const char *name, const std::string &wert)
{
    icalproperty *p = icalproperty_new_x(wert.c_str());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(e, p);
}

icaltriggertype TageVorher(int frist)
{
    icaltriggertype t{};
    t.time = icaltime_null_time();
    t.duration = icaldurationtype_null_duration();
    t.duration.is_neg = frist > 0;
    t.duration.days = static_cast<unsigned int>(frist);
    return t;
}

// The item another program made, with only what rimbel owns changed (date,
// text, kind, lead) and a new UID; everything else stays as it was.
std::string Bearbeitet(std::string_view inhalt, const Zeile &basis, const Zeile &neu, const std::string &uid,
                       std::time_t jetzt)
{
    Tag neuesDatum = 0;
    int frist = 0;
    EintragPruefen(neu, neuesDatum, frist);
    Komponente k = Zerlegen(inhalt);
    Tag altesDatum = 0;
    if (!k || !TextAlsDatum(basis[Spalte::Datum], altesDatum))
        return NeuesEreignis(neu, uid, jetzt);
    const std::vector<icalcomponent *> ereignisse = Ereignisse(k.get());
    if (ereignisse.empty())
        return NeuesEreignis(neu, uid, jetzt);
    const icaltimetype stempel = Stempel(jetzt);
    for (icalcomponent *e : ereignisse) {
        icalcomponent_set_uid(e, uid.c_str());
        icalcomponent_set_dtstamp(e, stempel);
        if (icalproperty *p = icalcomponent_get_first_property(e, ICAL_LASTMODIFIED_PROPERTY))
            icalproperty_set_lastmodified(p, stempel);
    }
    icalcomponent *e = ereignisse.front();
    // The start the lead was read against, before the date moves.
    const icaltimetype alterStart =
        icalproperty_get_dtstart(icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY));
    const std::string text = KalenderText(neu[Spalte::Information]);
    // Of a recurring event the text is the series', the date the one
    // occurrence's (wiederholung.h).
    if (neu[Spalte::Information] != basis[Spalte::Information])
        TextSetzen(k.get(), e, altesDatum, text);
    if (neuesDatum != altesDatum)
        DatumVerschieben(k, e, altesDatum, neuesDatum, basis[Spalte::Art] == KennungGeburtstag);
    const bool warGeburtstag = basis[Spalte::Art] == KennungGeburtstag;
    const bool istGeburtstag = neu[Spalte::Art] == KennungGeburtstag;
    if (warGeburtstag && !istGeburtstag) {
        Entfernen(e, ICAL_RRULE_PROPERTY,
                  [](icalproperty *p) { return icalproperty_get_rrule(p).freq == ICAL_YEARLY_RECURRENCE; });
        Entfernen(e, ICAL_CATEGORIES_PROPERTY, [](icalproperty *p) {
            const char *c = icalproperty_get_categories(p);
            return c && GleichOhneFall(c, KategorieGeburtstag);
        });
    } else if (istGeburtstag && !warGeburtstag) {
        if (!icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY))
            icalcomponent_add_property(e,
                                       icalproperty_new_rrule(icalrecurrencetype_from_string("FREQ=YEARLY")));
        icalcomponent_add_property(e, icalproperty_new_categories(KategorieGeburtstag));
    }
    if (neu[Spalte::Art] != basis[Spalte::Art]) {
        Entfernen(e, ICAL_X_PROPERTY, IstXArt);
        if (!istGeburtstag && neu[Spalte::Art] != KennungTermin)
            XSetzen(e, EigenschaftArt, KalenderText(neu[Spalte::Art]));
    }
    if (neu[Spalte::Frist] != basis[Spalte::Frist]) {
        Entfernen(e, ICAL_X_PROPERTY, IstXFrist);
        // The alarm the lead was read from holds the new one.
        icalproperty *ausloeser = Vorlaufausloeser(e, alterStart);
        if (frist < 0) {
            if (ausloeser) {
                icalcomponent *alarm = icalproperty_get_parent(ausloeser);
                icalcomponent_remove_component(e, alarm);
                icalcomponent_free(alarm);
            }
            XSetzen(e, EigenschaftFrist, std::to_string(frist));
        } else if (ausloeser) {
            // A fixed time becomes a span before the start: VALUE=DATE-TIME goes.
            icalproperty_remove_parameter_by_kind(ausloeser, ICAL_VALUE_PARAMETER);
            icalproperty_set_trigger(ausloeser, TageVorher(frist));
        } else {
            icalcomponent *alarm = icalcomponent_new_valarm();
            icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
            icalcomponent_add_property(alarm, icalproperty_new_trigger(TageVorher(frist)));
            icalcomponent_add_property(alarm, icalproperty_new_description(text.c_str()));
            icalcomponent_add_component(e, alarm);
        }
    }
    if (icalcomponent_isa(k.get()) == ICAL_VEVENT_COMPONENT)
        return Kalender(k.release());
    return Text(k.get());
}

std::string Schluessel(const Zeile &z)
{
    std::string s;
    for (const std::string &zelle : z) {
        s += zelle;
        s += '\x1f';
    }
    return s;
}

Tag DatumOder(const Zeile &z, Tag sonst)
{
    Tag t = 0;
    return TextAlsDatum(z[Spalte::Datum], t) ? t : sonst;
}

// The UID of an item the book writes follows from the item it comes from (an
// edit) or from nothing (a new entry), and from the entry it holds: two
// machines that make the same change between two syncs write the same item,
// which vdirsyncer then finds alike on both sides instead of twice.
std::string AbgeleiteteUid(const std::string &herkunft, const Zeile &z, int vorkommen)
{
    std::string quelle = herkunft;
    quelle += '\x1e';
    quelle += Schluessel(z);
    quelle += std::to_string(vorkommen);
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016" PRIx64 "%016" PRIx64, Pruefsumme(quelle),
                  Pruefsumme(quelle, 0x84222325cbf29ce4ull));
    // Letters, digits and '-' only: the server and every other machine keep
    // the file name UID.ics.
    return std::string("rimbel-") + hex;
}

// Stamped with the day of the change, not its second: two machines that make
// the same change on one day write the very same bytes.
std::time_t Tagesstempel(std::time_t jetzt)
{
    return jetzt - ((jetzt % 86400) + 86400) % 86400;
}

// What the folder must do once the book's step has landed. A new item's
// text is made only then, one at a time: a first mirror of many entries
// never holds all of them at once.
struct Ordneraktion {
    enum class Art { Neu, Loeschen } art = Art::Neu;
    std::string name;
    std::size_t eintrag = 0; // Neu: its record in the plan's state (uid, entry)
    std::string vorlage;     // Neu: the item it is an edit of, or empty
    std::uint64_t vorlagePruefsumme = 0;
    Zeile basis;        // Neu: the entry as the item said it
    Zeile zeile;        // Neu: the entry as the book has it, which the item carries
    Spiegeleintrag alt; // Loeschen: the record it had, kept when the file cannot go
};

// One mirror: the folder is read first, then the book's step plans on its
// table (as often as the step runs; a plan writes nothing), and only once the
// step has landed does the folder get the plan's actions.
class Spiegel {
  public:
    Spiegel(const std::string &ordner, Tag heute, std::time_t jetzt)
        : ablage_(ordner), heute_(heute), jetzt_(jetzt)
    {
    }

    void ordnerLesen(const Spiegelzustand &alt);
    // Sets the plan back to what the folder alone says: the book may carry
    // out its step again on a table read anew.
    void neuBeginnen(const Spiegelbericht &bericht, const Spiegelzustand &zustand);
    bool planen(ZellTabelle &t, const ZellTabelle &basis, const Eintragswechsel &bekannt);
    // The folder's side of the plan.
    void ausfuehren();

    Spiegelzustand zustand;
    Spiegelbericht bericht;

  private:
    // Plans an item for `zeile` (an edit of `vorlage` from `basis` when there
    // is one, else a new event); false with a message when it cannot go out.
    // `gelesen` gets the entry as the item will read: an edited recurring
    // event shows the occurrence that comes next.
    bool schreiben(const Zeile &zeile, const Dateiseite *vorlage, const Zeile *basis,
                   Zeile *gelesen = nullptr);
    void eintragAus(const Dateiseite &s);
    void loeschen(const Spiegeleintrag &e);
    // The text of a planned new item.
    std::string inhalt(const Ordneraktion &a, const std::string &uid);

    Vdirablage ablage_;
    Tag heute_;
    std::time_t jetzt_;
    std::vector<Spiegeleintrag> alt_;
    std::unordered_map<std::string, Dateiseite> seiten_;
    std::unordered_map<std::string, Dateiseite> gelesen_;
    Lesepuffer puffer_;
    std::vector<Ordneraktion> aktionen_;
    std::unordered_map<std::string, int> vorkommen_;
};

void Spiegel::ordnerLesen(const Spiegelzustand &alt)
{
    alt_ = alt.eintraege;
    std::unordered_map<std::string, const Spiegeleintrag *> nachName;
    for (const Spiegeleintrag &e : alt_)
        nachName.emplace(e.datei, &e);

    ablage_.alteTemporaereEntfernen();
    std::vector<std::pair<std::string, std::string>> sonder;
    for (const Vdirdatei &d : ablage_.auflisten(&sonder)) {
        Dateiseite s;
        s.name = d.name;
        s.etag = d.etag;
        const auto it = nachName.find(d.name);
        const Spiegeleintrag *e = it == nachName.end() ? nullptr : it->second;
        if (e && e->etag == d.etag && e->form != Spiegelform::Wiederkehrend) {
            s.lage = Dateilage::Unveraendert;
            s.pruefsumme = e->pruefsumme;
            s.uid = e->uid;
            s.form = e->form;
            s.zeile = e->zeile;
            seiten_.emplace(d.name, std::move(s));
            continue;
        }
        // A file that did not read is tried again every time: a permission
        // fixed by chmod or a passing EIO changes no etag.
        std::string grund;
        bool gelesen = DateiLesen(ablage_, d.name, puffer_, s.inhalt, grund);
        if (gelesen) {
            s.pruefsumme = Pruefsumme(s.inhalt);
            gelesen = EintragAus(s.inhalt, heute_, s, grund);
        }
        // The cells as the data file keeps them: a ';' in a title would
        // otherwise differ from its own entry at every mirror.
        for (std::string &zelle : s.zeile)
            zelle = Feldtext(std::move(zelle));
        // Read again only where an edit needs it: memory stays small with
        // any number of items.
        s.inhalt = std::string();
        if (!gelesen) {
            bericht.meldungen.push_back("Die Datei '" + d.name + "' wurde übersprungen: " + grund + ".");
            zustand.uebersprungen.emplace_back(d.name, d.etag);
            s.lage = Dateilage::Unlesbar;
        } else if (!e) {
            s.lage = Dateilage::Neu;
        } else if (s.uid == e->uid && (s.zeile == e->zeile || (e->form == Spiegelform::Wiederkehrend &&
                                                               s.pruefsumme == e->pruefsumme))) {
            // The same bytes of a recurring event: a date moved on with the
            // days is no change there (planen moves the row on).
            s.lage = Dateilage::Unveraendert;
        } else {
            s.lage = Dateilage::Geaendert;
        }
        seiten_.emplace(d.name, std::move(s));
    }
    // Never followed and never deleted, but named like a file that does not read.
    for (const auto &[name, art] : sonder) {
        bericht.meldungen.push_back("Die Datei '" + name + "' wurde übersprungen: sie ist " + art +
                                    ", keine reguläre Datei.");
        zustand.uebersprungen.emplace_back(name, std::string());
    }
    gelesen_ = seiten_;
}

void Spiegel::neuBeginnen(const Spiegelbericht &b, const Spiegelzustand &z)
{
    aktionen_.clear();
    vorkommen_.clear();
    seiten_ = gelesen_;
    bericht = b;
    zustand = z;
}

void Spiegel::eintragAus(const Dateiseite &s)
{
    zustand.eintraege.push_back(Spiegeleintrag{s.uid, s.name, s.etag, s.pruefsumme, s.form, s.zeile});
}

void Spiegel::loeschen(const Spiegeleintrag &e)
{
    Ordneraktion a;
    a.art = Ordneraktion::Art::Loeschen;
    a.name = e.datei;
    a.alt = e;
    aktionen_.push_back(std::move(a));
}

bool Spiegel::schreiben(const Zeile &zeile, const Dateiseite *vorlage, const Zeile *basis, Zeile *gelesen)
{
    const std::string herkunft = vorlage ? vorlage->uid : std::string();
    const std::string uid =
        AbgeleiteteUid(herkunft, zeile, ++vorkommen_[herkunft + '\x1e' + Schluessel(zeile)]);
    try {
        Tag datum = 0;
        int frist = 0;
        EintragPruefen(zeile, datum, frist);
    } catch (const Konvertierungsfehler &f) {
        bericht.meldungen.push_back("Der Eintrag '" + Ausschnitt(zeile[Spalte::Information]) +
                                    "' geht nicht in den Kalender: " + f.what());
        return false;
    }
    Dateiseite s;
    s.name = uid + ".ics";
    s.uid = uid;
    s.zeile = zeile;
    // An edited copy keeps the form of its item: a recurring event stays one.
    s.form = vorlage ? vorlage->form : Spiegelform::Gleich;
    Ordneraktion a;
    a.art = Ordneraktion::Art::Neu;
    a.name = s.name;
    a.eintrag = zustand.eintraege.size();
    a.zeile = zeile;
    if (vorlage) {
        a.vorlage = vorlage->name;
        a.vorlagePruefsumme = vorlage->pruefsumme;
        a.basis = *basis;
    }
    if (vorlage && s.form != Spiegelform::Gleich) {
        // The row shows what the item will read: planned here from the
        // item's text as it will be written, which only an edit of a
        // recurring or timed event needs.
        Dateiseite wieder;
        std::string grund;
        if (EintragAus(inhalt(a, s.uid), heute_, wieder, grund)) {
            // Told when the user's new date is not the one the row shows.
            if (basis && (*basis)[Spalte::Datum] != zeile[Spalte::Datum] &&
                wieder.zeile[Spalte::Datum] != zeile[Spalte::Datum])
                bericht.meldungen.push_back(
                    "Der wiederkehrende Termin '" + Ausschnitt(zeile[Spalte::Information]) + "' steht am " +
                    zeile[Spalte::Datum] + " im Kalender; die Zeile zeigt sein nächstes Datum, den " +
                    wieder.zeile[Spalte::Datum] + ".");
            s.zeile[Spalte::Datum] = wieder.zeile[Spalte::Datum];
            s.form = wieder.form;
        }
    }
    if (gelesen)
        *gelesen = s.zeile;
    eintragAus(s);
    aktionen_.push_back(std::move(a));
    return true;
}

std::string Spiegel::inhalt(const Ordneraktion &a, const std::string &uid)
{
    std::string vorlage;
    if (!a.vorlage.empty()) {
        std::string grund;
        if (DateiLesen(ablage_, a.vorlage, puffer_, vorlage, grund) &&
            Pruefsumme(vorlage) != a.vorlagePruefsumme)
            vorlage.clear(); // changed since it was read: the next mirror takes it in
    }
    return !vorlage.empty() ? Bearbeitet(vorlage, a.basis, a.zeile, uid, Tagesstempel(jetzt_))
                            : NeuesEreignis(a.zeile, uid, Tagesstempel(jetzt_));
}

bool Spiegel::planen(ZellTabelle &t, const ZellTabelle &basis, const Eintragswechsel &bekannt)
{
    // The book's side: which entries of the state are still there unchanged.
    const std::vector<Zeile> buch(t.zeilen().begin() + std::min(1, t.zeilenzahl()), t.zeilen().end());
    std::unordered_map<std::string, std::vector<int>> frei;
    for (int i = static_cast<int>(buch.size()) - 1; i >= 0; --i)
        frei[Schluessel(buch[i])].push_back(i);
    std::vector<int> buchzeile(alt_.size(), -1);
    for (std::size_t a = 0; a < alt_.size(); ++a) {
        auto it = frei.find(Schluessel(alt_[a].zeile));
        if (it != frei.end() && !it->second.empty()) {
            buchzeile[a] = it->second.back();
            it->second.pop_back();
        }
    }
    std::vector<bool> hatEintrag(buch.size(), false);
    for (const int b : buchzeile)
        if (b >= 0)
            hatEintrag[b] = true;

    // What the command of the step knows comes first: the entry the window
    // changed is the same event, whatever it changed; what it added is new.
    std::vector<int> geaendertZu(alt_.size(), -1);
    std::vector<bool> gepaart(buch.size(), false);
    std::vector<bool> bekanntNeu(buch.size(), false);
    const auto freieBuchzeile = [&](const Zeile &z) -> int {
        for (std::size_t b = 0; b < buch.size(); ++b)
            if (!hatEintrag[b] && !gepaart[b] && !bekanntNeu[b] && buch[b] == z)
                return static_cast<int>(b);
        return -1;
    };
    for (const auto &[vorher, nachher] : bekannt.geaendert) {
        const int b = freieBuchzeile(nachher);
        if (b < 0)
            continue;
        for (std::size_t a = 0; a < alt_.size(); ++a) {
            if (buchzeile[a] < 0 && geaendertZu[a] < 0 && alt_[a].zeile == vorher) {
                geaendertZu[a] = b;
                gepaart[b] = true;
                break;
            }
        }
    }
    for (const Zeile &z : bekannt.neu)
        if (const int b = freieBuchzeile(z); b >= 0)
            bekanntNeu[b] = true;

    // Edits made elsewhere in the data file carry no identity: a row gone
    // and a row added are one entry changed only when they plainly are (the
    // same text; or the same date, kind and lead). Anything else is a
    // deletion and a new entry, so a new entry never takes on another
    // event's recurrence, place or guests. A recurring event renamed in a
    // spreadsheet keeps its series: its row shows the date it falls on.
    const auto paaren = [&](auto gleich) {
        for (std::size_t a = 0; a < alt_.size(); ++a) {
            if (buchzeile[a] >= 0 || geaendertZu[a] >= 0)
                continue;
            for (std::size_t b = 0; b < buch.size(); ++b) {
                if (hatEintrag[b] || gepaart[b] || bekanntNeu[b] || !gleich(alt_[a], buch[b]))
                    continue;
                geaendertZu[a] = static_cast<int>(b);
                gepaart[b] = true;
                break;
            }
        }
    };
    paaren([](const Spiegeleintrag &x, const Zeile &y) {
        return x.zeile[Spalte::Information] == y[Spalte::Information];
    });
    paaren([](const Spiegeleintrag &x, const Zeile &y) {
        return x.zeile[Spalte::Datum] == y[Spalte::Datum] && x.zeile[Spalte::Art] == y[Spalte::Art] &&
               x.zeile[Spalte::Frist] == y[Spalte::Frist];
    });

    // New on both sides alike: a mirror cut off half-way wrote the file but
    // not the state.
    std::unordered_map<std::string, std::vector<Dateiseite *>> neuDort;
    std::vector<Dateiseite *> neuDortReihe;
    for (auto &[name, s] : seiten_)
        if (s.lage == Dateilage::Neu)
            neuDortReihe.push_back(&s);
    std::sort(neuDortReihe.begin(), neuDortReihe.end(),
              [](const Dateiseite *x, const Dateiseite *y) { return x->name < y->name; });
    for (auto i = neuDortReihe.rbegin(); i != neuDortReihe.rend(); ++i)
        neuDort[Schluessel((*i)->zeile)].push_back(*i);
    const auto schonDort = [&](const Zeile &z) -> bool {
        auto it = neuDort.find(Schluessel(z));
        if (it == neuDort.end() || it->second.empty())
            return false;
        Dateiseite *s = it->second.back();
        it->second.pop_back();
        s->lage = Dateilage::Unveraendert;
        eintragAus(*s);
        return true;
    };

    std::vector<std::optional<Zeile>> ergebnis(buch.begin(), buch.end());
    std::vector<Zeile> anhang;
    bool geaendert = false;

    for (std::size_t a = 0; a < alt_.size(); ++a) {
        const Spiegeleintrag &e = alt_[a];
        const auto it = seiten_.find(e.datei);
        Dateiseite *s = it == seiten_.end() ? nullptr : &it->second;
        const Dateilage lage = s ? s->lage : Dateilage::Geloescht;
        // A file that does not read stands as it was last time.
        const bool dortGleich = lage == Dateilage::Unveraendert || lage == Dateilage::Unlesbar;
        if (s && lage == Dateilage::Unlesbar) {
            s->uid = e.uid;
            s->form = e.form;
            s->zeile = e.zeile;
            s->pruefsumme = e.pruefsumme;
        }

        if (buchzeile[a] >= 0) { // unchanged in the book
            if (lage == Dateilage::Unveraendert && (s->zeile != e.zeile || s->form != e.form)) {
                // A recurring event at its next date, or one that has ended.
                if (s->zeile != e.zeile) {
                    ergebnis[buchzeile[a]] = s->zeile;
                    ++bericht.hierWeiter;
                    geaendert = true;
                }
                eintragAus(*s);
            } else if (dortGleich) {
                Spiegeleintrag bleibt = e;
                if (lage == Dateilage::Unveraendert)
                    bleibt.etag = s->etag;
                zustand.eintraege.push_back(std::move(bleibt));
            } else if (lage == Dateilage::Geaendert) {
                ergebnis[buchzeile[a]] = s->zeile;
                eintragAus(*s);
                ++bericht.hierGeaendert;
                geaendert = true;
            } else { // deleted there
                ergebnis[buchzeile[a]].reset();
                ++bericht.hierGeloescht;
                geaendert = true;
            }
            continue;
        }

        if (geaendertZu[a] < 0) { // deleted in the book
            if (lage == Dateilage::Geloescht)
                continue;
            if (lage == Dateilage::Geaendert ||
                (e.form == Spiegelform::Wiederkehrend && lage == Dateilage::Unveraendert &&
                 DatumOder(e.zeile, heute_) < heute_)) {
                // Changed there, so both are kept; and a purge of past dates
                // never ends a recurring event: it comes back at its next date.
                anhang.push_back(s->zeile);
                eintragAus(*s);
                ++bericht.hierNeu;
                geaendert = true;
            } else if (lage == Dateilage::Unlesbar) {
                // Never deleted; it stays out of the book until it changes.
                zustand.uebersprungen.emplace_back(s->name, s->etag);
            } else {
                loeschen(e);
            }
            continue;
        }

        // Changed in the book.
        const Zeile &neu = buch[geaendertZu[a]];
        if (lage == Dateilage::Geaendert && s->zeile == neu) {
            eintragAus(*s); // the same change on both sides
            continue;
        }
        if (lage == Dateilage::Geaendert) {
            // Both changed: the book keeps its own and gets the other one too.
            anhang.push_back(s->zeile);
            eintragAus(*s);
            ++bericht.hierNeu;
            geaendert = true;
            schreiben(neu, s, &s->zeile);
            continue;
        }
        if (lage == Dateilage::Geloescht) {
            if (!schonDort(neu))
                schreiben(neu, nullptr, nullptr);
            continue;
        }
        if (lage == Dateilage::Unveraendert && schonDort(neu)) {
            loeschen(e);
            continue;
        }
        Zeile geschrieben;
        if (schreiben(neu, lage == Dateilage::Unveraendert ? s : nullptr, &e.zeile, &geschrieben)) {
            if (geschrieben != neu) {
                ergebnis[geaendertZu[a]] = geschrieben;
                ++bericht.hierWeiter;
                geaendert = true;
            }
            if (lage == Dateilage::Unveraendert) {
                loeschen(e);
            }
        } else if (lage == Dateilage::Unveraendert) {
            zustand.eintraege.push_back(e);
        }
    }

    for (std::size_t b = 0; b < buch.size(); ++b) {
        if (hatEintrag[b] || gepaart[b])
            continue;
        if (!schonDort(buch[b]))
            schreiben(buch[b], nullptr, nullptr);
    }
    for (Dateiseite *s : neuDortReihe) {
        if (s->lage != Dateilage::Neu)
            continue;
        anhang.push_back(s->zeile);
        eintragAus(*s);
        ++bericht.hierNeu;
        geaendert = true;
    }

    if (!geaendert)
        return false;
    std::vector<Zeile> &zeilen = t.zeilen();
    zeilen.resize(std::min<std::size_t>(1, zeilen.size()));
    for (std::optional<Zeile> &z : ergebnis)
        if (z)
            zeilen.push_back(std::move(*z));
    for (Zeile &z : anhang)
        zeilen.push_back(std::move(z));
    if (!anhang.empty())
        GridSortieren(t, Spalte::Information, 1, basis);
    if (t.aktuelleZeile() > t.datenzeilen())
        t.setzeAktuelleZeile(std::max(1, t.datenzeilen()));
    return true;
}

void Spiegel::ausfuehren()
{
    std::vector<bool> weg(zustand.eintraege.size(), false);
    bool neu = false;
    // New items first, deletions after: a change that goes out as a new item
    // is never missing from the folder in between.
    for (const Ordneraktion &a : aktionen_) {
        if (a.art != Ordneraktion::Art::Neu)
            continue;
        Spiegeleintrag &e = zustand.eintraege[a.eintrag];
        const std::string text = inhalt(a, e.uid);
        e.pruefsumme = Pruefsumme(text);
        std::optional<std::string> etag = ablage_.neuAblegen(a.name, text);
        if (!etag) {
            // The same item is there already (the other machine made the
            // same change, and vdirsyncer brought it): it stands for the entry.
            std::string da, grund;
            if (DateiLesen(ablage_, a.name, puffer_, da, grund) && da == text)
                etag = ablage_.aktuellerEtag(a.name);
        }
        if (!etag) {
            // Left for the next mirror, which finds the file there and takes it in.
            bericht.meldungen.push_back("Die Datei '" + a.name +
                                        "' gibt es schon im Kalenderordner; der Eintrag '" +
                                        Ausschnitt(e.zeile[Spalte::Information]) +
                                        "' wird beim nächsten Abgleich "
                                        "mit ihr verglichen.");
            weg[a.eintrag] = true;
            continue;
        }
        e.etag = *etag;
        neu = true;
        ++bericht.dortGeschrieben;
    }
    // The new items are on disk before the state file says so.
    if (neu)
        ablage_.synchronisieren();
    for (const Ordneraktion &a : aktionen_) {
        if (a.art != Ordneraktion::Art::Loeschen)
            continue;
        try {
            if (ablage_.loeschen(a.name, a.alt.etag)) {
                ++bericht.dortGeloescht;
                continue;
            }
            // Changed meanwhile: the next mirror keeps both versions.
        } catch (const Dateifehler &f) {
            bericht.meldungen.push_back(f.what());
        }
        zustand.eintraege.push_back(a.alt);
        weg.push_back(false);
    }
    std::size_t i = 0;
    std::erase_if(zustand.eintraege, [&](const Spiegeleintrag &) { return weg[i++]; });
}

std::string Anzahl(int n, const char *einzahl, const char *mehrzahl)
{
    return std::to_string(n) + " " + (n == 1 ? einzahl : mehrzahl);
}

} // namespace

std::string BerichtText(const Spiegelbericht &b)
{
    std::string text = "Abgleich mit " + b.ordner + ": hier " + Anzahl(b.hierNeu, "Eintrag", "Einträge") +
                       " hinzugefügt, " + std::to_string(b.hierGeaendert) + " geändert, " +
                       std::to_string(b.hierGeloescht) + " gelöscht; dort " +
                       Anzahl(b.dortGeschrieben, "Datei", "Dateien") + " geschrieben, " +
                       std::to_string(b.dortGeloescht) + " gelöscht.";
    for (const std::string &m : b.meldungen)
        text += "\n" + m;
    return text;
}

std::string GemerkterOrdner(const std::string &datendatei)
{
    const std::optional<Spiegelzustand> z = ZustandLesen(Zustandspfad(datendatei));
    return z ? z->ordner : std::string();
}

Spiegelbericht Spiegeln(Terminbuch &buch, const std::string &ordner, Tag heute, std::time_t jetzt)
{
    if (buch.ladezustand() != Ladezustand::Geladen)
        throw Hinweis(Basisname(buch.datei()) + " wurde nicht geladen; es wird nichts abgeglichen.");
    const std::string zustandspfad = Zustandspfad(buch.datei());
    std::optional<Spiegelzustand> alt = ZustandLesen(zustandspfad);
    // Another folder starts afresh: its items are not the ones remembered.
    if (!alt || alt->ordner != ordner) {
        alt = Spiegelzustand{};
        alt->ordner = ordner;
    }
    // A data file that is gone is no list without entries: taken as one, it
    // would delete every event of the folder.
    if (!alt->eintraege.empty() && !buch.stempel().vorhanden)
        throw Hinweis(Basisname(buch.datei()) + " fehlt; der Kalenderordner " + ordner +
                      " wird nicht abgeglichen. Die Einträge holt zurück: " + Basisname(zustandspfad) +
                      " löschen und rimbel --abgleich ORDNER aufrufen.");
    AlteTemporaereEntfernen(zustandspfad);

    Spiegel spiegel(ordner, heute, jetzt);
    spiegel.bericht.ordner = ordner;
    spiegel.zustand.ordner = ordner;
    spiegel.ordnerLesen(*alt);
    const Spiegelbericht vorher = spiegel.bericht;
    const Spiegelzustand zustandVorher = spiegel.zustand;
    // Taken before the mirror's own step replaces it.
    const Eintragswechsel bekannt = buch.letzterWechsel();
    buch.uebernehmen([&](ZellTabelle &t) {
        // The book may call this on a table read again: a plan starts from
        // the folder alone and writes nothing.
        spiegel.neuBeginnen(vorher, zustandVorher);
        return spiegel.planen(t, buch.basiskoepfe(), bekannt);
    });
    // Only a step that landed reaches the folder: a retried one never wrote there.
    spiegel.ausfuehren();
    spiegel.zustand.datenstempel = Datenstempel(buch.datei());
    spiegel.zustand.ordnerstempel = Ordnerstempel(ordner);
    // Nothing changed, nothing written.
    if (!(spiegel.zustand == *alt))
        ZustandSchreiben(zustandspfad, spiegel.zustand);
    return spiegel.bericht;
}

Vdirbegleiter::Vdirbegleiter(Terminbuch &buch, const Uhr &uhr) : buch_(buch), uhr_(uhr)
{
    buch_.setzeNachSchritt([this] { nachSchritt(); });
}

Vdirbegleiter::~Vdirbegleiter()
{
    buch_.setzeNachSchritt({});
}

bool Vdirbegleiter::abgleichen()
{
    if (laeuft_ || buch_.ladezustand() != Ladezustand::Geladen)
        return false;
    laeuft_ = true;
    bool geaendert = false;
    try {
        ordner_ = GemerkterOrdner(buch_.datei());
        if (!ordner_.empty() && AbgleichNoetig(buch_.datei(), uhr_.heute())) {
            const Spiegelbericht b = Spiegeln(buch_, ordner_, uhr_.heute(), uhr_.jetzt());
            stand_ = {BerichtText(b), uhr_.jetzt(), false, !b.meldungen.empty(), stand_.laeufe + 1};
            if (!b.meldungen.empty())
                meldung_ = BerichtText(b);
            geaendert = b.hierNeu + b.hierGeaendert + b.hierGeloescht + b.hierWeiter > 0;
        }
    } catch (const std::exception &e) {
        meldung_ = std::string("Der Kalenderordner wurde nicht abgeglichen: ") + e.what();
        stand_ = {meldung_, uhr_.jetzt(), true, false, stand_.laeufe + 1};
    }
    laeuft_ = false;
    return geaendert;
}

void Vdirbegleiter::nachSchritt()
{
    abgleichen();
}

} // namespace rimbel
