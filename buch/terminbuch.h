#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "austausch/austausch.h"
#include "buch/dateischritt.h"
#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/tabelle.h"
#include "reminders/serie.h"
#include "system/dateien.h"
#include "system/schreiber.h"

namespace rimbel {

// The entry fields as the user filled them in.
struct Termineingabe {
    Tag datum = 0;
    bool geburtstag = false;
    std::string frist;
    std::string information;
};

// What the last step did to entries, as far as its command knows: the
// calendar folder takes an entry changed here as the same event, whatever
// changed, and an entry added as a new one.
struct Eintragswechsel {
    std::vector<std::pair<Zeile, Zeile>> geaendert; // before, after
    std::vector<Zeile> neu;
};

class Terminbuch;

// Keeps one listener of a book's steps registered for its own life (see
// Terminbuch::nachSchrittAnmelden); it must not outlive the book, and the
// book must not be moved while it lives.
class Schrittzuhoerer {
  public:
    Schrittzuhoerer() = default;
    Schrittzuhoerer(Schrittzuhoerer &&andere) noexcept { *this = std::move(andere); }
    Schrittzuhoerer &operator=(Schrittzuhoerer &&andere) noexcept;
    Schrittzuhoerer(const Schrittzuhoerer &) = delete;
    Schrittzuhoerer &operator=(const Schrittzuhoerer &) = delete;
    ~Schrittzuhoerer() { abmelden(); }

    // Not told again; also when the listener is being told right now.
    void abmelden();

  private:
    friend class Terminbuch;
    Schrittzuhoerer(Terminbuch *buch, int nummer) : buch_(buch), nummer_(nummer) {}
    Terminbuch *buch_ = nullptr;
    int nummer_ = 0;
};

// The appointment book: the appointment table, the days setting and the data
// file they are kept in. Every command is one step of its Schrittprotokoll:
// the new table is written first and becomes the book's only once it is on
// disk, so a failed write changes nothing and the same command can simply be
// repeated.
class Terminbuch {
  public:
    explicit Terminbuch(std::string datei = Dateiname);

    // Reads the data file. On an error the book is empty and refused (see
    // Ladezustand); the error is passed on.
    void laden(Tag heute);

    // Without a data file the book starts with a first entry for the window;
    // the terminal's exchange commands start empty instead.
    void ohneErstenTermin();

    const std::string &datei() const { return protokoll_.datei(); }
    Ladezustand ladezustand() const { return protokoll_.ladezustand(); }
    const Termintabelle &termine() const { return protokoll_.tabelle(); }
    const Dateistempel &stempel() const { return protokoll_.stempel(); }

    // The days setting: clamped to TageMin..TageMax, written with the next
    // change or "Ende".
    int tage() const { return protokoll_.tage(); }
    void setzeTage(int tage) { protokoll_.setzeTage(tage); }

    // After a refused load the first change asks this whether to start a new
    // file; without an answer (or with "no") nothing is written.
    void setzeNeueDateiFrage(std::function<bool()> frage) { protokoll_.setzeNeueDateiFrage(std::move(frage)); }

    // Every command that may write returns a Schrittergebnis: with its value
    // the warnings of every step it made, those its listeners made included,
    // and what those steps found the file to be.
    //
    // Another program may change the file while the book is open. Before
    // every write the book compares the file with what it last read or
    // wrote; when it changed, the command is carried out on the fresh table
    // (an entry to change or delete is found by its content) and the result
    // says so (aussenGeaendert). A file another program deleted is written
    // anew, and the result says that too (neuAngelegt).

    // "ok" after "neu": adds the entry, then sorts by the information column
    // and writes. Throws Unausfuehrbar (see EingabePruefen) or Dateifehler; then
    // nothing has changed.
    Schrittergebnis<> eintragHinzufuegen(const Termineingabe &eingabe);
    // "ok" after "ändern": puts the entry in place of `vorher`, the row as it
    // was read at row `zeile` (found by its content when it moved), then
    // sorts by the information column and writes. Throws as
    // eintragHinzufuegen does, and Unausfuehrbar when `vorher` is gone.
    Schrittergebnis<> eintragErsetzen(const Zeile &vorher, int zeile, const Termineingabe &eingabe);

    // "löschen": removes one row that holds `eintrag`, wherever it is by
    // now. The caller asks first and passes the entry as it asked about it;
    // when that entry is gone, Unausfuehrbar.
    Schrittergebnis<> loeschen(const Zeile &eintrag);

    // Removes every appointment dated before `heute`; returns how many.
    Schrittergebnis<int> alteLoeschen(Tag heute);

    // Appends a series and sorts by information; returns the rows added.
    // Throws Unausfuehrbar when the series cannot be made.
    Schrittergebnis<int> serieAnlegen(const Serie &serie, int sortModus);

    // Adds the imported entries that are not there yet (same date, kind and
    // text), sorted by information, in one write: all or nothing. Nothing
    // new, nothing written.
    Schrittergebnis<Dublettenpruefung> importieren(Importergebnis import);

    // A heading click: sorts, writes nothing.
    void sortieren(int spalte, int sortModus);

    // "Ende": writes table and days setting. After a refused load nothing is
    // written unless the user asked for a new file; returns whether it wrote.
    Schrittergebnis<bool> ende();

    // Whether the file on disk is no longer what the book last read or
    // wrote (one look at its stamp).
    bool aussenGeaendertSeit() const { return protokoll_.aussenGeaendertSeit(); }

    // For an idle window: reads the file again when it changed since the
    // book last read or wrote it; returns whether the table changed (and
    // then it was changed outside). After a
    // refused load a changed file is loaded anew (the book is then loaded).
    // Throws as laden does (the book then keeps what it had).
    Schrittergebnis<bool> neuLadenFallsGeaendert();

    // A change that comes from outside the window (a calendar folder kept in
    // step): `aenderung` gets the current table (read again when the file
    // changed) and says whether it changed it; only then is the file written,
    // as one step. Returns that answer. Throws Unausfuehrbar after a refused load.
    Schrittergebnis<bool> uebernehmen(const std::function<bool(Termintabelle &)> &aenderung);

    // A program that rewrites the file in place may still be writing when a
    // step replaces it: its rows go into the replaced file. That file is
    // kept while a program holds it open for writing and watched; once the
    // program has closed it, what it wrote since the step read it is taken
    // over as one more step (rows it added are added, rows it dropped, such
    // as a line it had only half written, are dropped).
    bool nachlaufOffen() const { return protokoll_.nachlaufOffen(); }
    // Readable when a kept file was written or closed (for the window's
    // event loop); -1 while there is none. It stays the same for the book's
    // life once made.
    int nachlaufMelder() const { return protokoll_.nachlaufMelder(); }
    // Takes over every kept file whose writer is done. With `wartenMs`, waits
    // so long for the others (the terminal, or the window's "Ende"); a writer
    // that holds its file open but wrote nothing for NachlaufRuheMs counts
    // as done, and what it may still write is lost: a warning says so.
    // Returns whether the table changed. Throws as a step does.
    Schrittergebnis<bool> nachlaufUebernehmen(int wartenMs = 0);
    // What the last step changed, as its command knows it.
    const Eintragswechsel &letzterWechsel() const { return wechsel_; }

    // `zuhoerer` is called after every step that wrote the file (the calendar
    // folder and the address book take over what changed), in the order
    // they registered, for as long as the returned handle lives. It must not
    // throw; it may make steps of its own.
    [[nodiscard]] Schrittzuhoerer nachSchrittAnmelden(std::function<void()> zuhoerer);

  private:
    friend class Schrittzuhoerer;
    void zuhoererEntfernen(int nummer);
    void nachSchrittMelden();

    // Carries out one command as a step of the protocol; returns what the
    // command's last application returned.
    template <typename Aenderung> auto schritt(Aenderung &&aenderung);
    // One call of the book that may make steps: the warnings of every step
    // made until it returns, also by listeners through calls of their own,
    // come back with its value.
    template <typename Befehl> auto aufruf(Befehl &&befehl);
    // What a step has to tell goes to the outermost call running.
    void melden(Schrittergebnis<> befund);
    // The value of a call of the protocol; what its steps found is told
    // (melden).
    template <typename Wert> Wert gemeldet(Schrittergebnis<Wert> ergebnis);
    // What every step of this book adds: what changed is cleared, and the
    // listeners are told.
    Schrittrahmen rahmen();

    Schrittprotokoll protokoll_;
    // Shared, so a listener that is removed while it is told runs to its end.
    std::vector<std::pair<int, std::shared_ptr<const std::function<void()>>>> zuhoerer_;
    int naechsterZuhoerer_ = 1;
    Eintragswechsel wechsel_;
    // Where the outermost call running collects what its steps have to
    // tell; none while no call runs.
    Schrittergebnis<> *befund_ = nullptr;
};

// The German text for the status line after a command that found the file
// changed by another program.
std::string AussenGeaendertText(const std::string &datei);

// The entry as "ok" stores it. Throws Unausfuehrbar: missing text, lead time not
// a whole number, line break, date outside the calendar.
Zeile EingabePruefen(const Termineingabe &eingabe);

// The information of an entry as "ok" stores it: control characters
// removed, ';' made ','.
std::string GespeicherteInformation(std::string_view information);

// The German text for a refused load, for the status line.
std::string NichtGeladenText(const std::string &datei);

// The German text for the status line after a command that found the file
// deleted by another program and wrote it anew.
std::string NeuAngelegtText(const std::string &datei);

} // namespace rimbel
