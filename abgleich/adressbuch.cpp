// The address book read into the data file. The vCard reader of the import
// reads each contact file; adressbuchstand.cpp keeps what was taken.
#include "abgleich/adressbuch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "abgleich/vdirablage.h"
#include "austausch/austausch.h"
#include "buch/terminbuch.h"
#include "data/fehler.h"
#include "data/sortieren.h"
#include "data/umordnen.h"
#include "data/uhr.h"
#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

std::string Anzahl(int n, const char *einzahl, const char *mehrzahl)
{
    return std::to_string(n) + " " + (n == 1 ? einzahl : mehrzahl);
}

// A contact as the folder has it now.
struct Kontakt {
    std::string uid;
    std::string datei;
    Zeile zeile;
};

// The folder's side, read before the book's step: which files changed and
// the contacts in them. Files that did not read keep what they gave before,
// so a contact half-saved by another program never loses its row.
struct Ordnerstand {
    std::vector<Kontaktdatei> dateien;
    std::unordered_set<std::string> gelesen; // files read anew (or gone): their old links are settled
    std::vector<Kontakt> kontakte;           // from the files read anew
    int ohneGeburtstag = 0;
    std::vector<std::string> meldungen;
};

std::string Lesegrund(int fehler)
{
    if (fehler == EFBIG)
        return "sie ist größer als " + std::to_string(MaxKontaktgroesse / (1024 * 1024)) + " MiB";
    if (fehler == ELOOP)
        return "sie ist ein symbolischer Link, keine reguläre Datei";
    if (fehler == EINVAL)
        return "sie ist keine reguläre Datei";
    return "sie konnte nicht gelesen werden: " + SystemfehlerText(fehler);
}

void KontakteLesen(const std::string &name, std::string_view inhalt, Tag heute, Ordnerstand &stand,
                   std::string &grund)
{
    Importergebnis import;
    try {
        import = ImportAusText(inhalt, name, heute);
    } catch (const Importfehler &e) {
        grund = e.what();
        // The sentence goes on after it.
        if (grund.ends_with('.'))
            grund.pop_back();
        return;
    }
    if (import.format != Austauschformat::VCard) {
        grund = "sie ist keine vCard, sondern ein Kalender";
        return;
    }
    stand.ohneGeburtstag += import.ohneGeburtstag;
    for (std::size_t i = 0; i < import.zeilen.size(); ++i) {
        Zeile z = import.zeilen[i].texte();
        if (z[Spalte::Information].empty()) {
            stand.meldungen.push_back("Ein Kontakt in '" + name +
                                      "' wurde übersprungen: er hat keinen Namen (FN, N oder ORG).");
            continue;
        }
        for (std::string &zelle : z)
            zelle = Feldtext(std::move(zelle));
        std::string uid = i < import.uids.size() ? import.uids[i] : std::string();
        if (uid.empty())
            uid = "datei:" + name + (i > 0 ? "#" + std::to_string(i) : std::string());
        stand.kontakte.push_back(Kontakt{std::move(uid), name, std::move(z)});
    }
}

Ordnerstand OrdnerLesen(const std::string &ordner, const Adressbuchzustand &alt, Tag heute)
{
    const Vdirablage ablage(ordner, ".vcf", MaxKontaktgroesse);
    // Names as views: the state and the listing outlive both maps.
    std::unordered_map<std::string_view, const Kontaktdatei *> bekannt;
    bekannt.reserve(alt.dateien.size());
    for (const Kontaktdatei &d : alt.dateien)
        bekannt.emplace(d.name, &d);

    Ordnerstand stand;
    std::vector<std::pair<std::string, std::string>> sonder;
    const std::vector<Vdirdatei> dateien = ablage.auflisten(&sonder);
    std::unordered_set<std::string_view> vorhanden;
    vorhanden.reserve(dateien.size() + sonder.size());
    stand.dateien.reserve(dateien.size() + sonder.size());
    Lesepuffer puffer;
    for (const Vdirdatei &d : dateien) {
        vorhanden.insert(d.name);
        const auto it = bekannt.find(d.name);
        if (it != bekannt.end() && it->second->etag == d.etag) {
            // Unchanged: skipped again without reading, and told again.
            if (!it->second->grund.empty())
                stand.meldungen.push_back("Die Datei '" + d.name +
                                          "' wurde übersprungen: " + it->second->grund + ".");
            stand.dateien.push_back(*it->second);
            continue;
        }
        std::string grund;
        std::string etag = d.etag;
        if (const int fehler = ablage.holen(d.name, puffer); fehler != 0) {
            grund = Lesegrund(fehler);
            // Not read at all: tried again next time, whatever its etag.
            if (fehler != EFBIG && fehler != ELOOP && fehler != EINVAL)
                etag.clear();
        } else {
            KontakteLesen(d.name, puffer.text(), heute, stand, grund);
        }
        if (grund.empty())
            stand.gelesen.insert(d.name);
        else
            stand.meldungen.push_back("Die Datei '" + d.name + "' wurde übersprungen: " + grund + ".");
        stand.dateien.push_back(Kontaktdatei{d.name, std::move(etag), std::move(grund)});
    }
    for (const auto &[name, art] : sonder) {
        vorhanden.insert(name);
        const std::string grund = "sie ist " + art + ", keine reguläre Datei";
        stand.meldungen.push_back("Die Datei '" + name + "' wurde übersprungen: " + grund + ".");
        stand.dateien.push_back(Kontaktdatei{name, "-", grund});
    }
    for (const Kontaktdatei &d : alt.dateien)
        if (!vorhanden.contains(d.name))
            stand.gelesen.insert(d.name);
    return stand;
}

// The table's rows, each taken at most once: each followed link takes one
// row of its content, the first such row; rows left over are the user's.
// Rows are found by a hash of their cells and compared in full, never
// copied into keys.
class Zeilenvorrat {
  public:
    explicit Zeilenvorrat(const std::vector<Termineintrag> &zeilen) : zeilen_(zeilen)
    {
        frei_.reserve(zeilen.size());
        for (std::size_t i = zeilen.size(); i-- > 0;)
            frei_[ZeilenHash(zeilen[i].texte())].push_back(i);
    }

    std::optional<std::size_t> nehmen(const Zeile &z)
    {
        const auto it = frei_.find(ZeilenHash(z));
        if (it == frei_.end())
            return std::nullopt;
        std::vector<std::size_t> &kandidaten = it->second;
        for (auto k = kandidaten.end(); k != kandidaten.begin();) {
            --k;
            if (zeilen_[*k].texte() == z) {
                const std::size_t i = *k;
                kandidaten.erase(k);
                return i;
            }
        }
        return std::nullopt;
    }

  private:
    const std::vector<Termineintrag> &zeilen_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> frei_;
};

// What one reading works with while it goes into a table, and what it does
// to the table's rows.
struct Kontaktplan {
    explicit Kontaktplan(const std::vector<Termineintrag> &zeilen)
        : frei(zeilen), ersetzt(zeilen.size()), weg(zeilen.size(), false)
    {
    }

    Zeilenvorrat frei;
    std::unordered_map<std::string, std::size_t> offen; // uid -> index in alt.kontakte
    std::vector<std::optional<std::size_t>> zeileVon;   // per old link: the row it follows
    std::vector<std::optional<Zeile>> ersetzt;          // by row
    std::vector<Zeile> anhang;
    std::vector<bool> weg;  // by row
    bool umbenannt = false; // a changed row sorts elsewhere only by a new name
};

// Links of files not read anew stay as they are; the others are settled
// by UID against what those files hold now.
void AlteVerweiseOeffnen(Kontaktplan &p, const Ordnerstand &stand, const Adressbuchzustand &alt,
                         Adressbuchzustand &neu)
{
    p.zeileVon.resize(alt.kontakte.size());
    for (std::size_t k = 0; k < alt.kontakte.size(); ++k) {
        const Kontaktverweis &v = alt.kontakte[k];
        if (v.gefolgt)
            p.zeileVon[k] = p.frei.nehmen(v.zeile);
        if (stand.gelesen.contains(v.datei))
            p.offen.emplace(v.uid, k);
        else
            neu.kontakte.push_back(v);
    }
}

// A UID twice in the folder: the second is a contact of its own.
std::string EigeneUid(const std::string &uid, std::unordered_set<std::string> &vergeben)
{
    std::string eigene = uid;
    for (int n = 2; vergeben.contains(eigene); ++n)
        eigene = uid + "#" + std::to_string(n);
    vergeben.insert(eigene);
    return eigene;
}

// A contact read anew follows its old link by UID: a change replaces the
// row it follows; one whose row is already there as the user's own stays
// theirs; anything else comes as a row of its own.
void KontakteEinordnen(Kontaktplan &p, const Ordnerstand &stand, const Adressbuchzustand &alt,
                       Adressbuchzustand &neu, Adressbuchbericht &bericht)
{
    std::unordered_set<std::string> vergeben;
    for (const Kontaktverweis &v : neu.kontakte)
        vergeben.insert(v.uid);

    for (const Kontakt &c : stand.kontakte) {
        const std::string uid = EigeneUid(c.uid, vergeben);
        Kontaktverweis v{uid, c.datei, c.zeile, true};
        const auto it = p.offen.find(uid);
        if (it != p.offen.end()) {
            const std::size_t k = it->second;
            p.offen.erase(it);
            const Kontaktverweis &a = alt.kontakte[k];
            if (a.zeile == c.zeile) {
                v.gefolgt = a.gefolgt;
            } else if (p.zeileVon[k]) {
                p.ersetzt[*p.zeileVon[k]] = c.zeile;
                p.umbenannt |= a.zeile[Spalte::Information] != c.zeile[Spalte::Information];
                ++bericht.geaendert;
            } else {
                // The user deleted or changed the row: the change comes anew.
                p.anhang.push_back(c.zeile);
                ++bericht.neu;
            }
        } else if (p.frei.nehmen(c.zeile)) {
            v.gefolgt = false;
            ++bericht.schonVorhanden;
        } else {
            p.anhang.push_back(c.zeile);
            ++bericht.neu;
        }
        neu.kontakte.push_back(std::move(v));
    }
}

// Links whose contact is gone take their row with them.
void VerwaisteStreichen(Kontaktplan &p, Adressbuchbericht &bericht)
{
    for (const auto &[uid, k] : p.offen) {
        if (!p.zeileVon[k])
            continue;
        p.weg[*p.zeileVon[k]] = true;
        ++bericht.geloescht;
    }
}

// The plan's rows into the table, each moved once.
void ZeilenEinsetzen(Termintabelle &t, Kontaktplan &p)
{
    std::vector<Termineintrag> &zeilen = t.eintraege();
    std::vector<Termineintrag> ergebnis;
    ergebnis.reserve(zeilen.size() + p.anhang.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (p.weg[i])
            continue;
        if (p.ersetzt[i])
            ergebnis.emplace_back(std::move(*p.ersetzt[i]));
        else
            ergebnis.push_back(std::move(zeilen[i]));
    }
    const bool sortieren = !p.anhang.empty() || p.umbenannt;
    for (Zeile &z : p.anhang)
        ergebnis.emplace_back(std::move(z));
    zeilen = std::move(ergebnis);
    if (sortieren)
        GridSortieren(t, Spalte::Information, 1);
}

// The book's side of one reading, on the table the step hands over (it may
// hand over a table read anew: the plan starts from the folder alone).
bool Einarbeiten(Termintabelle &t, const Ordnerstand &stand, const Adressbuchzustand &alt,
                 Adressbuchzustand &neu, Adressbuchbericht &bericht)
{
    Kontaktplan p(t.eintraege());
    AlteVerweiseOeffnen(p, stand, alt, neu);
    KontakteEinordnen(p, stand, alt, neu, bericht);
    VerwaisteStreichen(p, bericht);
    if (!bericht.tabelleGeaendert())
        return false;
    ZeilenEinsetzen(t, p);
    return true;
}

} // namespace

std::string AdressbuchText(const Adressbuchbericht &b)
{
    std::string text = "Adressbuch " + b.ordner + ": " + Anzahl(b.neu, "Geburtstag", "Geburtstage") +
                       " hinzugefügt, " + std::to_string(b.geaendert) + " geändert, " +
                       std::to_string(b.geloescht) + " gelöscht.";
    if (b.schonVorhanden > 0)
        text += " " + Anzahl(b.schonVorhanden, "Geburtstag stand", "Geburtstage standen") +
                " schon so in der Liste und " + (b.schonVorhanden == 1 ? "bleibt" : "bleiben") +
                " ein eigener Eintrag.";
    if (b.ohneGeburtstag > 0)
        text += " " + Anzahl(b.ohneGeburtstag, "Kontakt", "Kontakte") + " ohne Geburtstag.";
    for (const std::string &m : b.meldungen)
        text += "\n" + m;
    return text;
}

std::string AdressbuchRegel()
{
    return "Das Adressbuch wird nur gelesen. Ein Geburtstag daraus, der hier gelöscht wird, bleibt weg, "
           "bis sich sein Kontakt ändert; einer, der hier geändert wird, ist ab dann ein eigener Eintrag, "
           "und die nächste Änderung des Kontakts kommt als neuer Eintrag hinzu.";
}

namespace {

// By UID, as the state file keeps them. The links kept come first and in
// that order already: only those read anew are sorted, then merged in.
void KontakteOrdnen(std::vector<Kontaktverweis> &kontakte)
{
    const auto kleiner = [](const Kontaktverweis &a, const Kontaktverweis &b) { return a.uid < b.uid; };
    const auto mitte = std::is_sorted_until(kontakte.begin(), kontakte.end(), kleiner);
    std::vector<Kontaktverweis> neu(std::make_move_iterator(mitte), std::make_move_iterator(kontakte.end()));
    kontakte.erase(mitte, kontakte.end());
    UeberIndexSortieren(neu, kleiner);
    const auto alte = static_cast<std::ptrdiff_t>(kontakte.size());
    std::move(neu.begin(), neu.end(), std::back_inserter(kontakte));
    std::inplace_merge(kontakte.begin(), kontakte.begin() + alte, kontakte.end(), kleiner);
}

} // namespace

Adressbuchbericht AdressbuchEinlesen(Terminbuch &buch, const std::string &ordner, Tag heute)
{
    if (buch.ladezustand() != Ladezustand::Geladen)
        throw Unausfuehrbar(Basisname(buch.datei()) +
                      " wurde nicht geladen; das Adressbuch wird nicht eingelesen.");
    const std::string zustandspfad = AdressbuchZustandspfad(buch.datei());
    std::optional<Adressbuchzustand> alt = AdressbuchZustandLesen(zustandspfad);
    // Another folder starts afresh: the rows of the old one stay as the
    // user's own, and the same birthdays are not added twice.
    if (!alt || alt->ordner != ordner) {
        alt = Adressbuchzustand{};
        alt->ordner = ordner;
    }
    AlteTemporaereEntfernen(zustandspfad);

    Adressbuchzustand neu;
    neu.ordner = ordner;
    // Taken before the listing: a file that changes while it is read
    // changes the folder after this, and is read again next time.
    neu.ordnerstempel = Ordnerstempel(ordner);
    const Ordnerstand stand = OrdnerLesen(ordner, *alt, heute);
    // A folder of several files emptied at once is more likely an unmounted disk or a sync
    // gone wrong than every contact deleted (vdirsyncer refuses such a sync
    // too): the birthdays stay until the user says otherwise.
    if (stand.dateien.empty() && alt->dateien.size() > 1 && !alt->kontakte.empty())
        throw Dateifehler("Im Adressbuchordner '" + ordner +
                          "' liegt keine .vcf-Datei mehr; die Geburtstage daraus bleiben, wie sie sind. Ist "
                          "das Adressbuch wirklich leer, beendet rimbel --adressbuch aus das Folgen.");
    neu.dateien = stand.dateien;

    Adressbuchbericht bericht;
    const auto neuBeginnen = [&] {
        bericht = Adressbuchbericht{};
        bericht.ordner = ordner;
        bericht.ohneGeburtstag = stand.ohneGeburtstag;
        bericht.meldungen = stand.meldungen;
        neu.kontakte.clear();
    };
    neuBeginnen();
    Schrittergebnis<bool> schritt = buch.uebernehmen([&](Termintabelle &t) {
        neuBeginnen();
        return Einarbeiten(t, stand, *alt, neu, bericht);
    });
    bericht.warnungen = std::move(schritt.warnungen);
    KontakteOrdnen(neu.kontakte);
    if (!(neu == *alt))
        AdressbuchZustandSchreiben(zustandspfad, neu);
    return bericht;
}

bool AdressbuchVergessen(const std::string &datendatei)
{
    const std::string pfad = AdressbuchZustandspfad(datendatei);
    if (::unlink(pfad.c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw Dateifehler("Die Adressbuchdatei '" + pfad +
                      "' konnte nicht gelöscht werden: " + SystemfehlerText(errno) + ".");
}

Einnahme Adressbuchbegleiter::abgleichen()
{
    if (buch_.ladezustand() != Ladezustand::Geladen)
        return {};
    Einnahme einnahme;
    const std::string pfad = AdressbuchZustandspfad(buch_.datei());
    // The state is read anew only when its file changed: a look while
    // nothing happened (every activation of the window) costs one stat for it.
    const auto zustandLesen = [&] {
        zustandStempel_.reset();
        const Dateistempel stempel = StempelLesen(pfad);
        zustand_ = AdressbuchZustandLesen(pfad);
        zustandStempel_ = stempel;
    };
    try {
        if (!zustandStempel_ || !(StempelLesen(pfad) == *zustandStempel_))
            zustandLesen();
        ordner_ = zustand_ ? zustand_->ordner : std::string();
        if (!ordner_.empty() && AdressbuchNoetig(buch_.datei())) {
            const Adressbuchbericht b = AdressbuchEinlesen(buch_, ordner_, uhr_.heute());
            zustandLesen();
            if (!b.meldungen.empty())
                einnahme.meldung = AdressbuchText(b);
            einnahme.warnungen = b.warnungen;
            einnahme.geaendert = b.tabelleGeaendert();
            fehler_.clear();
        }
    } catch (const std::exception &e) {
        einnahme.meldung = std::string("Das Adressbuch wurde nicht eingelesen: ") + e.what();
        fehler_ = einnahme.meldung;
    }
    return einnahme;
}

const Kontaktverweis *Adressbuchbegleiter::kontaktZu(const Zeile &zeile) const
{
    return zustand_ ? KontaktZu(*zustand_, zeile) : nullptr;
}

} // namespace rimbel
