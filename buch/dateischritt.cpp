#include "buch/dateischritt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "data/fehler.h"
#include "data/sortieren.h"
#include "reminders/erinnerung.h"
#include "reminders/serie.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

// Where and as what the file stands, without reading it; nothing when it is
// gone. The status change time is left out: the rename itself changes it
// on the replaced file.
using Lage = std::optional<Dateikennung>;

Lage LageAus(Dateikennung k)
{
    k.statusNs = 0;
    return k;
}

Lage LageAus(const Dateistempel &s)
{
    if (!s.vorhanden)
        return std::nullopt;
    return LageAus(Dateikennung{s.geraet, s.inode, s.groesse, s.geaendertNs, 0});
}

Lage AktuelleLage(const std::string &datei)
{
    struct stat st {};
    if (::stat(datei.c_str(), &st) != 0)
        return std::nullopt;
    return LageAus(KennungAus(st));
}

// Every row as the lists will read it; the message says where to mend it.
void ZeilenPruefen(const Termintabelle &tabelle, const std::vector<int> &zeilennummern,
                   const std::string &datei, Tag heute)
{
    const auto &zeilen = tabelle.eintraege();
    for (size_t r = 0; r < zeilen.size(); ++r) {
        try {
            EintragPruefen(zeilen[r], heute);
        } catch (const Konvertierungsfehler &e) {
            // Without the file's line numbers: the header is line 1.
            ZeileUnlesbar(datei, r < zeilennummern.size() ? zeilennummern[r] : static_cast<int>(r + 2), e);
        }
    }
}

} // namespace

std::optional<int> Finden(const Termintabelle &t, const Zeile &eintrag, int bevorzugt)
{
    if (bevorzugt >= 0 && bevorzugt < t.anzahl() && t[bevorzugt].texte() == eintrag)
        return bevorzugt;
    for (int r = 0; r < t.anzahl(); ++r)
        if (t[r].texte() == eintrag)
            return r;
    return std::nullopt;
}

Schrittprotokoll::Schrittprotokoll(std::string datei) : datei_(std::move(datei)) {}

void Schrittprotokoll::laden(Tag heute)
{
    heute_ = heute;
    AlteTemporaereEntfernen(datei_);
    try {
        // A row the lists cannot read refuses the file as a whole, as one
        // that cannot be read at all: nothing is written over it unasked.
        const Ladeergebnis ergebnis = GridLaden(termine_, datei_, heute);
        ZeilenPruefen(termine_, ergebnis.zeilennummern, datei_, heute);
        tage_ = TageKlammern(ergebnis.tage);
        kodierung_ = ergebnis.kodierung;
        stempel_ = ergebnis.stempel;
        ladezustand_ = Ladezustand::Geladen;
    } catch (...) {
        termine_ = Termintabelle();
        ladezustand_ = Ladezustand::Abgelehnt;
        try {
            abgelehnt_ = StempelLesen(datei_);
        } catch (const Dateifehler &) {
        }
        throw;
    }
}

void Schrittprotokoll::setzeTage(int tage)
{
    tage_ = TageKlammern(tage);
}

void Schrittprotokoll::neueDateiErlaubt()
{
    if (ladezustand_ != Ladezustand::Abgelehnt || neueDateiBestaetigt_)
        return;
    if (!neueDateiFrage_ || !neueDateiFrage_())
        throw Abgebrochen();
    // The unreadable file is kept as it was before anything replaces it.
    struct stat st {};
    if (::stat(datei_.c_str(), &st) == 0)
        SicherungAnlegen(datei_);
    neueDateiBestaetigt_ = true;
}

void Schrittprotokoll::aussenZeilenPruefen(const Termintabelle &tabelle,
                                           const std::vector<int> &zeilennummern) const
{
    try {
        ZeilenPruefen(tabelle, zeilennummern, datei_, heute_);
    } catch (const Konvertierungsfehler &e) {
        throw Dateifehler("Die Datei '" + datei_ + "' wurde von einem anderen Programm geändert und ist nicht lesbar: " +
                          e.what() + " Sie wurde nicht übernommen, und es wurde nichts gespeichert.");
    }
}

std::optional<Termintabelle> Schrittprotokoll::frischeTabelle()
{
    // A file that could not be read is not merged with; one that is gone
    // comes back with the next write.
    if (ladezustand_ != Ladezustand::Geladen)
        return std::nullopt;
    const Dateistempel jetzt = StempelLesen(datei_);
    if (jetzt == stempel_ || !jetzt.vorhanden)
        return std::nullopt;
    Termintabelle frisch;
    const Ladeergebnis ergebnis = GridLaden(frisch, datei_, heute_);
    aussenZeilenPruefen(frisch, ergebnis.zeilennummern);
    kodierung_ = ergebnis.kodierung;
    stempel_ = ergebnis.stempel;
    return frisch;
}

namespace {

// After the command landed: what came on top of it is reported, not merged.
Dateifehler NochEinmalGeaendert(const std::string &datei)
{
    return Dateifehler("Die Datei '" + datei + "' wurde dabei noch einmal geändert.");
}

} // namespace

std::optional<Termintabelle> Schrittprotokoll::rundeLesen(std::optional<Termintabelle> &nachgereicht,
                                                          Ladeergebnis &gelesen,
                                                          std::optional<Dateikennung> &erwartet,
                                                          bool &geloescht)
{
    std::optional<Termintabelle> frisch;
    if (nachgereicht) {
        frisch = std::move(nachgereicht);
        nachgereicht.reset();
    } else if (ladezustand_ == Ladezustand::Geladen) {
        Termintabelle t;
        // The file as the book holds it is not parsed again.
        gelesen = GridLaden(t, datei_, heute_, true, &stempel_);
        erwartet = gelesen.stempel.vorhanden ? LageAus(gelesen.kennung) : std::nullopt;
        if (gelesen.stempel.vorhanden && !gelesen.unveraendert) {
            aussenZeilenPruefen(t, gelesen.zeilennummern);
            kodierung_ = gelesen.kodierung;
            frisch = std::move(t);
        } else if (!gelesen.stempel.vorhanden && stempel_.vorhanden) {
            geloescht = true;
        }
    } else {
        erwartet = AktuelleLage(datei_);
    }
    return frisch;
}

std::optional<Termintabelle> Schrittprotokoll::ersetztePruefen(Ersetzung &ersetzung, Ladeergebnis &gelesen,
                                                               const std::optional<Dateikennung> &erwartet,
                                                               bool eigenesErsetzt,
                                                               const Termintabelle &basis)
{
    // What the rename replaced, when it is not the file as the book
    // expected it: written to after the read (appended, or rewritten
    // in place by an editor), or another file put in its place after
    // the last look, which the exchange handed back.
    Dateihandle &ersetztHandle = ersetzung.ersetzt.fd() >= 0 ? ersetzung.ersetzt : gelesen.offen;
    const int ersetzt = ersetztHandle.fd();
    if (ersetzt < 0 || !erwartet)
        return std::nullopt;
    // A program that rewrites the file in place and still holds it
    // open writes on into the replaced file: it is kept until that
    // program is done (nachlaufUebernehmen), with the rows the book
    // took it to hold.
    if ((gelesen.offen.fd() >= 0 || eigenesErsetzt) && ZumSchreibenOffen(ersetzt) == true) {
        nachlaufBehalten(std::move(ersetztHandle), Texte(basis.eintraege()));
        return std::nullopt;
    }
    struct stat alt {};
    if (::fstat(ersetzt, &alt) != 0 || LageAus(KennungAus(alt)) == erwartet)
        return std::nullopt;
    // A round that did not read the file replaced one that already
    // held the command (or a refused file): the command applied
    // again would be there twice, so what came is only reported.
    if (gelesen.offen.fd() < 0)
        throw NochEinmalGeaendert(datei_);
    Termintabelle t;
    const Ladeergebnis inhalt = GridLadenAus(t, ersetzt, datei_, heute_);
    aussenZeilenPruefen(t, inhalt.zeilennummern);
    return t;
}

// One step against a file others may write meanwhile:
// - the file is read as a settled whole under its lock, and the command is
//   applied to what is there;
// - just before the rename the file must still be where and as it was read,
//   else it is read and the command applied again;
// - after the rename the replaced file, still open, is looked at once more:
//   what another program wrote into it after the read is taken as the base
//   of a further write with the command applied again.
// Once a rename has happened the step counts as done, whatever follows.
Schrittergebnis<bool> Schrittprotokoll::schritt(const std::function<bool(Termintabelle &)> &aenderung,
                                                const Schrittrahmen &rahmen)
{
    neueDateiErlaubt();
    Schrittergebnis<bool> ergebnis;
    std::string warnung;
    if (rahmen.beginn)
        rahmen.beginn();
    // What the book last saw stays its state until the write succeeded: after
    // a failed step a fresh file is noticed again.
    const Dateistempel gesehen = stempel_;
    const Dateikodierung kodierung = kodierung_;
    bool gelandet = false;
    std::optional<Termintabelle> nachgereicht;
    try {
        for (int runde = 0;; ++runde) {
            if (runde >= 20)
                throw Dateifehler("Die Datei '" + datei_ +
                                  "' wird fortlaufend von einem anderen Programm geändert; es wurde nichts "
                                  "weiter gespeichert.");
            Ladeergebnis gelesen;
            Lage erwartet = LageAus(stempel_);
            // A round on what a replaced file held replaces the book's own
            // last save.
            const bool eigenesErsetzt = nachgereicht.has_value();
            bool geloescht = false;
            std::optional<Termintabelle> frisch = rundeLesen(nachgereicht, gelesen, erwartet, geloescht);
            const bool aussen = frisch.has_value();
            // `frisch` stays as read: a writer still busy with the file is
            // compared with it later.
            Termintabelle neu = aussen ? *frisch : termine_;
            if (!aenderung(neu) && !eigenesErsetzt) {
                // Nothing to write: the step ends as one that failed before
                // its write, without an error. (A round on a replaced file
                // comes only after the command landed.)
                stempel_ = gesehen;
                kodierung_ = kodierung;
                if (rahmen.verworfen)
                    rahmen.verworfen();
                return ergebnis;
            }
            // The file moved between the read and its rename: read and apply again.
            std::optional<Ersetzung> geschrieben = GridSpeichernFalls(
                neu, tage_, datei_, kodierung_, [&] { return AktuelleLage(datei_) == erwartet; });
            if (!geschrieben) {
                // Once the command is on disk, what is there now may already
                // hold it (another program read the book's file): applied
                // again, it would be there twice.
                if (gelandet)
                    throw NochEinmalGeaendert(datei_);
                continue;
            }
            Ersetzung ersetzung = *std::move(geschrieben);
            gelandet = true;
            ergebnis.wert = true;
            stempel_ = ersetzung.stempel;
            Termintabelle vorher = std::exchange(termine_, std::move(neu));
            ladezustand_ = Ladezustand::Geladen;
            ergebnis.aussenGeaendert = ergebnis.aussenGeaendert || aussen;
            ergebnis.neuAngelegt = ergebnis.neuAngelegt || geloescht;
            if (!ersetzung.warnung.empty())
                warnung = ersetzung.warnung;

            nachgereicht = ersetztePruefen(ersetzung, gelesen, erwartet, eigenesErsetzt,
                                           aussen && !eigenesErsetzt ? *frisch : vorher);
            if (!nachgereicht)
                break;
        }
        // The calendar folder takes over what this step changed.
        if (rahmen.gelandet)
            rahmen.gelandet();
    } catch (...) {
        if (!gelandet) {
            stempel_ = gesehen;
            kodierung_ = kodierung;
            // Nothing changed: the calendar folder must not hear of it.
            if (rahmen.verworfen)
                rahmen.verworfen();
            throw;
        }
        // The command itself is on disk; only what arrived meanwhile could
        // not be merged. Said, not thrown: a retry would do it twice.
        try {
            throw;
        } catch (const std::exception &e) {
            warnung = std::string("Gespeichert. Was ein anderes Programm währenddessen in die Datei schrieb, "
                                  "konnte nicht übernommen werden: ") +
                      e.what();
        }
    }
    if (!warnung.empty())
        ergebnis.warnungen.push_back(std::move(warnung));
    return ergebnis;
}

void Schrittprotokoll::nachlaufBehalten(Dateihandle datei, std::vector<Zeile> gelesen)
{
    if (!waechter_)
        waechter_ = std::make_unique<Schreibwaechter>();
    // Without a watch the file is still looked at with every command and
    // whenever the window checks the file.
    waechter_->beobachten(datei.fd());
    struct stat st {};
    ::fstat(datei.fd(), &st);
    nachlaeufe_.push_back(
        {std::move(datei), std::move(gelesen), KennungAus(st), std::chrono::steady_clock::now()});
}

namespace {

// The rows of `b` that `a` lacks, as often as they are missing.
std::vector<Zeile> Fehlende(std::vector<Zeile> a, std::vector<Zeile> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<Zeile> fehlend;
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(fehlend));
    return fehlend;
}

} // namespace

Schrittergebnis<bool> Schrittprotokoll::nachlaufUebernehmen(int wartenMs, const Schrittrahmen &rahmen)
{
    using Uhr = std::chrono::steady_clock;
    const auto ende = Uhr::now() + std::chrono::milliseconds(wartenMs);
    std::vector<Nachlauf> fertig;
    std::string nochOffen;
    for (;;) {
        if (waechter_)
            waechter_->abholen();
        const auto jetzt = Uhr::now();
        for (size_t i = 0; i < nachlaeufe_.size();) {
            Nachlauf &n = nachlaeufe_[i];
            struct stat st {};
            if (::fstat(n.datei.fd(), &st) == 0 && !(KennungAus(st) == n.zuletzt)) {
                n.zuletzt = KennungAus(st);
                n.geaendert = jetzt;
            }
            const bool offen = ZumSchreibenOffen(n.datei.fd()) == true;
            const bool ruhig = jetzt - n.geaendert >= std::chrono::milliseconds(NachlaufRuheMs);
            if (offen && !(wartenMs > 0 && (ruhig || jetzt >= ende))) {
                ++i;
                continue;
            }
            if (offen)
                nochOffen = Basisname(datei_);
            if (waechter_)
                waechter_->vergessen(n.datei.fd());
            fertig.push_back(std::move(n));
            nachlaeufe_.erase(nachlaeufe_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (nachlaeufe_.empty() || wartenMs <= 0 || Uhr::now() >= ende)
            break;
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now()).count();
        // A writer that closes the file is told by inotify; the time only
        // counts the quiet.
        if (waechter_ && waechter_->melder() >= 0)
            waechter_->warten(static_cast<int>(std::min<long long>(rest, 1000)));
        else
            ::usleep(static_cast<useconds_t>(std::min<long long>(rest, 100)) * 1000);
    }

    Schrittergebnis<bool> ergebnis;
    std::string warnung;
    for (Nachlauf &n : fertig)
        try {
            Termintabelle t;
            const Ladeergebnis inhalt = GridLadenAus(t, n.datei.fd(), datei_, heute_);
            aussenZeilenPruefen(t, inhalt.zeilennummern);
            const std::vector<Zeile> jetzt = Texte(t.eintraege());
            const std::vector<Zeile> dazu = Fehlende(n.gelesen, jetzt);
            const std::vector<Zeile> weg = Fehlende(jetzt, n.gelesen);
            if (dazu.empty() && weg.empty())
                continue;
            Schrittergebnis<bool> s = schritt(
                [&](Termintabelle &tabelle) {
                    // Only what the other program changed: a row it dropped
                    // goes once, where it is still there.
                    for (const Zeile &z : weg)
                        if (const std::optional<int> r = Finden(tabelle, z, 0))
                            GridZeileLoeschen(tabelle, *r);
                    ZeilenAnhaengen(tabelle, dazu);
                    GridSortieren(tabelle, Spalte::Information, 1);
                    return true;
                },
                rahmen);
            ergebnis.wert = true;
            ergebnis.aussenGeaendert = true;
            ergebnis.neuAngelegt = ergebnis.neuAngelegt || s.neuAngelegt;
            if (!s.warnungen.empty())
                warnung = std::move(s.warnungen.back());
        } catch (const std::exception &e) {
            // What the book itself saved is on disk; only the other program's
            // late rows are missing, and that is said.
            warnung =
                std::string("Was ein anderes Programm nach dem Speichern noch in die Datei schrieb, konnte "
                            "nicht übernommen werden: ") +
                e.what();
        }
    if (!nochOffen.empty() && warnung.empty())
        warnung =
            "Ein anderes Programm hält die ersetzte Datei '" + nochOffen +
            "' noch zum Schreiben offen. Was es bis jetzt hineinschrieb, wurde übernommen; was es danach "
            "noch schreibt, geht verloren.";
    if (!warnung.empty())
        ergebnis.warnungen.push_back(std::move(warnung));
    return ergebnis;
}

bool Schrittprotokoll::aussenGeaendertSeit() const
{
    return ladezustand_ == Ladezustand::Geladen && !(StempelLesen(datei_) == stempel_);
}

Schrittergebnis<bool> Schrittprotokoll::neuLadenFallsGeaendert(const Schrittrahmen &rahmen)
{
    // A kept file whose writer is done now comes first: its step also
    // takes in whatever else changed.
    Schrittergebnis<bool> ergebnis = nachlaufUebernehmen(0, rahmen);
    if (ergebnis.wert)
        return ergebnis;
    if (ladezustand_ == Ladezustand::Abgelehnt) {
        // Repaired outside: loaded as at the start, before a first change
        // could put it aside as unreadable.
        if (neueDateiBestaetigt_)
            return ergebnis;
        const Dateistempel jetzt = StempelLesen(datei_);
        if (!jetzt.vorhanden || jetzt == abgelehnt_)
            return ergebnis;
        laden(heute_);
        ergebnis.wert = ergebnis.aussenGeaendert = true;
        return ergebnis;
    }
    std::optional<Termintabelle> frisch = frischeTabelle();
    if (!frisch)
        return ergebnis;
    termine_ = std::move(*frisch);
    ergebnis.wert = ergebnis.aussenGeaendert = true;
    return ergebnis;
}

} // namespace rimbel
