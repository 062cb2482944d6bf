/*
 * Chooses a private directory for a user's sockets and locks, derives file names in it, and takes
 * a lock per data directory. Laufzeitverzeichnis makes the choice for Sperrverzeichnis too, and
 * accepts only what Unsicher finds nothing against. OrdnerSperren then locks a file named by the
 * key from OrdnerSchluessel and hands descriptor and path to an Ordnersperre, which removes the
 * file when it ends.
 */
#include "system/instanz.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

// Empty when `pfad` is a directory that only `uid` may enter (and not a
// link to one); otherwise why not.
std::string Unsicher(const std::string &pfad, uid_t uid)
{
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link and the next test could never be
    // true.
    if (::lstat(pfad.c_str(), &st) != 0)
        return SystemfehlerText(errno);
    if (S_ISLNK(st.st_mode))
        return "es ist eine symbolische Verknüpfung";
    if (!S_ISDIR(st.st_mode))
        return "es ist kein Verzeichnis";
    if (st.st_uid != uid)
        return "es gehört einem anderen Benutzer";
    // Any group or other bit refuses the directory: 0700 passes, 0750 leaves 050 and fails.
    if ((st.st_mode & 077) != 0)
        return "es ist auch anderen Benutzern zugänglich";
    return {};
}

} // namespace

std::string KanonischerPfad(const std::string &pfad)
{
    std::unique_ptr<char, decltype(&std::free)> echt(::realpath(pfad.c_str(), nullptr), &std::free);
    if (!echt)
        throw Dateifehler("Der Pfad '" + pfad + "' lässt sich nicht auflösen: " + SystemfehlerText(errno));
    return echt.get();
}

std::string OrdnerSchluessel(const std::string &ordner)
{
    struct stat st {};
    if (::stat(ordner.c_str(), &st) != 0)
        throw Dateifehler("Das Verzeichnis '" + ordner +
                          "' lässt sich nicht prüfen: " + SystemfehlerText(errno));
    // The colon keeps device 1 with inode 23 ("1:23") apart from device 12 with inode 3 ("12:3").
    // The text holds no slash, so it can be part of a file name.
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

Ordnersperre &Ordnersperre::operator=(Ordnersperre &&ander) noexcept
{
    // Assigning to itself must not release the lock. Otherwise the old lock goes first, while
    // pfad_ still names its file.
    if (this != &ander) {
        freigeben();
        handle_ = std::move(ander.handle_);
        pfad_ = std::exchange(ander.pfad_, {});
    }
    return *this;
}

Ordnersperre::~Ordnersperre()
{
    freigeben();
}

void Ordnersperre::freigeben()
{
    // Removed while still locked: whoever opened the name meanwhile finds
    // it gone once the lock is theirs, and opens it anew.
    if (handle_.fd() >= 0)
        ::unlink(pfad_.c_str());
    handle_.schliessen();
}

std::optional<Ordnersperre> OrdnerSperren(const std::string &schluessel, const std::string &sperrverzeichnis)
{
    const std::string pfad = sperrverzeichnis + "/rimbel-ordner-" + schluessel;
    // An owner that is ending may still hold it for a moment.
    for (int versuch = 0; versuch < 40; ++versuch) {
        // Without O_EXCL a file left by a killed process is simply used again, as its lock ended
        // with that process. O_CLOEXEC keeps a program started later from inheriting the
        // descriptor and with it the lock.
        Dateihandle h(::open(pfad.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (h.fd() < 0)
            return Ordnersperre();
        if (::flock(h.fd(), LOCK_EX | LOCK_NB) == 0) {
            struct stat offen {};
            struct stat jetzt {};
            // The lock counts only if the name still leads to the locked file. If inode 10 was
            // opened, then removed, and another start made inode 11 under the name, both could
            // hold a lock at once; so this one is dropped and the name opened again.
            if (::fstat(h.fd(), &offen) == 0 && ::lstat(pfad.c_str(), &jetzt) == 0 &&
                offen.st_dev == jetzt.st_dev && offen.st_ino == jetzt.st_ino)
                return Ordnersperre(std::move(h), pfad);
            // The owner before removed it as it ended.
            continue;
        }
        // Only a lock held elsewhere is worth waiting for; other failures give an empty lock at
        // once.
        if (errno != EWOULDBLOCK)
            return Ordnersperre();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

std::string Sperrverzeichnis(uid_t uid, const std::string &run, const std::string &tmp)
{
    return Laufzeitverzeichnis((run + "/" + std::to_string(uid)).c_str(), uid, tmp);
}

Instanzort InstanzortFuer(const std::string &kanonischerOrdner, const std::string &laufzeitverzeichnis)
{
    char name[32];
    // Always 7 + 16 characters, as the hash is padded with zeros. With a directory of 64
    // characters the socket path has 64 + 1 + 23 + 5 = 93.
    std::snprintf(name, sizeof name, "rimbel-%016llx",
                  static_cast<unsigned long long>(Pruefsumme(kanonischerOrdner)));
    const std::string basis = laufzeitverzeichnis + "/" + name;
    return {basis + ".sock", basis + ".lock"};
}

std::string ErsatzLaufzeitverzeichnis(uid_t uid, const std::string &tmp)
{
    return tmp + "/rimbel-" + std::to_string(uid);
}

std::string Laufzeitverzeichnis(const char *xdgRuntimeDir, uid_t uid, const std::string &tmp)
{
    if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') {
        const std::string xdg = xdgRuntimeDir;
        // A directory that fails here is no error; the fallback below is used instead.
        if (xdg.size() <= LaengsteLaufzeitverzeichnisse && Unsicher(xdg, uid).empty() &&
            ::access(xdg.c_str(), W_OK | X_OK) == 0)
            return xdg;
    }
    const std::string ersatz = ErsatzLaufzeitverzeichnis(uid, tmp);
    // An existing name is accepted for now, since in a shared folder anyone may have made it
    // first. The check must therefore come after mkdir, and here a failure throws because no
    // further fallback remains.
    if (::mkdir(ersatz.c_str(), 0700) != 0 && errno != EEXIST)
        throw Dateifehler("Das Verzeichnis '" + ersatz +
                          "' lässt sich nicht anlegen: " + SystemfehlerText(errno));
    if (const std::string warum = Unsicher(ersatz, uid); !warum.empty())
        throw Dateifehler("Das Verzeichnis '" + ersatz + "' kann nicht verwendet werden: " + warum + ".");
    return ersatz;
}

} // namespace rimbel
