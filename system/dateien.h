#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace rimbel {

// Owns one file descriptor.
class Dateihandle {
  public:
    explicit Dateihandle(int fd = -1) : fd_(fd) {}
    Dateihandle(const Dateihandle &) = delete;
    Dateihandle &operator=(const Dateihandle &) = delete;
    Dateihandle(Dateihandle &&ander) noexcept : fd_(std::exchange(ander.fd_, -1)) {}
    Dateihandle &operator=(Dateihandle &&ander) noexcept;
    ~Dateihandle();
    int fd() const { return fd_; }
    // Closing can report the last write error (NFS, quota), so it is checked.
    int schliessen();

  private:
    int fd_;
};

// Writes all of `daten`; returns 0 or the errno of the failed write.
int AllesSchreiben(int fd, std::string_view daten);

// Backslash escapes that keep a text on one line of a file: "\\" for a
// backslash, "\t", "\n" and "\r" (the string escapes of desktop entries; rimbel's own state
// files use them too). Demaskiert undoes them; a lone backslash stays.
std::string Maskiert(std::string_view text);
// True when Maskiert changes the text.
bool BrauchtMaske(std::string_view text);
std::string Demaskiert(std::string_view text);

// "." for a bare name, "/" for a file in the root.
std::string Verzeichnis(const std::string &pfad);
std::string Basisname(const std::string &pfad);

// "ein Verzeichnis", "eine benannte Pipe (FIFO)", ... for messages.
std::string Dateiartname(mode_t modus);
[[noreturn]] void KeineRegulaereDatei(const std::string &datei, mode_t modus);

// What identifies one state of a file: where it is, how large, when it was
// last changed and what it holds. Two stamps are equal only when all agree;
// the hash catches a change within the file system's time resolution.
struct Dateistempel {
    bool vorhanden = false;
    dev_t geraet = 0;
    ino_t inode = 0;
    long long groesse = 0;
    long long geaendertNs = 0;
    std::uint64_t pruefsumme = 0;
    bool operator==(const Dateistempel &) const = default;
};

Dateistempel StempelAus(const struct stat &st, std::uint64_t pruefsumme);

// FNV-1a: fixed by definition, unlike std::hash, so a value stays the same
// from run to run and build to build (file stamps, names, UIDs).
std::uint64_t Pruefsumme(std::string_view daten, std::uint64_t start = 14695981039346656037ull);

// Pruefsumme as 16 hex digits: a name made from any path is short and safe
// (log-in entries, timers).
std::string PruefsummeHex(std::string_view daten);

// What stat tells of one state of a file, without reading it: enough to
// notice that another program wrote to it or put another file in its place.
struct Dateikennung {
    dev_t geraet = 0;
    ino_t inode = 0;
    long long groesse = 0;
    long long geaendertNs = 0;
    long long statusNs = 0;
    bool operator==(const Dateikennung &) const = default;
};
Dateikennung KennungAus(const struct stat &st);

// The stamp of the file as it is now (read whole for the hash). A missing
// file gives a stamp with `vorhanden` false. Throws Dateifehler.
Dateistempel StempelLesen(const std::string &datei);

// Memory for a file's whole content: anonymous memory that the kernel faults
// in at once, since touching a fresh buffer page by page costs more than
// reading the file. Kept from read to read, it keeps its memory.
class Lesepuffer {
  public:
    Lesepuffer() = default;
    Lesepuffer(const Lesepuffer &) = delete;
    Lesepuffer &operator=(const Lesepuffer &) = delete;
    ~Lesepuffer();

    std::string_view text() const { return {daten_, laenge_}; }

  private:
    friend int GanzLesen(int fd, Lesepuffer &puffer, long long grenze);
    void reservieren(std::size_t kapazitaet);

    char *daten_ = nullptr;
    std::size_t kapazitaet_ = 0;
    std::size_t laenge_ = 0;
};

// Reads the open file `fd` from its start to its end into `puffer`. Returns
// 0, the errno of a failed read, or EFBIG when it holds more than `grenze`
// bytes (also when it grows beyond them while being read).
int GanzLesen(int fd, Lesepuffer &puffer, long long grenze);
// The same for the regular file at `pfad`: EINVAL for anything else (a FIFO
// is refused without waiting for a writer), ELOOP for a link when `ohneLink`.
int GanzLesen(const std::string &pfad, Lesepuffer &puffer, long long grenze, bool ohneLink = false);

// A replace that happened. When only the sync of the folder failed afterwards
// the new file is in place all the same: `warnung` then says that a power
// failure could still undo it, and the caller treats the write as done.
// `ersetzt` is the file that was replaced, open for reading and no longer in
// the folder, where the file system could exchange the two (see
// AtomarErsetzen); else it is closed.
struct Ersetzung {
    Dateistempel stempel;
    std::string warnung;
    Dateihandle ersetzt;
};

// Replaces the file `datei` in one step: the parts go to a temporary file with
// an unpredictable name in the same directory, which is synced and renamed
// over the old one; then the directory is synced. A symlink is followed and
// stays a link (in a folder like /tmp only a link of ours or of the
// folder's owner is followed; through another user's link only an existing
// regular file of ours is written). An existing file keeps its mode, its
// access control list and its group (where the user is a member); the owner
// becomes the saving user unless root saves, and the previous owner keeps
// their rights as a named entry of the list. A file the user may not write
// is not replaced. An existing file is exchanged with the new one rather
// than renamed over (renameat2), so the caller gets exactly the file that
// was replaced, even one another program put in place after the last look;
// where the file system cannot exchange, a plain rename. Throws Dateifehler
// exactly when the old file is untouched.
// A stamp's checksum reads every byte once more: a file that nobody watches
// by its content (the program's own state, items, entries) goes without,
// and its stamp then holds 0 as the checksum.
enum class Stempelsumme { Mit, Ohne };
Ersetzung AtomarErsetzen(const std::string &datei, std::initializer_list<std::string_view> teile,
                         Stempelsumme summe = Stempelsumme::Mit);

// The same, when `nochGueltig`, asked just before the rename, says the file
// is still as the caller expects it; else nothing is replaced (the new
// content is dropped) and the result is empty.
std::optional<Ersetzung> AtomarErsetzenFalls(const std::string &datei,
                                             std::initializer_list<std::string_view> teile,
                                             const std::function<bool()> &nochGueltig,
                                             Stempelsumme summe = Stempelsumme::Mit);

// The file a save of `datei` replaces: links followed as AtomarErsetzen
// follows them. Throws Dateifehler.
std::string Speicherziel(const std::string &datei);

// The temporary names AtomarErsetzen uses for `datei`: ".<name>.<pid>-<random>.tmp".
bool IstTemporaererName(std::string_view name, std::string_view basisname, long &pid);

// Removes what killed saves of `datei` left behind: our own temporary files
// of processes that no longer run, in the folder they were written to (the
// link target's when `datei` is a link). Errors are ignored.
void AlteTemporaereEntfernen(const std::string &datei);

// Copies `datei` to "<datei>.bak" (or ".bak2", ".bak3", ... when taken) and
// returns the path of the copy. Throws Dateifehler.
std::string SicherungAnlegen(const std::string &datei);

// Creates `pfad` and each missing parent (mode 0700); an existing one is
// fine. Throws Dateifehler.
void VerzeichnisseAnlegen(const std::string &pfad);

// An XDG base directory: `variable` when it holds an absolute path (a relative
// one is invalid and ignored), else $HOME/`unterHeim`. Throws
// std::runtime_error naming `wofuer` (e.g. "der Autostart-Eintrag") when
// neither is usable.
std::string XdgVerzeichnis(const char *variable, const char *unterHeim, const std::string &wofuer);

} // namespace rimbel
