#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "austausch/austausch.h"
#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/zelltabelle.h"
#include "reminders/serie.h"
#include "system/dateien.h"
#include "system/schreiber.h"

namespace rimbel {

// A command that cannot be carried out as asked, told to the user as a hint
// (caption "Hinweis"). Nothing was written and nothing changed.
class Hinweis : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The user declined a question the command depends on; nothing changed and
// there is nothing to tell.
class Abgebrochen : public std::exception {
  public:
    const char *what() const noexcept override { return "abgebrochen"; }
};

enum class Ladezustand {
    Geladen,   // the file was read, or there was none and the first entry was made
    Abgelehnt, // the file is there but could not be read: it is never replaced unasked
};

// How long a kept copy of the file (see Terminbuch::nachlaufUebernehmen)
// is waited for when its writer holds it open but writes nothing more.
inline constexpr int NachlaufRuheMs = 15000;
// How long a caller that may wait (the terminal, "Ende") waits at most for
// a program that keeps writing into a kept copy.
inline constexpr int NachlaufGrenzeMs = 120000;

// What "neu" or "ändern" opened; "ok" follows it.
enum class Eingabemodus { Keiner, Neu, Aendern };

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

// The appointment book: the appointment table, the days setting and the data
// file they are kept in. Every command is one step: the new table is written
// first and becomes the book's only once it is on disk, so a failed write
// changes nothing and the same command can simply be repeated.
class Terminbuch {
  public:
    explicit Terminbuch(std::string datei = Dateiname);

    // Reads the data file. On an error the book is empty and refused (see
    // Ladezustand); the error is passed on.
    void laden(Tag heute);

    // Without a data file the book starts with a first entry for the window;
    // the terminal's exchange commands start empty instead.
    void ohneErstenTermin();

    const std::string &datei() const { return datei_; }
    Ladezustand ladezustand() const { return ladezustand_; }
    const ZellTabelle &termine() const { return termine_; }
    // The headings the sort restores (never shown).
    const ZellTabelle &basiskoepfe() const { return basis_; }
    const Dateistempel &stempel() const { return stempel_; }

    // The days setting: clamped to TageMin..TageMax, written with the next
    // change or "Ende".
    int tage() const { return tage_; }
    void setzeTage(int tage);

    // The cell the user has chosen; the search keeps its column in the tag.
    void setzeAktuelleZelle(int zeile, int spalte);
    void setzeTag(int tag) { termine_.setzeTag(tag); }
    // The current row; throws Hinweis when none is chosen.
    const Zeile &aktuellerEintrag() const;

    // After a refused load the first change asks this whether to start a new
    // file; without an answer (or with "no") nothing is written.
    void setzeNeueDateiFrage(std::function<bool()> frage) { neueDateiFrage_ = std::move(frage); }

    // "neu", "ändern" and "Esc". "ändern" takes the current row; throws
    // Hinweis when there is none.
    void neuBeginnen();
    void aendernBeginnen();
    void eingabeBeenden();
    Eingabemodus eingabemodus() const { return modus_; }
    // The entry "ändern" opened, as it was then.
    const Zeile &gewaehlterEintrag() const { return gewaehlt_; }

    // "ok": adds the entry or changes the one "ändern" opened, then sorts by
    // the information column and writes. The new or changed row becomes the
    // current one. Throws Hinweis (missing text, lead time not a whole
    // number, line break, date outside the calendar, entry gone) or
    // Dateifehler; then nothing has changed.
    Eingabemodus eintragSpeichern(const Termineingabe &eingabe);

    // "löschen": removes the current row. The caller asks first and passes
    // the entry as it asked about it; when that entry is gone, Hinweis.
    void loeschen(const Zeile &eintrag);

    // Removes every appointment dated before `heute`; returns how many.
    int alteLoeschen(Tag heute);

    // Appends a series and sorts by information; returns the rows added.
    // Throws Hinweis when the series cannot be made.
    int serieAnlegen(const Serie &serie, int sortModus);

    // Adds the imported entries that are not there yet (same date, kind and
    // text), sorted by information, in one write: all or nothing. Nothing
    // new, nothing written.
    Abgleich importieren(Importergebnis import);
    // The same from an address book or calendar file (ImportAusDatei: a
    // recurring event at its next date from `heute`).
    Abgleich importierenAus(const std::string &pfad, Tag heute);

    // Writes every entry to `pfad` as an iCalendar file (atomically); the
    // data file is not touched. `jetzt` stamps the events.
    void exportieren(const std::string &pfad, std::time_t jetzt) const;
    // The same iCalendar text, for standard output.
    std::string kalender(std::time_t jetzt) const;

    // A heading click: sorts, writes nothing.
    void sortieren(int spalte, int sortModus);

    // "Ende": writes table and days setting. After a refused load nothing is
    // written unless the user asked for a new file; returns whether it wrote.
    bool ende();

    // Another program may change the file while the book is open. Before
    // every write the book compares the file with what it last read or
    // wrote; when it changed, the command is carried out on the fresh table
    // (an entry to change or delete is found by its content) and this is
    // true until the next command.
    bool aussenGeaendert() const { return aussenGeaendert_; }

    // After a command that was carried out: why it may still not be safe
    // (the folder could not be synced), or empty.
    const std::string &warnung() const { return warnung_; }
    // The last command found the file deleted by another program and wrote
    // it anew.
    bool neuAngelegt() const { return neuAngelegt_; }

    // For an idle window: reads the file again when it changed since the
    // book last read or wrote it; returns whether the table changed. After a
    // refused load a changed file is loaded anew (the book is then loaded).
    // Throws as laden does (the book then keeps what it had).
    bool neuLadenFallsGeaendert();

    // A change that comes from outside the window (a calendar folder kept in
    // step): `aenderung` gets the current table (read again when the file
    // changed) and says whether it changed it; only then is the file written,
    // as one step. Returns that answer. Throws Hinweis after a refused load.
    bool uebernehmen(const std::function<bool(ZellTabelle &)> &aenderung);

    // A program that rewrites the file in place may still be writing when a
    // step replaces it: its rows go into the replaced file. That file is
    // kept while a program holds it open for writing and watched; once the
    // program has closed it, what it wrote since the step read it is taken
    // over as one more step (rows it added are added, rows it dropped, such
    // as a line it had only half written, are dropped).
    bool nachlaufOffen() const { return !nachlaeufe_.empty(); }
    // Readable when a kept file was written or closed (for the window's
    // event loop); -1 while there is none. It stays the same for the book's
    // life once made.
    int nachlaufMelder() const { return waechter_ ? waechter_->melder() : -1; }
    // Takes over every kept file whose writer is done. With `wartenMs`, waits
    // so long for the others (the terminal, or the window's "Ende"); a writer
    // that holds its file open but wrote nothing for NachlaufRuheMs counts
    // as done, and what it may still write is lost: warnung() says so.
    // Returns whether the table changed. Throws as a step does.
    bool nachlaufUebernehmen(int wartenMs = 0);
    // What the last step changed, as its command knows it.
    const Eintragswechsel &letzterWechsel() const { return wechsel_; }

    // Called after every step that wrote the file (the calendar folder takes
    // over what changed). It must not throw.
    void setzeNachSchritt(std::function<void()> nachSchritt) { nachSchritt_ = std::move(nachSchritt); }

  private:
    // Carries out one change on a copy and writes it; the copy becomes the
    // book's table only after the write succeeded.
    template <typename Aenderung> auto schritt(Aenderung &&aenderung);
    void neueDateiErlaubt();
    // The file's rows when it changed since the book last saw it.
    std::optional<ZellTabelle> frischeTabelle();
    bool aussenGeaendertSeit() const;
    // A table from another program is taken only when the start list could
    // read every row of it.
    void aussenZeilenPruefen(const ZellTabelle &tabelle, const std::vector<int> &zeilennummern) const;

    std::string datei_;
    ZellTabelle termine_;
    ZellTabelle basis_;
    int tage_ = 5;
    Ladezustand ladezustand_ = Ladezustand::Geladen;
    Dateikodierung kodierung_ = Dateikodierung::Windows1252;
    Dateistempel stempel_;
    bool neueDateiBestaetigt_ = false;
    std::function<bool()> neueDateiFrage_;
    std::function<void()> nachSchritt_;
    Eintragswechsel wechsel_;
    Tag heute_ = 0;
    bool aussenGeaendert_ = false;
    std::string warnung_;
    bool neuAngelegt_ = false;
    Dateistempel abgelehnt_; // the refused file, so the idle window tries it again only once changed
    Eingabemodus modus_ = Eingabemodus::Keiner;
    Zeile gewaehlt_;
    int gewaehlteZeile_ = 0;

    // A replaced file another program still writes to, with the rows the
    // step read from it.
    struct Nachlauf {
        Dateihandle datei;
        std::vector<Zeile> gelesen;
        Dateikennung zuletzt;
        std::chrono::steady_clock::time_point geaendert;
    };
    void nachlaufBehalten(Dateihandle datei, std::vector<Zeile> gelesen);
    std::vector<Nachlauf> nachlaeufe_;
    std::unique_ptr<Schreibwaechter> waechter_;
};

// The German text for the status line after a command that found the file
// changed by another program.
std::string AussenGeaendertText(const std::string &datei);

// The information of an entry as "ok" stores it: control characters
// removed, ';' made ','.
std::string GespeicherteInformation(std::string_view information);

// The German text for a refused load, for the status line.
std::string NichtGeladenText(const std::string &datei);

// The German text for the status line after a command that found the file
// deleted by another program and wrote it anew.
std::string NeuAngelegtText(const std::string &datei);

} // namespace rimbel
