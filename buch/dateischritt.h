#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/tabelle.h"
#include "system/dateien.h"
#include "system/schreiber.h"

namespace rimbel {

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

// How long a kept copy of the file (see Schrittprotokoll::nachlaufUebernehmen)
// is waited for when its writer holds it open but writes nothing more.
inline constexpr int NachlaufRuheMs = 15000;
// How long a caller that may wait (the terminal, "Ende") waits at most for
// a program that keeps writing into a kept copy.
inline constexpr int NachlaufGrenzeMs = 120000;

// What a call that may write the data file came to: its value, why a step
// it carried out may still not be safe (the folder could not be synced, what
// another program wrote meanwhile could not be taken over), one German
// sentence each, and what its steps found the file to be. Such a step
// stands: this is told, not thrown. What it found belongs to this call only:
// the next one starts knowing nothing.
template <typename Wert = std::monostate> struct Schrittergebnis {
    Wert wert{};
    std::vector<std::string> warnungen;
    // Another program had changed the file: the command was carried out on
    // what it wrote, or that was taken in.
    bool aussenGeaendert = false;
    // Another program had deleted the file, and a step wrote it anew.
    bool neuAngelegt = false;
};

// Adds what a later step of the same call has to tell: its warnings after
// those there are, and each fact once any step found it.
template <typename Wert, typename Teil>
void Dazunehmen(Schrittergebnis<Wert> &ganz, Schrittergebnis<Teil> teil)
{
    for (std::string &w : teil.warnungen)
        ganz.warnungen.push_back(std::move(w));
    ganz.aussenGeaendert = ganz.aussenGeaendert || teil.aussenGeaendert;
    ganz.neuAngelegt = ganz.neuAngelegt || teil.neuAngelegt;
}

// What a call has to tell, without its value.
template <typename Wert> Schrittergebnis<> OhneWert(Schrittergebnis<Wert> ergebnis)
{
    Schrittergebnis<> befund;
    Dazunehmen(befund, std::move(ergebnis));
    return befund;
}

// What the caller of a step adds to it; each may be empty.
struct Schrittrahmen {
    // The step begins (after the question for a new file was answered).
    std::function<void()> beginn;
    // Nothing landed; the step throws next.
    std::function<void()> verworfen;
    // After the step wrote the file (the listeners of the book).
    std::function<void()> gelandet;
};

// The data file and the table and days setting it holds, changed only in
// steps: read the file again, apply a change to the table, replace the file.
// It knows no command; it only runs changes against a file other programs
// may write meanwhile, and takes over what they wrote.
class Schrittprotokoll {
  public:
    explicit Schrittprotokoll(std::string datei);

    // Reads the data file. On an error the table is empty and refused (see
    // Ladezustand); the error is passed on.
    void laden(Tag heute);

    const std::string &datei() const { return datei_; }
    Ladezustand ladezustand() const { return ladezustand_; }
    const Termintabelle &tabelle() const { return termine_; }
    // For what changes only the order of the rows (a heading click);
    // written with the next step.
    Termintabelle &tabelle() { return termine_; }
    const Dateistempel &stempel() const { return stempel_; }
    Tag heute() const { return heute_; }

    int tage() const { return tage_; }
    void setzeTage(int tage);

    // After a refused load the first step asks this whether to start a new
    // file; without an answer (or with "no") the step throws Abgebrochen.
    void setzeNeueDateiFrage(std::function<bool()> frage) { neueDateiFrage_ = std::move(frage); }
    // Asks that question when it is due; throws Abgebrochen on "no".
    void neueDateiErlaubt();
    // Whether a step may write at all without asking.
    bool darfSchreiben() const { return ladezustand_ != Ladezustand::Abgelehnt || neueDateiBestaetigt_; }

    // Carries out `aenderung` on a copy of the table and writes it; the copy
    // becomes the table only after the write succeeded. The change may be
    // applied more than once (on what another program wrote meanwhile); it
    // may throw, and then nothing was written. Returns why the step, carried
    // out, may still not be safe (one warning at most), and what it found the
    // file to be; what a step of the listeners (rahmen.gelandet) has to tell
    // is theirs to pass on.
    // The change says whether it changed anything. When it did not, nothing
    // is written and nothing landed (rahmen.verworfen), and the result's value
    // is false; on what a replaced file held it is written all the same, as
    // that file holds what another program added. The value is true once the
    // step landed.
    Schrittergebnis<bool> schritt(const std::function<bool(Termintabelle &)> &aenderung,
                                  const Schrittrahmen &rahmen);

    // Whether the file changed since it was last read or written.
    bool aussenGeaendertSeit() const;

    // For an idle window: reads the file again when it changed since it was
    // last read or written; returns whether the table changed (and then it
    // was changed outside). After a refused load a changed file is loaded
    // anew. Throws as laden does.
    Schrittergebnis<bool> neuLadenFallsGeaendert(const Schrittrahmen &rahmen);

    // A program that rewrites the file in place may still be writing when a
    // step replaces it: its rows go into the replaced file. That file is
    // kept while a program holds it open for writing and watched; once the
    // program has closed it, what it wrote since the step read it is taken
    // over as one more step (rows it added are added, rows it dropped, such
    // as a line it had only half written, are dropped).
    bool nachlaufOffen() const { return !nachlaeufe_.empty(); }
    // Readable when a kept file was written or closed (for the window's
    // event loop); -1 while there is none. It stays the same for the
    // protocol's life once made.
    int nachlaufMelder() const { return waechter_ ? waechter_->melder() : -1; }
    // Takes over every kept file whose writer is done. With `wartenMs`, waits
    // so long for the others (the terminal, or the window's "Ende"); a writer
    // that holds its file open but wrote nothing for NachlaufRuheMs counts
    // as done, and what it may still write is lost: the warning says so.
    // Returns whether the table changed (and then it was changed outside).
    // Throws as a step does.
    Schrittergebnis<bool> nachlaufUebernehmen(int wartenMs, const Schrittrahmen &rahmen);

  private:
    // The file's rows when it changed since it was last seen.
    std::optional<Termintabelle> frischeTabelle();
    // A table from another program is taken only when the start list could
    // read every row of it.
    void aussenZeilenPruefen(const Termintabelle &tabelle, const std::vector<int> &zeilennummern) const;
    // The two halves of a round of schritt. rundeLesen: the table the command
    // is applied to when it is not the book's own (what another program
    // wrote, or what a replaced file held), with the file as read and where
    // it is expected at the rename; `geloescht` when the file the book last
    // saw is gone. ersetztePruefen: after the rename, the
    // rows a further round starts from when another program wrote into the
    // replaced file meanwhile; none when the step is done.
    std::optional<Termintabelle> rundeLesen(std::optional<Termintabelle> &nachgereicht, Ladeergebnis &gelesen,
                                            std::optional<Dateikennung> &erwartet, bool &geloescht);
    std::optional<Termintabelle> ersetztePruefen(Ersetzung &ersetzung, Ladeergebnis &gelesen,
                                                 const std::optional<Dateikennung> &erwartet,
                                                 bool eigenesErsetzt, const Termintabelle &basis);

    std::string datei_;
    Termintabelle termine_;
    int tage_ = 5;
    Ladezustand ladezustand_ = Ladezustand::Geladen;
    Dateikodierung kodierung_ = Dateikodierung::Windows1252;
    Dateistempel stempel_;
    bool neueDateiBestaetigt_ = false;
    std::function<bool()> neueDateiFrage_;
    Tag heute_ = 0;
    Dateistempel abgelehnt_; // the refused file, so the idle window tries it again only once changed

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

// The row that holds `eintrag`, `bevorzugt` first: equal rows cannot be told
// apart, so any of them is the one.
std::optional<int> Finden(const Termintabelle &t, const Zeile &eintrag, int bevorzugt);

} // namespace rimbel
