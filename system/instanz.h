#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "system/dateien.h"

namespace rimbel {

// One window per data directory and user. The window that owns a directory
// holds a lock file and listens on a local socket beside it; a later start
// for the same directory finds both by a name made from the directory's
// identity (OrdnerSchluessel). It also holds the directory's Ordnersperre.
struct Instanzort {
    std::string socket;
    std::string sperre;
};

// The real path: a path through a symlink and the path it points to give the
// same. Throws Dateifehler.
std::string KanonischerPfad(const std::string &pfad);

// What identifies a directory whatever the path to it (a link, a bind
// mount): its device and inode, as text. Throws Dateifehler.
std::string OrdnerSchluessel(const std::string &ordner);

// The lock that keeps a directory to one window of its user, held for as
// long as the object lives; it removes its file when it ends. An empty one
// holds nothing.
class Ordnersperre {
  public:
    Ordnersperre() = default;
    Ordnersperre(Dateihandle handle, std::string pfad) : handle_(std::move(handle)), pfad_(std::move(pfad)) {}
    Ordnersperre(Ordnersperre &&ander) noexcept
        : handle_(std::move(ander.handle_)), pfad_(std::exchange(ander.pfad_, {}))
    {
    }
    Ordnersperre &operator=(Ordnersperre &&ander) noexcept;
    ~Ordnersperre();
    bool haelt() const { return handle_.fd() >= 0; }

  private:
    void freigeben();

    Dateihandle handle_;
    std::string pfad_;
};

// Locks the directory whose OrdnerSchluessel is `schluessel` for this user:
// a lock file named by it in `sperrverzeichnis` (see Sperrverzeichnis),
// where nobody else can reach it. The socket and its lock file live in the
// runtime directory, which two starts may see differently (another
// XDG_RUNTIME_DIR, or one not usable and the fallback); this lock is the same
// for both, through any path, link or bind mount. It ends with the process
// however it ends. Waits two seconds for an owner that is ending; nothing
// when another process holds it still. A lock file that cannot be made gives
// an empty lock: the runtime directory's lock file alone guards then.
std::optional<Ordnersperre> OrdnerSperren(const std::string &schluessel, const std::string &sperrverzeichnis);

// Where the directory locks of `uid` go, whatever the environment says: the
// runtime directory the system makes for the user at log-in, `<run>/<uid>`,
// when it is the user's alone, else the private directory in `tmp` (both
// checked as Laufzeitverzeichnis checks them). Throws Dateifehler.
std::string Sperrverzeichnis(uid_t uid, const std::string &run = "/run/user",
                             const std::string &tmp = "/tmp");

// The socket and lock file for one directory (its OrdnerSchluessel, or any
// text that names it) in the runtime directory. It enters only through a hash, so any directory
// gives a short name that fits a socket address.
Instanzort InstanzortFuer(const std::string &kanonischerOrdner, const std::string &laufzeitverzeichnis);

// "<tmp>/rimbel-<uid>": the private directory used when the session has no
// usable runtime directory.
std::string ErsatzLaufzeitverzeichnis(uid_t uid, const std::string &tmp = "/tmp");

// Longest runtime directory whose socket paths still fit a socket address,
// with room for the temporary name the socket gets while it is set up.
constexpr std::size_t LaengsteLaufzeitverzeichnisse = 64;

// Where the sockets and locks of `uid` go: $XDG_RUNTIME_DIR (passed in) when
// it is an absolute path to a directory of the user's that nobody else may
// enter and the user may write to; otherwise the private directory in `tmp`, created with mode 0700
// when missing. Never follows a symlink to either. Throws Dateifehler (German
// message) when the private directory exists but is not safe: another
// owner, a link, or open to others.
std::string Laufzeitverzeichnis(const char *xdgRuntimeDir, uid_t uid, const std::string &tmp = "/tmp");

} // namespace rimbel
