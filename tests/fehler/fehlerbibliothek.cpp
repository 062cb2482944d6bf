// Loaded with LD_PRELOAD into a program that saves a file: makes one kind of
// call of a replace fail, or lets "another program" write to the file at the
// moment of the rename (the first rename only: it saves one change).
// RIMBEL_FEHLER names what, read at every call, so the program can clear it
// to repeat a command without faults:
//   open, write, kurz (a short write, then no space), fsync_datei,
//   fsync_ordner, close, rename: that call fails;
//   anhaengen_vor: RIMBEL_FEHLER_ZEILE is appended to the file just before
//   the rename; anhaengen_nach: appended to the replaced file just after it;
//   ersetzen_vor: another program puts its copy of the file with that line
//   in the file's place by rename just before the rename; zweimal: the line
//   is appended after the first rename, and the copy put in place before the
//   second, which writes what the first found; zweimal_frueh: the same, the
//   copy put in place right after the first.
// RIMBEL_FEHLER_PROTOKOLL names a file that gets a line for every rename
// ("rename ZIEL") and every unlink ("unlink PFAD"), to see what a program
// wrote and deleted.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

std::set<int> &Temporaere()
{
    static std::set<int> fds;
    return fds;
}

std::set<int> &Ordner()
{
    static std::set<int> fds;
    return fds;
}

bool Fehler(const char *art)
{
    const char *wert = std::getenv("RIMBEL_FEHLER");
    return wert != nullptr && std::strcmp(wert, art) == 0;
}

bool IstTemporaer(const char *pfad)
{
    const size_t n = std::strlen(pfad);
    return n > 4 && std::strcmp(pfad + n - 4, ".tmp") == 0 && std::strstr(pfad, "/.") != nullptr;
}

template <typename F> F Echt(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int Oeffnen(const char *name, const char *pfad, int flags, mode_t modus)
{
    using Open = int (*)(const char *, int, ...);
    static Open echt = Echt<Open>(name);
    if ((flags & O_CREAT) && IstTemporaer(pfad) && Fehler("open")) {
        errno = ENOSPC;
        return -1;
    }
    const int fd = echt(pfad, flags, modus);
    if (fd >= 0 && (flags & O_CREAT) && IstTemporaer(pfad))
        Temporaere().insert(fd);
    if (fd >= 0 && (flags & O_DIRECTORY))
        Ordner().insert(fd);
    return fd;
}

void Anhaengen(int fd)
{
    const char *zeile = std::getenv("RIMBEL_FEHLER_ZEILE");
    if (zeile == nullptr)
        return;
    using Write = ssize_t (*)(int, const void *, size_t);
    static Write echt = Echt<Write>("write");
    ::lseek(fd, 0, SEEK_END);
    if (echt(fd, zeile, std::strlen(zeile)) < 0) {
    }
}

// What another program that saves by rename does at that moment: its copy
// of the file with RIMBEL_FEHLER_ZEILE added takes the file's place.
void Ersetzen(const char *pfad)
{
    const int ein = Oeffnen("open", pfad, O_RDONLY, 0);
    if (ein < 0)
        return;
    char puffer[65536];
    const ssize_t n = ::read(ein, puffer, sizeof puffer);
    ::close(ein);
    const std::string kopie = std::string(pfad) + ".fremd";
    const int aus = Oeffnen("open", kopie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (aus < 0)
        return;
    using Write = ssize_t (*)(int, const void *, size_t);
    static Write schreiben = Echt<Write>("write");
    if (n > 0 && schreiben(aus, puffer, static_cast<size_t>(n)) < 0) {
    }
    Anhaengen(aus);
    ::close(aus);
    using Rename = int (*)(const char *, const char *);
    static Rename umbenennen = Echt<Rename>("rename");
    umbenennen(kopie.c_str(), pfad);
}

void Protokollieren(const char *was, const char *pfad)
{
    const char *protokoll = std::getenv("RIMBEL_FEHLER_PROTOKOLL");
    if (protokoll == nullptr)
        return;
    const int fd = Oeffnen("open", protokoll, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    const std::string zeile = std::string(was) + " " + pfad + "\n";
    using Write = ssize_t (*)(int, const void *, size_t);
    static Write schreiben = Echt<Write>("write");
    if (schreiben(fd, zeile.data(), zeile.size()) < 0) {
    }
    ::close(fd);
}

// The rename of a replace (a plain rename or an exchange), with what
// RIMBEL_FEHLER asks for around it.
template <typename Aufruf> int Umbenennen(const char *neu, Aufruf echt)
{
    Protokollieren("rename", neu);
    if (Fehler("rename")) {
        errno = EIO;
        return -1;
    }
    // Another program saves one change: at the first rename only.
    static int umbenannt = 0;
    ++umbenannt;
    if (Fehler("anhaengen_vor") && umbenannt == 1) {
        const int fd = Oeffnen("open", neu, O_WRONLY, 0);
        if (fd >= 0) {
            Anhaengen(fd);
            ::close(fd);
        }
    }
    if ((Fehler("ersetzen_vor") && umbenannt == 1) || (Fehler("zweimal") && umbenannt == 2))
        Ersetzen(neu);
    int vorher = -1;
    if ((Fehler("anhaengen_nach") || Fehler("zweimal") || Fehler("zweimal_frueh")) && umbenannt == 1)
        vorher = Oeffnen("open", neu, O_WRONLY, 0);
    const int ergebnis = echt();
    if (vorher >= 0) {
        Anhaengen(vorher);
        ::close(vorher);
    }
    if (Fehler("zweimal_frueh") && umbenannt == 1)
        Ersetzen(neu);
    return ergebnis;
}

} // namespace

extern "C" {

int open(const char *pfad, int flags, ...)
{
    mode_t modus = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        modus = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return Oeffnen("open", pfad, flags, modus);
}

// The same function under its large-file name.
int open64(const char *pfad, int flags, ...) __attribute__((alias("open")));

ssize_t write(int fd, const void *daten, size_t laenge)
{
    using Write = ssize_t (*)(int, const void *, size_t);
    static Write echt = Echt<Write>("write");
    static bool kurzGeschrieben = false;
    if (Temporaere().count(fd)) {
        if (Fehler("write") || (Fehler("kurz") && kurzGeschrieben)) {
            errno = ENOSPC;
            return -1;
        }
        if (Fehler("kurz") && laenge > 1) {
            kurzGeschrieben = true;
            return echt(fd, daten, laenge / 2);
        }
    }
    return echt(fd, daten, laenge);
}

int fsync(int fd)
{
    using Fsync = int (*)(int);
    static Fsync echt = Echt<Fsync>("fsync");
    if ((Fehler("fsync_datei") && Temporaere().count(fd)) || (Fehler("fsync_ordner") && Ordner().count(fd))) {
        errno = EIO;
        return -1;
    }
    return echt(fd);
}

int close(int fd)
{
    using Close = int (*)(int);
    static Close echt = Echt<Close>("close");
    const bool temporaer = Temporaere().erase(fd) > 0;
    Ordner().erase(fd);
    const int ergebnis = echt(fd);
    if (temporaer && Fehler("close")) {
        errno = EIO;
        return -1;
    }
    return ergebnis;
}

int unlink(const char *pfad)
{
    using Unlink = int (*)(const char *);
    static Unlink echt = Echt<Unlink>("unlink");
    Protokollieren("unlink", pfad);
    return echt(pfad);
}

int unlinkat(int ordner, const char *pfad, int flags)
{
    using Unlinkat = int (*)(int, const char *, int);
    static Unlinkat echt = Echt<Unlinkat>("unlinkat");
    Protokollieren("unlink", pfad);
    return echt(ordner, pfad, flags);
}

int rename(const char *alt, const char *neu)
{
    using Rename = int (*)(const char *, const char *);
    static Rename echt = Echt<Rename>("rename");
    return Umbenennen(neu, [&] { return echt(alt, neu); });
}

int renameat2(int altOrdner, const char *alt, int neuOrdner, const char *neu, unsigned int flags)
{
    using Renameat2 = int (*)(int, const char *, int, const char *, unsigned int);
    static Renameat2 echt = Echt<Renameat2>("renameat2");
    return Umbenennen(neu, [&] { return echt(altOrdner, alt, neuOrdner, neu, flags); });
}
}
