#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "dateien.h"

namespace rimbel {

// One window per data directory and user. The window that owns a directory
// holds a lock file and listens on a local socket beside it; a later start
// for the same directory finds both by a name made from the directory's
// identity (OrdnerSchluessel).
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

// Locks the directory itself (flock) for as long as the handle lives. The lock
// file and socket live in the runtime directory, which two starts may see
// differently (another XDG_RUNTIME_DIR, or one not usable and the fallback);
// the directory is the same for both, through any path or bind mount. The
// lock needs no right to write there, leaves no file behind and ends with
// the process however it ends. Waits two seconds for an owner that is
// ending; nothing when another process holds it still. A file system
// without such locks, or a directory that cannot be opened, gives an empty
// handle: the lock file alone guards then.
std::optional<Dateihandle> OrdnerSperren(const std::string &ordner);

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
