/*
 * Carries out the commands of the appointment book. A command checks its input first, then opens
 * `aufruf`, which gathers warnings, and inside it hands `schritt` a change to apply to the table
 * that the protocol passes in. That change may run more than once, so it works only on the table
 * it is given and sets its results afresh each time. `wechsel_` is filled inside the change
 * because the listeners, told through `rahmen` once the file is written, run before the step
 * returns. `befund_` links nested calls, so whatever a listener's own step finds reaches the
 * outermost caller.
 */
#include "buch/terminbuch.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

#include "data/fehler.h"
#include "data/sortieren.h"
#include "data/textregeln.h"
#include "reminders/bereinigen.h"
#include "reminders/erinnerung.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

// One rule for the text and lead of an entry and a series: control
// characters go, then what is left must say something and convert.
void TextUndFristPruefen(std::string &information, std::string &frist)
{
    // Cleaned in place before the checks, so a text made only of control characters counts as
    // missing, and the caller goes on with the cleaned strings.
    information = OhneSteuerzeichen(information);
    frist = OhneSteuerzeichen(frist);
    // Information of spaces alone says nothing (a series of it would say
    // only " [zykl.]").
    if (Beschnitten(information).empty())
        throw Unausfuehrbar("Es fehlen Angaben");
    // Anything else would stop every later reminder list.
    if (!IstGanzeZahl(frist))
        throw Unausfuehrbar("Die Erinnerungsfrist muss eine ganze Zahl sein.");
    // A line break would split the entry into two lines of the data file.
    if (HatZeilenumbruch(information))
        throw Unausfuehrbar("Der Text darf keinen Zeilenumbruch enthalten.");
}

} // namespace

std::string AussenGeaendertText(const std::string &datei)
{
    return std::string(Trenner) + Basisname(datei) + " wurde außerhalb geändert und neu geladen";
}

std::string GespeicherteInformation(std::string_view information)
{
    return Feldtext(OhneSteuerzeichen(information));
}

std::string NichtGeladenText(const std::string &datei)
{
    return std::string(Trenner) + Basisname(datei) + " wurde nicht geladen";
}

std::string NeuAngelegtText(const std::string &datei)
{
    return std::string(Trenner) + Basisname(datei) +
           " war von einem anderen Programm gelöscht worden und wurde neu angelegt";
}

Terminbuch::Terminbuch(std::string datei) : protokoll_(std::move(datei)) {}

void Terminbuch::laden(Tag heute)
{
    protokoll_.laden(heute);
}

void Terminbuch::ohneErstenTermin()
{
    // Loaded with no file behind it means the table holds just the first entry made up by the
    // load. A table read from a file, or one left empty by a refused load, is not touched.
    if (protokoll_.ladezustand() == Ladezustand::Geladen && !protokoll_.stempel().vorhanden)
        protokoll_.tabelle() = Termintabelle();
}

Schrittzuhoerer &Schrittzuhoerer::operator=(Schrittzuhoerer &&andere) noexcept
{
    // The registration held so far is given up before the other one is taken over. The source is
    // left without a book, so its destructor removes nothing; moving onto itself must not
    // unregister.
    if (this != &andere) {
        abmelden();
        buch_ = std::exchange(andere.buch_, nullptr);
        nummer_ = std::exchange(andere.nummer_, 0);
    }
    return *this;
}

void Schrittzuhoerer::abmelden()
{
    // Clearing the pointer makes a second call harmless, such as the destructor's after an
    // explicit one.
    if (buch_)
        buch_->zuhoererEntfernen(nummer_);
    buch_ = nullptr;
}

Schrittzuhoerer Terminbuch::nachSchrittAnmelden(std::function<void()> zuhoerer)
{
    // Numbers only count up and are not given out again, so an old handle cannot remove a later
    // listener.
    const int nummer = naechsterZuhoerer_++;
    zuhoerer_.emplace_back(nummer, std::make_shared<const std::function<void()>>(std::move(zuhoerer)));
    return Schrittzuhoerer(this, nummer);
}

void Terminbuch::zuhoererEntfernen(int nummer)
{
    std::erase_if(zuhoerer_, [nummer](const auto &z) { return z.first == nummer; });
}

void Terminbuch::nachSchrittMelden()
{
    // A listener may register or remove listeners, or make a step whose own
    // listeners run inside this call: the list as it was is told, each one
    // only while it is still registered.
    const auto liste = zuhoerer_;
    // With listeners 1, 2 and 3, if 1 removes 2 and registers 4, then 2 is skipped, 3 is told, and
    // 4 waits for the next step.
    for (const auto &eintrag : liste) {
        const auto nummer = eintrag.first;
        if (std::ranges::any_of(zuhoerer_, [nummer](const auto &z) { return z.first == nummer; }))
            (*eintrag.second)();
    }
}

Schrittrahmen Terminbuch::rahmen()
{
    Schrittrahmen r;
    // Cleared before the change runs, so a command that records nothing, such as deleting, does
    // not leave the previous command's entries for the listeners. `verworfen` clears what a change
    // recorded when nothing landed.
    r.beginn = [this] { wechsel_ = {}; };
    r.verworfen = [this] { wechsel_ = {}; };
    r.gelandet = [this] { nachSchrittMelden(); };
    return r;
}

// Reports every command as a change, so the file is written even when the table stays the same;
// `ende` relies on this. The result type comes from the command itself and cannot be void, which
// is why commands without a value return 0.
template <typename Aenderung> auto Terminbuch::schritt(Aenderung &&aenderung)
{
    decltype(aenderung(protokoll_.tabelle())) ergebnis{};
    melden(OhneWert(protokoll_.schritt(
        [&](Termintabelle &t) {
            ergebnis = aenderung(t);
            return true;
        },
        rahmen())));
    return ergebnis;
}

void Terminbuch::melden(Schrittergebnis<> befund)
{
    // With no call running there is nowhere to collect, and the findings are dropped; steps
    // therefore belong inside `aufruf`.
    if (befund_)
        Dazunehmen(*befund_, std::move(befund));
}

template <typename Wert> Wert Terminbuch::gemeldet(Schrittergebnis<Wert> ergebnis)
{
    Wert wert = std::move(ergebnis.wert);
    melden(OhneWert(std::move(ergebnis)));
    return wert;
}

template <typename Befehl> auto Terminbuch::aufruf(Befehl &&befehl)
{
    using Wert = decltype(befehl());
    Schrittergebnis<std::conditional_t<std::is_void_v<Wert>, std::monostate, Wert>> ergebnis;
    // A call a listener makes inside another one tells that one.
    Schrittergebnis<> gesammelt;
    // Puts the previous collector back even when the command throws; otherwise `befund_` would
    // point to a local that no longer exists.
    struct Zurueck {
        Terminbuch &buch;
        Schrittergebnis<> *vorher;
        ~Zurueck() { buch.befund_ = vorher; }
    } zurueck{*this, befund_};
    // Only the outermost call collects. In a nested one `gesammelt` stays empty, so its result
    // carries the value but no warnings.
    if (!befund_)
        befund_ = &gesammelt;
    if constexpr (std::is_void_v<Wert>)
        befehl();
    else
        ergebnis.wert = befehl();
    Dazunehmen(ergebnis, std::move(gesammelt));
    return ergebnis;
}

Zeile EingabePruefen(const Termineingabe &roh)
{
    Termineingabe eingabe = roh;
    TextUndFristPruefen(eingabe.information, eingabe.frist);
    // Both end days are themselves allowed.
    if (eingabe.datum < ErsterKalendertag() || eingabe.datum > LetzterKalendertag())
        throw Unausfuehrbar("Das Datum muss zwischen dem " + DatumText(ErsterKalendertag()) + " und dem " +
                      DatumText(LetzterKalendertag()) + " liegen.");
    return {DatumText(eingabe.datum), eingabe.geburtstag ? KennungGeburtstag : KennungTermin, eingabe.frist,
            GespeicherteInformation(eingabe.information)};
}

Schrittergebnis<> Terminbuch::eintragHinzufuegen(const Termineingabe &eingabe)
{
    // Checked before the step begins, so bad input throws without the file being looked at.
    const Zeile eintrag = EingabePruefen(eingabe);
    return aufruf([&] {
        schritt([&](Termintabelle &t) {
            t.eintraege().emplace_back(eintrag);
            GridSortieren(t, Spalte::Information, 1);
            wechsel_ = {};
            wechsel_.neu = {eintrag};
            return 0;
        });
    });
}

Schrittergebnis<> Terminbuch::eintragErsetzen(const Zeile &vorher, int zeile, const Termineingabe &eingabe)
{
    const Zeile eintrag = EingabePruefen(eingabe);
    return aufruf([&] {
        schritt([&](Termintabelle &t) {
            // Searched anew on each application, since the row number the caller knows may not fit
            // a freshly read table. Throwing here leaves the file unwritten.
            const std::optional<int> gefunden = Finden(t, vorher, zeile);
            if (!gefunden)
                throw Unausfuehrbar("Der Termin, der geändert werden sollte, ist nicht mehr vorhanden.");
            t.eintraege()[static_cast<std::size_t>(*gefunden)] = Termineintrag(eintrag);
            GridSortieren(t, Spalte::Information, 1);
            wechsel_ = {};
            wechsel_.geaendert = {{vorher, eintrag}};
            return 0;
        });
    });
}

Schrittergebnis<> Terminbuch::loeschen(const Zeile &eintrag)
{
    return aufruf([&] {
        schritt([&](Termintabelle &t) {
            // Equal rows cannot be told apart: whichever comes first goes.
            const std::optional<int> r = Finden(t, eintrag, 0);
            if (!r)
                throw Unausfuehrbar("Der Termin, der gelöscht werden sollte, ist nicht mehr vorhanden.");
            GridZeileLoeschen(t, *r);
            return 0;
        });
    });
}

Schrittergebnis<int> Terminbuch::alteLoeschen(Tag heute)
{
    // Without this check the step would write the file for nothing. The number returned comes from
    // the step's own table, so it can differ from this count when the file changed outside.
    if (AlteTermineZaehlen(termine(), heute) == 0)
        return {};
    return aufruf([&] { return schritt([&](Termintabelle &t) { return AlteTermineLoeschen(t, heute); }); });
}

Schrittergebnis<int> Terminbuch::serieAnlegen(const Serie &roh, int sortModus)
{
    Serie serie = roh;
    TextUndFristPruefen(serie.information, serie.frist);
    // Checked before the rows are built, so an oversized series is refused without creating them.
    switch (SeriePruefen(serie)) {
    case Serienfehler::Keiner:
        break;
    case Serienfehler::ZuViele:
        throw Unausfuehrbar("Die Zyklenanzahl " + std::to_string(serie.anzahl) + " ist zu groß: höchstens " +
                      std::to_string(MaxZyklen) + " Termine auf einmal.");
    case Serienfehler::AusserhalbKalender:
        throw Unausfuehrbar("Die Terminfolge reicht über den Kalender hinaus (Jahre " +
                      std::to_string(KalenderJahrMin) + " bis " + std::to_string(KalenderJahrMax) + ").");
    }
    const std::vector<Zeile> zeilen = SerienZeilen(serie);
    return aufruf([&] {
        return schritt([&](Termintabelle &t) {
            ZeilenAnhaengen(t, zeilen);
            GridSortieren(t, Spalte::Information, sortModus);
            wechsel_.neu = zeilen;
            return static_cast<int>(zeilen.size());
        });
    });
}

Schrittergebnis<Dublettenpruefung> Terminbuch::importieren(Importergebnis import)
{
    Dublettenpruefung vorab = DublettenPruefen(termine().eintraege(), import);
    // An unchanged file is needed too: if all three imported entries are in the book but another
    // program has since deleted one, nothing looks new here, yet the step reads the file again and
    // adds that one.
    if (vorab.neu.empty() && !protokoll_.aussenGeaendertSeit())
        return {std::move(vorab), {}};
    return aufruf([&] {
        return schritt([&](Termintabelle &t) {
            // Compared again: the file may have changed outside meanwhile. A
            // step may apply the command more than once, so the import stays.
            Dublettenpruefung abgleich = DublettenPruefen(t.eintraege(), import);
            // Copied, not moved, as `abgleich` is still read below and returned.
            t.eintraege().insert(t.eintraege().end(), abgleich.neu.begin(), abgleich.neu.end());
            GridSortieren(t, Spalte::Information, 1);
            wechsel_.neu = Texte(abgleich.neu);
            return abgleich;
        });
    });
}

void Terminbuch::sortieren(int spalte, int sortModus)
{
    GridSortieren(protokoll_.tabelle(), spalte, sortModus);
}

Schrittergebnis<bool> Terminbuch::ende()
{
    // Leaves before a step could ask whether to start a new file.
    if (!protokoll_.darfSchreiben())
        return {false, {}};
    return aufruf([&] {
        // Rows another program saved meanwhile stay; the days setting is ours.
        schritt([](Termintabelle &) { return 0; });
        // What a program still writes into a replaced file is waited for:
        // after "Ende" nobody would take it over.
        nachlaufUebernehmen(NachlaufGrenzeMs);
        return true;
    });
}

Schrittergebnis<bool> Terminbuch::nachlaufUebernehmen(int wartenMs)
{
    return aufruf([&] { return gemeldet(protokoll_.nachlaufUebernehmen(wartenMs, rahmen())); });
}

Schrittergebnis<bool> Terminbuch::uebernehmen(const std::function<bool(Termintabelle &)> &aenderung)
{
    // Refused up front, because a step after a refused load would put the question about a new
    // file to the user.
    if (ladezustand() != Ladezustand::Geladen)
        throw Unausfuehrbar(Basisname(datei()) + " wurde nicht geladen; es wird nichts abgeglichen.");
    return aufruf([&] {
        // Goes to the protocol directly, since the book's own `schritt` would report a change
        // every time and write the file.
        Schrittergebnis<bool> s = protokoll_.schritt(aenderung, rahmen());
        const bool gelandet = s.wert;
        melden(OhneWert(std::move(s)));
        // Nothing to write; what another program saved meanwhile is taken in.
        if (!gelandet)
            neuLadenFallsGeaendert();
        // This is the answer of the change alone; a reload just above shows up in the result's
        // flags, not in its value.
        return gelandet;
    });
}

Schrittergebnis<bool> Terminbuch::neuLadenFallsGeaendert()
{
    return aufruf([&] { return gemeldet(protokoll_.neuLadenFallsGeaendert(rahmen())); });
}

} // namespace rimbel
