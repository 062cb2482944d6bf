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
#include <memory>
#include <optional>
#include <span>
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
#include "data/textregeln.h"
#include "data/uhr.h"
#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

using namespace austausch;

// The folder's side of one file, compared with the state.
enum class Dateilage { Unveraendert, Geaendert, Neu, Geloescht, Unlesbar };

// The entry an item makes.
struct Itemeintrag {
    std::string uid;
    Spiegelform form = Spiegelform::Gleich;
    Zeile zeile;
};

struct Dateiseite : Itemeintrag {
    Dateilage lage = Dateilage::Geloescht;
    std::string name;
    std::string etag;
    std::uint64_t pruefsumme = 0;
};

// What reading or taking in one item gave: its value, or why there is none
// (a German reason for the report).
template <typename Wert>
class Oder {
  public:
    Oder(Wert wert) : wert_(std::move(wert)) {}
    static Oder Grund(std::string grund)
    {
        Oder o;
        o.grund_ = std::move(grund);
        return o;
    }
    explicit operator bool() const { return wert_.has_value(); }
    Wert &operator*() { return *wert_; }
    const Wert &operator*() const { return *wert_; }
    const Wert *operator->() const { return &*wert_; }
    const std::string &grund() const { return grund_; }

  private:
    Oder() = default;
    std::optional<Wert> wert_;
    std::string grund_;
};

// Reads one item of the vdir through `puffer` (one for all items of a
// mirror); the reason when it is too large or cannot be read.
Oder<std::string> DateiLesen(const Vdirablage &ablage, const std::string &name, Lesepuffer &puffer)
{
    const int fehler = ablage.holen(name, puffer);
    if (fehler == 0)
        return std::string(puffer.text());
    if (fehler == EFBIG)
        return Oder<std::string>::Grund("größer als " + std::to_string(MaxVdirDateigroesse / 1024) + " KiB");
    return Oder<std::string>::Grund(SystemfehlerText(fehler));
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

// What the entry for one item is, or why it makes none.
Oder<Itemeintrag> EintragAus(std::string_view inhalt, Tag heute)
{
    Komponente k = Zerlegen(inhalt);
    if (!k)
        return Oder<Itemeintrag>::Grund("lässt sich nicht als iCalendar lesen");
    const std::vector<icalcomponent *> ereignisse = Ereignisse(k.get());
    if (ereignisse.empty())
        return Oder<Itemeintrag>::Grund("enthält keinen Termin");
    icalcomponent *e = ereignisse.front();
    const char *uid = icalcomponent_get_uid(e);
    if (uid == nullptr || *uid == '\0')
        return Oder<Itemeintrag>::Grund("hat keine UID");
    for (icalcomponent *anderes : ereignisse) {
        const char *u = icalcomponent_get_uid(anderes);
        if (u == nullptr || std::string_view(u) != uid)
            return Oder<Itemeintrag>::Grund("enthält mehr als einen Termin");
    }
    icalproperty *beginn = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    const icaltimetype start = beginn ? icalproperty_get_dtstart(beginn) : icaltime_null_time();
    if (!beginn || !GueltigesDatum(start.year, start.month, start.day) || start.year > LetztesJahr)
        return Oder<Itemeintrag>::Grund("hat kein gültiges Anfangsdatum");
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

    Itemeintrag eintrag;
    Tag datum = Geschrieben(start);
    const Vorkommen vorkommen = NaechstesVorkommen(ereignisse, heute);
    if (!wieEintrag) {
        datum = vorkommen.datum;
        // A series that has ended keeps its last date, like a fixed one.
        eintrag.form =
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
    eintrag.uid = uid;
    eintrag.zeile =
        Zeile{DatumText(datum), art, std::to_string(Vorlauf(e, start)), TextBereinigen(titel ? titel : "")};
    return eintrag;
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

// The entry as an item holds it. Throws Konvertierungsfehler when its date
// or lead does not convert or its date is too late.
Termin EintragPruefen(const Termineintrag &eintrag)
{
    return KalenderterminLesen(eintrag, ".");
}

std::string NeuesEreignis(const Termineintrag &eintrag, const std::string &uid, std::time_t jetzt)
{
    return Kalender(Ereignis(eintrag, EintragPruefen(eintrag), Stempel(jetzt), uid));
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
std::string Bearbeitet(std::string_view inhalt, const Zeile &basis, const Termineintrag &eintrag,
                       const std::string &uid, std::time_t jetzt)
{
    const Termin termin = EintragPruefen(eintrag);
    const Zeile &neu = eintrag.texte();
    const Tag neuesDatum = termin.datum;
    const int frist = termin.frist;
    Komponente k = Zerlegen(inhalt);
    Tag altesDatum = 0;
    if (!k || !TextAlsDatum(basis[Spalte::Datum], altesDatum))
        return NeuesEreignis(eintrag, uid, jetzt);
    const std::vector<icalcomponent *> ereignisse = Ereignisse(k.get());
    if (ereignisse.empty())
        return NeuesEreignis(eintrag, uid, jetzt);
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
        DatumVerschieben(k, e, altesDatum, neuesDatum, rimbel::IstGeburtstag(basis));
    const bool warGeburtstag = rimbel::IstGeburtstag(basis);
    const bool istGeburtstag = termin.geburtstag;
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
    quelle += ZeilenSchluessel(z);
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
// A new item that is an edit of another one.
struct Bearbeitung {
    std::string vorlage; // the item it is an edit of
    std::uint64_t vorlagePruefsumme = 0;
    Zeile basis; // the entry as the item said it
    Zeile zeile; // the entry as the book has it
};

// Small, as a first mirror plans one for every entry: a new item's name and
// entry are its record's.
struct Ordneraktion {
    enum class Art { Neu, Loeschen } art = Art::Neu;
    std::size_t eintrag = 0;                  // Neu: its record in the plan's state
    std::unique_ptr<Bearbeitung> bearbeitung; // Neu: when it is an edit
    std::unique_ptr<Spiegeleintrag> alt;      // Loeschen: the record it had, kept when the file cannot go
};

// What one plan works with, for as long as it runs: the book's rows (without
// the heading) and how each pairs with a record of the last mirror. The rows
// are looked up, never copied.
struct Buchplan {
    std::span<const Termineintrag> buch;
    std::vector<int> buchzeile;   // per record: the row that holds it unchanged, or -1
    std::vector<bool> hatEintrag; // per row: a record holds it unchanged
    std::vector<int> geaendertZu; // per record: the row it was changed into, or -1
    std::vector<bool> gepaart;    // per row: a record was changed into it
    std::vector<bool> bekanntNeu; // per row: the step's command added it
    // New files of the folder by the hash of their entry, each list in
    // reverse order of name so that the first is taken from its end.
    std::unordered_map<std::uint64_t, std::vector<const Dateiseite *>> neuDort;
    std::vector<const Dateiseite *> neuDortReihe; // by name
    // Rows the plan replaces (or removes: empty), by their place in the book,
    // and rows it adds.
    std::unordered_map<int, std::optional<Zeile>> ersetzt;
    std::vector<Zeile> anhang;
    bool geaendert = false;
};

// The plan's rows into the book's table: replaced in place, removed, and
// added at the end, each moved once.
void ZeilenEinsetzen(Termintabelle &t, Buchplan &p)
{
    std::vector<Termineintrag> &zeilen = t.eintraege();
    const std::size_t anzahl = p.buch.size();
    std::size_t ziel = 0;
    for (std::size_t b = 0; b < anzahl; ++b) {
        const auto it = p.ersetzt.find(static_cast<int>(b));
        if (it == p.ersetzt.end()) {
            if (ziel != b)
                zeilen[ziel] = std::move(zeilen[b]);
            ++ziel;
        } else if (it->second) {
            zeilen[ziel++] = Termineintrag(std::move(*it->second));
        }
    }
    zeilen.resize(ziel);
    for (Zeile &z : p.anhang)
        zeilen.emplace_back(std::move(z));
    if (!p.anhang.empty())
        GridSortieren(t, Spalte::Information, 1);
}

// While the folder's own etag is the one remembered (and nothing was
// skipped), no file was added, replaced or removed there.
bool ImGleichstand(const Spiegelzustand &alt, const std::string &stempel)
{
    return !alt.ordnerstempel.empty() && alt.uebersprungen.empty() && stempel == alt.ordnerstempel;
}

// One mirror: the folder is read first, then the book's step plans on its
// table (as often as the step runs; a plan writes nothing), and only once the
// step has landed does the folder get the plan's actions.
//
// The cost follows the change: a file whose etag is the one remembered is
// neither read nor parsed, and its record is not copied while planning; a
// record left as it was is moved into the new state only once the step has
// landed.
class Spiegel {
  public:
    Spiegel(const std::string &ordner, Tag heute, std::time_t jetzt)
        : ablage_(ordner), heute_(heute), jetzt_(jetzt)
    {
    }

    // Takes the records of the last mirror over; `imGleichstand`: the
    // folder's etag is the one they were taken with (ImGleichstand).
    void ordnerLesen(std::vector<Spiegeleintrag> alt, bool imGleichstand);
    bool ordnerBeruehrt() const { return ablage_.beruehrt(); }
    // Sets the plan back to what the folder alone says: the book may carry
    // out its step again on a table read anew.
    void neuBeginnen(const Spiegelbericht &bericht, const Spiegelzustand &zustand);
    bool planen(Termintabelle &t, const Eintragswechsel &bekannt);
    // The folder's side of the plan; afterwards `zustand` holds every record.
    void ausfuehren();
    // True when the records are the ones read, in their order and with
    // their etags (only known after ausfuehren).
    bool eintraegeWieVorher() const { return eintraegeWieVorher_; }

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
    // The record `a` stays as it was (with the etag the file has now).
    void bleibt(std::size_t a);
    void loeschen(const Spiegeleintrag &e);
    // The text of a planned new item.
    std::string inhalt(const Bearbeitung *b, const Zeile &zeile, const std::string &uid);
    // Reads one file and says how it stands against its record `e` (or none).
    void dateiLesen(const std::string &name, const std::string &etag, const Spiegeleintrag *e);
    // Moves the records that stayed into the state, in the order planned.
    void eintraegeZusammenfuegen();

    // The steps of planen, in their order.
    void unveraenderteFinden(Buchplan &p) const;
    void bekannteWechselPaaren(Buchplan &p, const Eintragswechsel &bekannt) const;
    void offeneEintraegePaaren(Buchplan &p) const;
    void neuDortSammeln(Buchplan &p) const;
    void imBuchUnveraendert(Buchplan &p, std::size_t a);
    void imBuchGeloescht(Buchplan &p, std::size_t a);
    void imBuchGeaendert(Buchplan &p, std::size_t a);
    void neueZeilenPlanen(Buchplan &p);
    void neueDateienPlanen(Buchplan &p);
    // Takes the folder's new file with the entry `z` for the book's row of
    // it, if there is one.
    bool schonDort(Buchplan &p, const Zeile &z);
    // The file of record `a`; one that was not read stands as its record
    // says, built in `ersatz`.
    const Dateiseite *seiteOderEintrag(std::size_t a, Dateiseite &ersatz) const;

    Vdirablage ablage_;
    Tag heute_;
    std::time_t jetzt_;
    // The records of the last mirror, and how each one's file stands now:
    // only a file that was read has its side in seiten_.
    std::vector<Spiegeleintrag> alt_;
    std::vector<Dateilage> lage_;
    std::vector<const Dateiseite *> seiteVon_;
    std::unordered_map<std::string, Dateiseite> seiten_;
    // New files of the folder the plan found to be the book's own entries.
    std::unordered_map<const Dateiseite *, bool> genommen_;
    Lesepuffer puffer_;
    std::vector<Ordneraktion> aktionen_;
    std::unordered_map<std::uint64_t, int> vorkommen_;
    // The new state in order: a record of alt_ (>= 0) or of zustand.eintraege
    // (-1 - index).
    std::vector<std::ptrdiff_t> reihe_;
    bool eintraegeWieVorher_ = false;
};

void Spiegel::dateiLesen(const std::string &name, const std::string &etag, const Spiegeleintrag *e)
{
    Dateiseite s;
    s.name = name;
    s.etag = etag;
    // A file that did not read is tried again every time: a permission
    // fixed by chmod or a passing EIO changes no etag. Its text is not kept:
    // read again only where an edit needs it, memory stays small with any
    // number of items.
    const Oder<std::string> text = DateiLesen(ablage_, name, puffer_);
    Oder<Itemeintrag> eintrag = text ? EintragAus(*text, heute_) : Oder<Itemeintrag>::Grund(text.grund());
    if (text)
        s.pruefsumme = Pruefsumme(*text);
    if (eintrag) {
        static_cast<Itemeintrag &>(s) = std::move(*eintrag);
        // The cells as the data file keeps them: a ';' in a title would
        // otherwise differ from its own entry at every mirror.
        for (std::string &zelle : s.zeile)
            zelle = Feldtext(std::move(zelle));
    }
    if (!eintrag) {
        bericht.meldungen.push_back("Die Datei '" + name + "' wurde übersprungen: " + eintrag.grund() + ".");
        zustand.uebersprungen.emplace_back(name, etag);
        s.lage = Dateilage::Unlesbar;
        // It stands as it was last time.
        if (e) {
            s.uid = e->uid;
            s.form = e->form;
            s.zeile = e->zeile;
            s.pruefsumme = e->pruefsumme;
        }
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
    seiten_.insert_or_assign(name, std::move(s));
}

void Spiegel::ordnerLesen(std::vector<Spiegeleintrag> alt, bool imGleichstand)
{
    alt_ = std::move(alt);
    lage_.assign(alt_.size(), Dateilage::Geloescht);
    seiteVon_.assign(alt_.size(), nullptr);
    // A recurring event whose date has passed is read for its next one.
    const auto weiter = [&](const Spiegeleintrag &e) {
        return e.form == Spiegelform::Wiederkehrend && DatumOder(e.zeile, heute_) < heute_;
    };

    // While the folder's own etag is the one remembered (and nothing was
    // skipped), no file was added, replaced or removed there: a change made
    // only in the data file lists nothing. Writers replace files by rename,
    // which changes the folder (the launcher's check trusts the same).
    if (imGleichstand) {
        std::unordered_map<std::string_view, std::size_t> nachName;
        nachName.reserve(alt_.size());
        for (std::size_t a = 0; a < alt_.size(); ++a) {
            if (!nachName.emplace(alt_[a].datei, a).second) {
                // The same name twice (a state written by hand): the folder is listed.
                lage_.assign(alt_.size(), Dateilage::Geloescht);
                seiten_.clear();
                break;
            }
            lage_[a] = Dateilage::Unveraendert;
        }
        if (nachName.size() == alt_.size()) {
            for (std::size_t a = 0; a < alt_.size(); ++a) {
                if (!weiter(alt_[a]))
                    continue;
                dateiLesen(alt_[a].datei, alt_[a].etag, &alt_[a]);
                seiteVon_[a] = &seiten_.at(alt_[a].datei);
                lage_[a] = seiteVon_[a]->lage;
            }
            return;
        }
    }

    std::unordered_map<std::string_view, std::size_t> nachName;
    nachName.reserve(alt_.size());
    for (std::size_t a = 0; a < alt_.size(); ++a)
        nachName.emplace(alt_[a].datei, a);

    std::vector<std::pair<std::string, std::string>> sonder;
    for (const Vdirdatei &d : ablage_.auflisten(&sonder, true)) {
        const auto it = nachName.find(d.name);
        const std::size_t a = it == nachName.end() ? alt_.size() : it->second;
        const Spiegeleintrag *e = a < alt_.size() ? &alt_[a] : nullptr;
        if (e && e->etag == d.etag && !weiter(*e)) {
            lage_[a] = Dateilage::Unveraendert;
            continue;
        }
        dateiLesen(d.name, d.etag, e);
        if (e) {
            seiteVon_[a] = &seiten_.at(d.name);
            lage_[a] = seiteVon_[a]->lage;
        }
    }
    // A name recorded twice stands for the one file.
    for (std::size_t a = 0; a < alt_.size(); ++a) {
        const std::size_t erster = nachName.at(alt_[a].datei);
        if (erster != a) {
            lage_[a] = lage_[erster];
            seiteVon_[a] = seiteVon_[erster];
        }
    }
    // Never followed and never deleted, but named like a file that does not read.
    for (const auto &[name, art] : sonder) {
        bericht.meldungen.push_back("Die Datei '" + name + "' wurde übersprungen: sie ist " + art +
                                    ", keine reguläre Datei.");
        zustand.uebersprungen.emplace_back(name, std::string());
    }
}

void Spiegel::neuBeginnen(const Spiegelbericht &b, const Spiegelzustand &z)
{
    aktionen_.clear();
    vorkommen_.clear();
    genommen_.clear();
    reihe_.clear();
    bericht = b;
    zustand = z;
}

void Spiegel::eintragAus(const Dateiseite &s)
{
    reihe_.push_back(-1 - static_cast<std::ptrdiff_t>(zustand.eintraege.size()));
    zustand.eintraege.push_back(Spiegeleintrag{s.uid, s.name, s.etag, s.pruefsumme, s.form, s.zeile});
}

void Spiegel::bleibt(std::size_t a)
{
    reihe_.push_back(static_cast<std::ptrdiff_t>(a));
}

void Spiegel::loeschen(const Spiegeleintrag &e)
{
    Ordneraktion a;
    a.art = Ordneraktion::Art::Loeschen;
    a.alt = std::make_unique<Spiegeleintrag>(e);
    aktionen_.push_back(std::move(a));
}

bool Spiegel::schreiben(const Zeile &zeile, const Dateiseite *vorlage, const Zeile *basis, Zeile *gelesen)
{
    const std::string herkunft = vorlage ? vorlage->uid : std::string();
    const std::string uid = AbgeleiteteUid(
        herkunft, zeile, ++vorkommen_[ZeilenHash(zeile, Pruefsumme("\x1e", Pruefsumme(herkunft)))]);
    try {
        EintragPruefen(Termineintrag(zeile));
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
    a.eintrag = zustand.eintraege.size();
    if (vorlage)
        a.bearbeitung.reset(new Bearbeitung{vorlage->name, vorlage->pruefsumme, *basis, zeile});
    if (vorlage && s.form != Spiegelform::Gleich) {
        // The row shows what the item will read: planned here from the
        // item's text as it will be written, which only an edit of a
        // recurring or timed event needs.
        if (const Oder<Itemeintrag> wieder = EintragAus(inhalt(a.bearbeitung.get(), zeile, s.uid), heute_)) {
            const std::string &datum = wieder->zeile[Spalte::Datum];
            // Told when the user's new date is not the one the row shows.
            if (basis && (*basis)[Spalte::Datum] != zeile[Spalte::Datum] && datum != zeile[Spalte::Datum])
                bericht.meldungen.push_back(
                    "Der wiederkehrende Termin '" + Ausschnitt(zeile[Spalte::Information]) + "' steht am " +
                    zeile[Spalte::Datum] + " im Kalender; die Zeile zeigt sein nächstes Datum, den " + datum +
                    ".");
            s.zeile[Spalte::Datum] = datum;
            s.form = wieder->form;
        }
    }
    if (gelesen)
        *gelesen = s.zeile;
    eintragAus(s);
    aktionen_.push_back(std::move(a));
    return true;
}

std::string Spiegel::inhalt(const Bearbeitung *b, const Zeile &zeile, const std::string &uid)
{
    std::string vorlage;
    if (b) {
        if (Oder<std::string> text = DateiLesen(ablage_, b->vorlage, puffer_);
            text && Pruefsumme(*text) == b->vorlagePruefsumme)
            vorlage = std::move(*text);
        // Changed since it was read, or gone: the next mirror takes it in.
    }
    const Termineintrag eintrag(zeile);
    return !vorlage.empty() ? Bearbeitet(vorlage, b->basis, eintrag, uid, Tagesstempel(jetzt_))
                            : NeuesEreignis(eintrag, uid, Tagesstempel(jetzt_));
}

bool Spiegel::planen(Termintabelle &t, const Eintragswechsel &bekannt)
{
    Buchplan p;
    p.buch = t.eintraege();
    unveraenderteFinden(p);
    bekannteWechselPaaren(p, bekannt);
    offeneEintraegePaaren(p);
    neuDortSammeln(p);

    reihe_.reserve(alt_.size());
    for (std::size_t a = 0; a < alt_.size(); ++a) {
        if (p.buchzeile[a] >= 0)
            imBuchUnveraendert(p, a);
        else if (p.geaendertZu[a] < 0)
            imBuchGeloescht(p, a);
        else
            imBuchGeaendert(p, a);
    }
    neueZeilenPlanen(p);
    neueDateienPlanen(p);

    if (!p.geaendert)
        return false;
    ZeilenEinsetzen(t, p);
    return true;
}

void Spiegel::unveraenderteFinden(Buchplan &p) const
{
    // The book's side: which entries of the state are still there unchanged.
    // The rows are looked up by a hash of their cells, never copied.
    const std::span<const Termineintrag> buch = p.buch;
    std::vector<std::pair<std::uint64_t, int>> frei;
    frei.reserve(buch.size());
    for (std::size_t b = 0; b < buch.size(); ++b)
        frei.emplace_back(ZeilenHash(buch[b].texte()), static_cast<int>(b));
    std::sort(frei.begin(), frei.end());
    p.buchzeile.assign(alt_.size(), -1);
    p.hatEintrag.assign(buch.size(), false);
    for (std::size_t a = 0; a < alt_.size(); ++a) {
        const std::uint64_t h = ZeilenHash(alt_[a].zeile);
        for (auto it = std::lower_bound(frei.begin(), frei.end(), std::pair<std::uint64_t, int>(h, -1));
             it != frei.end() && it->first == h; ++it) {
            if (!p.hatEintrag[it->second] && buch[it->second].texte() == alt_[a].zeile) {
                p.buchzeile[a] = it->second;
                p.hatEintrag[it->second] = true;
                break;
            }
        }
    }
}

void Spiegel::bekannteWechselPaaren(Buchplan &p, const Eintragswechsel &bekannt) const
{
    // What the command of the step knows comes first: the entry the window
    // changed is the same event, whatever it changed; what it added is new.
    const std::span<const Termineintrag> buch = p.buch;
    p.geaendertZu.assign(alt_.size(), -1);
    p.gepaart.assign(buch.size(), false);
    p.bekanntNeu.assign(buch.size(), false);
    const auto freieBuchzeile = [&](const Zeile &z) -> int {
        for (std::size_t b = 0; b < buch.size(); ++b)
            if (!p.hatEintrag[b] && !p.gepaart[b] && !p.bekanntNeu[b] && buch[b].texte() == z)
                return static_cast<int>(b);
        return -1;
    };
    for (const auto &[vorher, nachher] : bekannt.geaendert) {
        const int b = freieBuchzeile(nachher);
        if (b < 0)
            continue;
        for (std::size_t a = 0; a < alt_.size(); ++a) {
            if (p.buchzeile[a] < 0 && p.geaendertZu[a] < 0 && alt_[a].zeile == vorher) {
                p.geaendertZu[a] = b;
                p.gepaart[b] = true;
                break;
            }
        }
    }
    for (const Zeile &z : bekannt.neu)
        if (const int b = freieBuchzeile(z); b >= 0)
            p.bekanntNeu[b] = true;
}

void Spiegel::offeneEintraegePaaren(Buchplan &p) const
{
    // Edits made elsewhere in the data file carry no identity: a row gone
    // and a row added are one entry changed only when they plainly are (the
    // same text; or the same date, kind and lead). Anything else is a
    // deletion and a new entry, so a new entry never takes on another
    // event's recurrence, place or guests. A recurring event renamed in a
    // spreadsheet keeps its series: its row shows the date it falls on.
    const std::span<const Termineintrag> buch = p.buch;
    std::vector<std::size_t> offenAlt;
    for (std::size_t a = 0; a < alt_.size(); ++a)
        if (p.buchzeile[a] < 0 && p.geaendertZu[a] < 0)
            offenAlt.push_back(a);
    std::vector<std::size_t> offenBuch;
    if (!offenAlt.empty())
        for (std::size_t b = 0; b < buch.size(); ++b)
            if (!p.hatEintrag[b] && !p.gepaart[b] && !p.bekanntNeu[b])
                offenBuch.push_back(b);
    const auto paaren = [&](auto gleich) {
        for (const std::size_t a : offenAlt) {
            if (p.geaendertZu[a] >= 0)
                continue;
            for (const std::size_t b : offenBuch) {
                if (p.gepaart[b] || !gleich(alt_[a], buch[b].texte()))
                    continue;
                p.geaendertZu[a] = static_cast<int>(b);
                p.gepaart[b] = true;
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
}

void Spiegel::neuDortSammeln(Buchplan &p) const
{
    // New on both sides alike: a mirror cut off half-way wrote the file but
    // not the state.
    for (const auto &[name, s] : seiten_)
        if (s.lage == Dateilage::Neu)
            p.neuDortReihe.push_back(&s);
    std::sort(p.neuDortReihe.begin(), p.neuDortReihe.end(),
              [](const Dateiseite *x, const Dateiseite *y) { return x->name < y->name; });
    for (auto i = p.neuDortReihe.rbegin(); i != p.neuDortReihe.rend(); ++i)
        p.neuDort[ZeilenHash((*i)->zeile)].push_back(*i);
}

bool Spiegel::schonDort(Buchplan &p, const Zeile &z)
{
    auto it = p.neuDort.find(ZeilenHash(z));
    if (it == p.neuDort.end())
        return false;
    std::vector<const Dateiseite *> &kandidaten = it->second;
    for (auto k = kandidaten.rbegin(); k != kandidaten.rend(); ++k) {
        if ((*k)->zeile != z)
            continue;
        const Dateiseite *s = *k;
        kandidaten.erase(std::next(k).base());
        genommen_[s] = true;
        eintragAus(*s);
        return true;
    }
    return false;
}

const Dateiseite *Spiegel::seiteOderEintrag(std::size_t a, Dateiseite &ersatz) const
{
    const Dateiseite *s = seiteVon_[a];
    if (s == nullptr && lage_[a] == Dateilage::Unveraendert) {
        const Spiegeleintrag &e = alt_[a];
        ersatz = Dateiseite{{e.uid, e.form, e.zeile}, Dateilage::Unveraendert, e.datei, e.etag, e.pruefsumme};
        s = &ersatz;
    }
    return s;
}

void Spiegel::imBuchUnveraendert(Buchplan &p, std::size_t a)
{
    const Spiegeleintrag &e = alt_[a];
    const Dateilage lage = lage_[a];
    const Dateiseite *s = seiteVon_[a];
    const int b = p.buchzeile[a];
    // A file that does not read stands as it was last time.
    const bool dortGleich = lage == Dateilage::Unveraendert || lage == Dateilage::Unlesbar;
    if (lage == Dateilage::Unveraendert && s && (s->zeile != e.zeile || s->form != e.form)) {
        // A recurring event at its next date, or one that has ended.
        if (s->zeile != e.zeile) {
            p.ersetzt[b] = s->zeile;
            ++bericht.hierWeiter;
            p.geaendert = true;
        }
        eintragAus(*s);
    } else if (dortGleich) {
        bleibt(a);
    } else if (lage == Dateilage::Geaendert) {
        p.ersetzt[b] = s->zeile;
        eintragAus(*s);
        ++bericht.hierGeaendert;
        p.geaendert = true;
    } else { // deleted there
        p.ersetzt[b].reset();
        ++bericht.hierGeloescht;
        p.geaendert = true;
    }
}

void Spiegel::imBuchGeloescht(Buchplan &p, std::size_t a)
{
    const Spiegeleintrag &e = alt_[a];
    const Dateilage lage = lage_[a];
    if (lage == Dateilage::Geloescht)
        return;
    if (lage == Dateilage::Geaendert ||
        (e.form == Spiegelform::Wiederkehrend && lage == Dateilage::Unveraendert &&
         DatumOder(e.zeile, heute_) < heute_)) {
        // Changed there, so both are kept; and a purge of past dates
        // never ends a recurring event: it comes back at its next date.
        Dateiseite ersatz;
        const Dateiseite *s = seiteOderEintrag(a, ersatz);
        p.anhang.push_back(s->zeile);
        eintragAus(*s);
        ++bericht.hierNeu;
        p.geaendert = true;
    } else if (lage == Dateilage::Unlesbar) {
        // Never deleted; it stays out of the book until it changes.
        zustand.uebersprungen.emplace_back(seiteVon_[a]->name, seiteVon_[a]->etag);
    } else {
        loeschen(e);
    }
}

void Spiegel::imBuchGeaendert(Buchplan &p, std::size_t a)
{
    const Spiegeleintrag &e = alt_[a];
    const Dateilage lage = lage_[a];
    const Dateiseite *s = seiteVon_[a];
    const int b = p.geaendertZu[a];
    const Zeile &neu = p.buch[b].texte();
    if (lage == Dateilage::Geaendert && s->zeile == neu) {
        eintragAus(*s); // the same change on both sides
        return;
    }
    if (lage == Dateilage::Geaendert) {
        // Both changed: the book keeps its own and gets the other one too.
        p.anhang.push_back(s->zeile);
        eintragAus(*s);
        ++bericht.hierNeu;
        p.geaendert = true;
        schreiben(neu, s, &s->zeile);
        return;
    }
    if (lage == Dateilage::Geloescht) {
        if (!schonDort(p, neu))
            schreiben(neu, nullptr, nullptr);
        return;
    }
    if (lage == Dateilage::Unveraendert && schonDort(p, neu)) {
        loeschen(e);
        return;
    }
    Dateiseite ersatz;
    Zeile geschrieben;
    if (schreiben(neu, lage == Dateilage::Unveraendert ? seiteOderEintrag(a, ersatz) : nullptr, &e.zeile,
                  &geschrieben)) {
        if (geschrieben != neu) {
            p.ersetzt[b] = geschrieben;
            ++bericht.hierWeiter;
            p.geaendert = true;
        }
        if (lage == Dateilage::Unveraendert) {
            loeschen(e);
        }
    } else if (lage == Dateilage::Unveraendert) {
        bleibt(a);
    }
}

void Spiegel::neueZeilenPlanen(Buchplan &p)
{
    for (std::size_t b = 0; b < p.buch.size(); ++b) {
        if (p.hatEintrag[b] || p.gepaart[b])
            continue;
        if (!schonDort(p, p.buch[b].texte()))
            schreiben(p.buch[b].texte(), nullptr, nullptr);
    }
}

void Spiegel::neueDateienPlanen(Buchplan &p)
{
    for (const Dateiseite *s : p.neuDortReihe) {
        if (genommen_.contains(s))
            continue;
        p.anhang.push_back(s->zeile);
        eintragAus(*s);
        ++bericht.hierNeu;
        p.geaendert = true;
    }
}

void Spiegel::eintraegeZusammenfuegen()
{
    // Unchanged records keep their place and their order: a mirror with
    // nothing to do writes the state file as it was (that is, not at all).
    eintraegeWieVorher_ = aktionen_.empty() && reihe_.size() == alt_.size();
    // Nothing to merge when all records are new (a first mirror) or all
    // stayed in their order (nothing changed): no second copy of them.
    bool nurNeue = true;
    bool nurAlte = zustand.eintraege.empty();
    for (std::size_t i = 0; i < reihe_.size() && (nurNeue || nurAlte); ++i) {
        nurNeue = nurNeue && reihe_[i] == -1 - static_cast<std::ptrdiff_t>(i);
        nurAlte = nurAlte && reihe_[i] == static_cast<std::ptrdiff_t>(i);
    }
    if (nurNeue && reihe_.size() == zustand.eintraege.size()) {
        eintraegeWieVorher_ = eintraegeWieVorher_ && reihe_.empty();
        reihe_.clear();
        alt_.clear();
        return;
    }
    if (nurAlte && reihe_.size() == alt_.size()) {
        for (std::size_t a = 0; a < alt_.size(); ++a) {
            if (lage_[a] == Dateilage::Unveraendert && seiteVon_[a] && seiteVon_[a]->etag != alt_[a].etag) {
                alt_[a].etag = seiteVon_[a]->etag;
                eintraegeWieVorher_ = false;
            }
        }
        zustand.eintraege = std::move(alt_);
        alt_.clear();
        reihe_.clear();
        return;
    }
    std::vector<std::size_t> neueStelle(zustand.eintraege.size(), 0);
    std::vector<Spiegeleintrag> alle;
    alle.reserve(reihe_.size());
    for (std::size_t i = 0; i < reihe_.size(); ++i) {
        const std::ptrdiff_t r = reihe_[i];
        if (r < 0) {
            eintraegeWieVorher_ = false;
            neueStelle[static_cast<std::size_t>(-1 - r)] = alle.size();
            alle.push_back(std::move(zustand.eintraege[static_cast<std::size_t>(-1 - r)]));
            continue;
        }
        const std::size_t a = static_cast<std::size_t>(r);
        Spiegeleintrag &e = alle.emplace_back(std::move(alt_[a]));
        if (lage_[a] == Dateilage::Unveraendert && seiteVon_[a] && seiteVon_[a]->etag != e.etag) {
            e.etag = seiteVon_[a]->etag;
            eintraegeWieVorher_ = false;
        }
        if (a != i)
            eintraegeWieVorher_ = false;
    }
    for (Ordneraktion &a : aktionen_)
        if (a.art == Ordneraktion::Art::Neu)
            a.eintrag = neueStelle[a.eintrag];
    zustand.eintraege = std::move(alle);
    reihe_.clear();
    alt_.clear();
}

void Spiegel::ausfuehren()
{
    eintraegeZusammenfuegen();
    std::vector<bool> weg(zustand.eintraege.size(), false);
    bool neu = false;
    // New items first, deletions after: a change that goes out as a new item
    // is never missing from the folder in between.
    for (const Ordneraktion &a : aktionen_) {
        if (a.art != Ordneraktion::Art::Neu)
            continue;
        Spiegeleintrag &e = zustand.eintraege[a.eintrag];
        const std::string &name = e.datei;
        const std::string text =
            inhalt(a.bearbeitung.get(), a.bearbeitung ? a.bearbeitung->zeile : e.zeile, e.uid);
        e.pruefsumme = Pruefsumme(text);
        std::optional<std::string> etag = ablage_.neuAblegen(name, text);
        if (!etag) {
            // The same item is there already (the other machine made the
            // same change, and vdirsyncer brought it): it stands for the entry.
            if (const Oder<std::string> da = DateiLesen(ablage_, name, puffer_); da && *da == text)
                etag = ablage_.aktuellerEtag(name);
        }
        if (!etag) {
            // Left for the next mirror, which finds the file there and takes it in.
            bericht.meldungen.push_back("Die Datei '" + name +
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
            if (ablage_.loeschen(a.alt->datei, a.alt->etag)) {
                ++bericht.dortGeloescht;
                continue;
            }
            // Changed meanwhile: the next mirror keeps both versions.
        } catch (const Dateifehler &f) {
            bericht.meldungen.push_back(f.what());
        }
        zustand.eintraege.push_back(*a.alt);
        weg.push_back(false);
    }
    std::size_t i = 0;
    std::erase_if(zustand.eintraege, [&](const Spiegeleintrag &) { return weg[i++]; });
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
    return GemerkterOrdnerIn(Zustandspfad(datendatei));
}

Spiegelbericht Spiegeln(Terminbuch &buch, const std::string &ordner, Tag heute, std::time_t jetzt)
{
    if (buch.ladezustand() != Ladezustand::Geladen)
        throw Unausfuehrbar(Basisname(buch.datei()) + " wurde nicht geladen; es wird nichts abgeglichen.");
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
        throw Unausfuehrbar(Basisname(buch.datei()) + " fehlt; der Kalenderordner " + ordner +
                      " wird nicht abgeglichen. Die Einträge holt zurück: " + Basisname(zustandspfad) +
                      " löschen und rimbel --abgleich ORDNER aufrufen.");
    AlteTemporaereEntfernen(zustandspfad);

    Spiegel spiegel(ordner, heute, jetzt);
    spiegel.bericht.ordner = ordner;
    spiegel.zustand.ordner = ordner;
    const std::size_t eintraegeVorher = alt->eintraege.size();
    // Taken before the listing: a file another program changes from here on
    // changes the folder after this stamp.
    const std::string stempelVorher = Ordnerstempel(ordner);
    const bool imGleichstand = ImGleichstand(*alt, stempelVorher);
    spiegel.ordnerLesen(std::move(alt->eintraege), imGleichstand);
    const Spiegelbericht vorher = spiegel.bericht;
    const Spiegelzustand zustandVorher = spiegel.zustand;
    // Taken before the mirror's own step replaces it.
    const Eintragswechsel bekannt = buch.letzterWechsel();
    Schrittergebnis<bool> schritt = buch.uebernehmen([&](Termintabelle &t) {
        // The book may call this on a table read again: a plan starts from
        // the folder alone and writes nothing.
        spiegel.neuBeginnen(vorher, zustandVorher);
        return spiegel.planen(t, bekannt);
    });
    // Only a step that landed reaches the folder: a retried one never wrote there.
    spiegel.ausfuehren();
    spiegel.zustand.datenstempel = Datenstempel(buch.datei());
    // After its own writes only a new stamp tells the folder in step; it is
    // taken as the state is written (it may have to wait for the file clock).
    if (spiegel.ordnerBeruehrt()) {
        ZustandSchreiben(zustandspfad, spiegel.zustand, [&] { return Ordnerstempel(ordner); });
        return spiegel.bericht;
    }
    // When the mirror wrote nothing there, the stamp from before the listing
    // stands, so that what another program wrote meanwhile is read next
    // time.
    spiegel.zustand.ordnerstempel = stempelVorher;
    // Nothing changed, nothing written.
    const bool gleich = spiegel.eintraegeWieVorher() && eintraegeVorher == spiegel.zustand.eintraege.size() &&
                        spiegel.zustand.ordner == alt->ordner &&
                        spiegel.zustand.datenstempel == alt->datenstempel &&
                        spiegel.zustand.ordnerstempel == alt->ordnerstempel &&
                        spiegel.zustand.uebersprungen == alt->uebersprungen;
    if (!gleich)
        ZustandSchreiben(zustandspfad, spiegel.zustand);
    spiegel.bericht.warnungen = std::move(schritt.warnungen);
    return spiegel.bericht;
}

Vdirbegleiter::Vdirbegleiter(Terminbuch &buch, const Uhr &uhr, std::function<void(const std::string &)> melden)
    : buch_(buch), uhr_(uhr), melden_(std::move(melden)),
      zuhoerer_(buch_.nachSchrittAnmelden([this] { nachSchritt(); }))
{
}

Vdirbegleiter::~Vdirbegleiter() = default;

Einnahme Vdirbegleiter::abgleichen()
{
    if (laeuft_ || buch_.ladezustand() != Ladezustand::Geladen)
        return {};
    laeuft_ = true;
    Einnahme einnahme;
    try {
        ordner_ = GemerkterOrdner(buch_.datei());
        if (!ordner_.empty() && AbgleichNoetig(buch_.datei(), uhr_.heute())) {
            const Spiegelbericht b = Spiegeln(buch_, ordner_, uhr_.heute(), uhr_.jetzt());
            stand_ = {BerichtText(b), uhr_.jetzt(), false, !b.meldungen.empty(), stand_.laeufe + 1};
            if (!b.meldungen.empty())
                einnahme.meldung = BerichtText(b);
            einnahme.warnungen = b.warnungen;
            einnahme.geaendert = b.hierNeu + b.hierGeaendert + b.hierGeloescht + b.hierWeiter > 0;
        }
    } catch (const std::exception &e) {
        einnahme.meldung = std::string("Der Kalenderordner wurde nicht abgeglichen: ") + e.what();
        stand_ = {einnahme.meldung, uhr_.jetzt(), true, false, stand_.laeufe + 1};
    }
    laeuft_ = false;
    return einnahme;
}

void Vdirbegleiter::nachSchritt()
{
    if (const Einnahme einnahme = abgleichen(); !einnahme.meldung.empty() && melden_)
        melden_(einnahme.meldung);
}

} // namespace rimbel
