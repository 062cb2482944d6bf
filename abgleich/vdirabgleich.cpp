// The mirror between the data file and a vdir. libical reads and writes the
// events; vdirstand.cpp keeps what both sides looked like last time.
#include "vdirabgleich.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "austauschintern.h"
#include "dateien.h"
#include "datendatei.h"
#include "ereignis.h"
#include "fehler.h"
#include "kodierung.h"
#include "sortieren.h"
#include "systemfehler.h"
#include "terminbuch.h"
#include "uhr.h"
#include "wiederholung.h"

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

std::string Pfad(const std::string &ordner, const std::string &name)
{
    return ordner + "/" + name;
}

// Reads one file of the vdir through `puffer` (one for all files of a
// mirror); false with a reason when it is too large or cannot be read.
bool DateiLesen(const std::string &pfad, Lesepuffer &puffer, std::string &inhalt, std::string &grund)
{
    const int fehler = GanzLesen(pfad, puffer, MaxVdirDateigroesse, true);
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

Tag TagVon(const icaltimetype &t)
{
    return TagAusDatum(t.year, t.month, t.day);
}

bool EinTag(icalcomponent *e, const icaltimetype &start)
{
    if (icalproperty *ende = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)) {
        const icaltimetype t = icalproperty_get_dtend(ende);
        return t.is_date && GueltigesDatum(t.year, t.month, t.day) && TagVon(t) <= TagVon(start) + 1;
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

    Tag datum = TagVon(start);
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

std::string NeueUid()
{
    unsigned char zufall[16];
    std::size_t n = 0;
    while (n < sizeof zufall) {
        const ssize_t r = ::getrandom(zufall + n, sizeof zufall - n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw Dateifehler("Für eine neue UID fehlt der Zufall: " + SystemfehlerText(errno) + ".");
        n += static_cast<std::size_t>(r);
    }
    // Letters, digits and '-' only: the server and every other machine keep
    // the file name UID.ics.
    std::string uid = "rimbel-";
    for (const unsigned char b : zufall) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        uid += hex;
    }
    return uid;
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

// A new item goes in as "*.tmp" and is renamed when complete, so that
// vdirsyncer and khal never read half a file. It is not synced one by one:
// ten thousand syncs make a first mirror take minutes. The folder is synced
// once before the state file records the items (Spiegeln). Returns the etag.
std::string NeueDateiSchreiben(const std::string &ordner, const std::string &name, const std::string &inhalt)
{
    const std::string ziel = Pfad(ordner, name);
    const std::string tmp = Pfad(ordner, "." + name + "." + std::to_string(::getpid()) + ".tmp");
    const auto fehler = [&](int nummer) {
        ::unlink(tmp.c_str());
        return Dateifehler("Die Datei '" + ziel +
                           "' konnte nicht geschrieben werden: " + SystemfehlerText(nummer) + ".");
    };
    Dateihandle h(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (h.fd() < 0)
        throw fehler(errno);
    struct stat st {};
    if (const int nummer = AllesSchreiben(h.fd(), inhalt); nummer != 0)
        throw fehler(nummer);
    if (::fstat(h.fd(), &st) != 0)
        throw fehler(errno);
    if (h.schliessen() != 0)
        throw fehler(errno);
    // The name is a fresh random UID: nobody else's file is replaced.
    if (::rename(tmp.c_str(), ziel.c_str()) != 0)
        throw fehler(errno);
    return EtagAus(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino);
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

// Carries out one mirror; the book's step calls `planen` on its table.
class Spiegel {
  public:
    Spiegel(const std::string &ordner, Tag heute, std::time_t jetzt)
        : ordner_(ordner), heute_(heute), jetzt_(jetzt)
    {
    }

    void ordnerLesen(const Spiegelzustand &alt);
    // The book may carry out its step again on a table read anew: what an
    // earlier try wrote into the folder goes again first.
    void neuBeginnen();
    bool planen(ZellTabelle &t, const ZellTabelle &basis);
    void abschliessen();

    Spiegelzustand zustand;
    Spiegelbericht bericht;
    bool geschrieben = false;

  private:
    Dateiseite &seiteVon(const Spiegeleintrag &e) { return seiten_[e.datei]; }
    // Writes a file for `zeile` (from `basis` of the item `vorlage` when there
    // is one); false with a message when it cannot go out.
    // `gelesen` gets the entry as the file now reads: an edited recurring
    // event shows the occurrence that comes next.
    bool schreiben(const Zeile &zeile, const Dateiseite *vorlage, const Zeile *basis,
                   Zeile *gelesen = nullptr);
    void eintragAus(const Dateiseite &s);

    std::string ordner_;
    Tag heute_;
    std::time_t jetzt_;
    std::vector<Spiegeleintrag> alt_;
    std::unordered_map<std::string, Dateiseite> seiten_;
    std::unordered_map<std::string, Dateiseite> gelesen_;
    std::vector<std::string> neueDateien_;
    Lesepuffer puffer_;
    std::vector<std::string> zuLoeschen_;
    std::vector<Spiegeleintrag> loeschEintraege_;
};

void Spiegel::ordnerLesen(const Spiegelzustand &alt)
{
    alt_ = alt.eintraege;
    std::unordered_map<std::string, const Spiegeleintrag *> nachName;
    for (const Spiegeleintrag &e : alt_)
        nachName.emplace(e.datei, &e);
    std::unordered_map<std::string, std::string> warUebersprungen(alt.uebersprungen.begin(),
                                                                  alt.uebersprungen.end());

    for (const Vdirdatei &d : VdirAuflisten(ordner_)) {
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
        if (const auto u = warUebersprungen.find(d.name);
            !e && u != warUebersprungen.end() && u->second == d.etag) {
            // Told once already; tried again when it changes.
            s.lage = Dateilage::Unlesbar;
            zustand.uebersprungen.emplace_back(d.name, d.etag);
            seiten_.emplace(d.name, std::move(s));
            continue;
        }
        std::string grund;
        bool gelesen = DateiLesen(Pfad(ordner_, d.name), puffer_, s.inhalt, grund);
        if (gelesen) {
            s.pruefsumme = Pruefsumme(s.inhalt);
            gelesen = EintragAus(s.inhalt, heute_, s, grund);
        }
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
    gelesen_ = seiten_;
}

void Spiegel::neuBeginnen()
{
    for (const std::string &name : neueDateien_)
        ::unlink(Pfad(ordner_, name).c_str());
    neueDateien_.clear();
    zuLoeschen_.clear();
    loeschEintraege_.clear();
    seiten_ = gelesen_;
}

void Spiegel::eintragAus(const Dateiseite &s)
{
    zustand.eintraege.push_back(Spiegeleintrag{s.uid, s.name, s.etag, s.pruefsumme, s.form, s.zeile});
}

bool Spiegel::schreiben(const Zeile &zeile, const Dateiseite *vorlage, const Zeile *basis, Zeile *gelesen)
{
    const std::string uid = NeueUid();
    Dateiseite s;
    s.name = uid + ".ics";
    s.uid = uid;
    s.zeile = zeile;
    try {
        s.inhalt = vorlage && !vorlage->inhalt.empty()
                       ? Bearbeitet(vorlage->inhalt, *basis, zeile, uid, jetzt_)
                       : NeuesEreignis(zeile, uid, jetzt_);
    } catch (const Konvertierungsfehler &f) {
        bericht.meldungen.push_back("Der Eintrag '" + Ausschnitt(zeile[Spalte::Information]) +
                                    "' geht nicht in den Kalender: " + f.what());
        return false;
    }
    // An edited copy keeps the form of its item: a recurring event stays one.
    s.form = vorlage ? vorlage->form : Spiegelform::Gleich;
    if (vorlage && s.form != Spiegelform::Gleich) {
        Dateiseite wieder;
        std::string grund;
        if (EintragAus(s.inhalt, heute_, wieder, grund)) {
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
    s.etag = NeueDateiSchreiben(ordner_, s.name, s.inhalt);
    neueDateien_.push_back(s.name);
    geschrieben = true;
    s.pruefsumme = Pruefsumme(s.inhalt);
    eintragAus(s);
    ++bericht.dortGeschrieben;
    return true;
}

bool Spiegel::planen(ZellTabelle &t, const ZellTabelle &basis)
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

    // The data file has no identities: a changed entry is one gone from the
    // book while a new one is there, paired by the same text, else by the
    // same date and kind.
    std::vector<int> geaendertZu(alt_.size(), -1);
    std::vector<bool> gepaart(buch.size(), false);
    const auto paaren = [&](auto gleich) {
        for (std::size_t a = 0; a < alt_.size(); ++a) {
            if (buchzeile[a] >= 0 || geaendertZu[a] >= 0)
                continue;
            for (std::size_t b = 0; b < buch.size(); ++b) {
                if (hatEintrag[b] || gepaart[b] || !gleich(alt_[a].zeile, buch[b]))
                    continue;
                geaendertZu[a] = static_cast<int>(b);
                gepaart[b] = true;
                break;
            }
        }
    };
    paaren([](const Zeile &x, const Zeile &y) { return x[Spalte::Information] == y[Spalte::Information]; });
    paaren([](const Zeile &x, const Zeile &y) {
        return x[Spalte::Datum] == y[Spalte::Datum] &&
               (x[Spalte::Art] == KennungGeburtstag) == (y[Spalte::Art] == KennungGeburtstag);
    });
    // One step of the window changes one entry, maybe date and text at once.
    std::size_t altUebrig = 0, neuUebrig = 0;
    for (std::size_t a = 0; a < alt_.size(); ++a)
        altUebrig += buchzeile[a] < 0 && geaendertZu[a] < 0;
    for (std::size_t b = 0; b < buch.size(); ++b)
        neuUebrig += !hatEintrag[b] && !gepaart[b];
    if (altUebrig == 1 && neuUebrig == 1)
        paaren([](const Zeile &, const Zeile &) { return true; });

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
                zuLoeschen_.push_back(e.datei);
                loeschEintraege_.push_back(e);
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
            zuLoeschen_.push_back(e.datei);
            loeschEintraege_.push_back(e);
            continue;
        }
        if (lage == Dateilage::Unveraendert && s->inhalt.empty()) {
            std::string grund;
            if (!DateiLesen(Pfad(ordner_, s->name), puffer_, s->inhalt, grund))
                s->inhalt.clear();
        }
        Zeile geschrieben;
        if (schreiben(neu, lage == Dateilage::Unveraendert ? s : nullptr, &e.zeile, &geschrieben)) {
            if (geschrieben != neu) {
                ergebnis[geaendertZu[a]] = geschrieben;
                ++bericht.hierWeiter;
                geaendert = true;
            }
            if (lage == Dateilage::Unveraendert) {
                zuLoeschen_.push_back(e.datei);
                loeschEintraege_.push_back(e);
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

void Spiegel::abschliessen()
{
    // Deleted only once the data file holds the book's side: a mirror cut off
    // before loses nothing.
    for (std::size_t i = 0; i < zuLoeschen_.size(); ++i) {
        if (::unlink(Pfad(ordner_, zuLoeschen_[i]).c_str()) == 0 || errno == ENOENT) {
            ++bericht.dortGeloescht;
            continue;
        }
        bericht.meldungen.push_back("Die Datei '" + zuLoeschen_[i] +
                                    "' konnte nicht gelöscht werden: " + SystemfehlerText(errno) + ".");
        // Tried again next time.
        zustand.eintraege.push_back(loeschEintraege_[i]);
    }
}

// The new items are on disk before the state file says so.
void OrdnerSynchronisieren(const std::string &ordner)
{
    Dateihandle h(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (h.fd() < 0 || ::syncfs(h.fd()) != 0)
        throw Dateifehler("Der Ordner '" + ordner +
                          "' konnte nicht auf die Platte gebracht werden: " + SystemfehlerText(errno) + ".");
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
    spiegel.neuBeginnen();
    const Spiegelbericht vorher = spiegel.bericht;
    const Spiegelzustand zustandVorher = spiegel.zustand;
    buch.uebernehmen([&](ZellTabelle &t) {
        // The book may call this on a table read again: start from the folder alone.
        spiegel.neuBeginnen();
        spiegel.bericht = vorher;
        spiegel.zustand = zustandVorher;
        return spiegel.planen(t, buch.basiskoepfe());
    });
    spiegel.abschliessen();
    if (spiegel.geschrieben)
        OrdnerSynchronisieren(ordner);
    spiegel.zustand.datenstempel = Datenstempel(buch.datei());
    spiegel.zustand.ordnerstempel = Ordnerstempel(ordner);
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
            if (!b.meldungen.empty())
                meldung_ = BerichtText(b);
            geaendert = b.hierNeu + b.hierGeaendert + b.hierGeloescht + b.hierWeiter > 0;
        }
    } catch (const std::exception &e) {
        meldung_ = std::string("Der Kalenderordner wurde nicht abgeglichen: ") + e.what();
    }
    laeuft_ = false;
    return geaendert;
}

void Vdirbegleiter::nachSchritt()
{
    abgleichen();
}

} // namespace rimbel
