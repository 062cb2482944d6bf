#include "abgleich/vdirablage.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "system/systemfehler.h"

namespace rimbel {

namespace {

std::string EtagVon(const struct stat &st)
{
    return EtagAus(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino);
}

// The PID in our own temporary names: ".<name>.<pid>.tmp" of a new item,
// ".<name>.<pid>-<random>.tmp" of a replace (AtomarErsetzen).
bool EigeneTemporaere(std::string_view name, long &pid)
{
    if (name.size() < 10 || name[0] != '.' || !name.ends_with(".tmp"))
        return false;
    const std::size_t ics = name.rfind(".ics.");
    if (ics == std::string_view::npos || ics < 2)
        return false;
    const std::string_view basis = name.substr(1, ics + 3);
    if (IstTemporaererName(name, basis, pid))
        return true;
    const std::string_view zahl = name.substr(ics + 5, name.size() - ics - 9);
    if (zahl.empty() || zahl.size() > 9)
        return false;
    long wert = 0;
    for (const char c : zahl) {
        if (c < '0' || c > '9')
            return false;
        wert = wert * 10 + (c - '0');
    }
    pid = wert;
    return true;
}

} // namespace

std::vector<Vdirdatei> Vdirablage::auflisten(std::vector<std::pair<std::string, std::string>> *sonder,
                                             bool aufraeumen) const
{
    if (!aufraeumen)
        return VdirAuflisten(ordner_, sonder, endung_);
    return VdirAuflisten(ordner_, sonder, endung_, [this](int ordnerfd, const char *name) {
        long pid = 0;
        if (!EigeneTemporaere(name, pid) || pid <= 0)
            return;
        struct stat st {};
        // Only our own files, and only those of processes that are gone.
        if (::fstatat(ordnerfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            return;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            beruehrt_ = ::unlinkat(ordnerfd, name, 0) == 0 || beruehrt_;
    });
}

int Vdirablage::holen(const std::string &name, Lesepuffer &puffer) const
{
    return GanzLesen(pfad(name), puffer, grenze_, true);
}

std::optional<std::string> Vdirablage::aktuellerEtag(const std::string &name) const
{
    struct stat st {};
    if (::lstat(pfad(name).c_str(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw Dateifehler("Die Datei '" + pfad(name) + "' ist nicht erreichbar: " + SystemfehlerText(errno) +
                          ".");
    }
    return EtagVon(st);
}

std::optional<std::string> Vdirablage::neuAblegen(const std::string &name, const std::string &inhalt)
{
    beruehrt_ = true;
    // Written as "*.tmp" and renamed when complete, so that vdirsyncer and
    // khal never read half a file.
    const std::string ziel = pfad(name);
    const std::string tmp = pfad("." + name + "." + std::to_string(::getpid()) + ".tmp");
    const auto fehler = [&](int nummer) {
        ::unlink(tmp.c_str());
        return Dateifehler("Die Datei '" + ziel +
                           "' konnte nicht geschrieben werden: " + SystemfehlerText(nummer) + ".");
    };
    Dateihandle h(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (h.fd() < 0)
        throw fehler(errno);
    struct stat st {};
    if (const int nummer = AllesSchreiben(h.fd(), inhalt); nummer != 0)
        throw fehler(nummer);
    if (::fstat(h.fd(), &st) != 0)
        throw fehler(errno);
    if (h.schliessen() != 0)
        throw fehler(errno);
    // Never over another file: the name may be taken by an item another
    // program put there meanwhile.
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, ziel.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            ::unlink(tmp.c_str());
            return std::nullopt;
        }
        if (errno != EINVAL && errno != ENOSYS)
            throw fehler(errno);
        // A file system without renameat2: a hard link fails on a taken name too.
        if (::link(tmp.c_str(), ziel.c_str()) != 0) {
            const int nummer = errno;
            ::unlink(tmp.c_str());
            if (nummer == EEXIST)
                return std::nullopt;
            throw fehler(nummer);
        }
        ::unlink(tmp.c_str());
        if (::lstat(ziel.c_str(), &st) != 0)
            throw fehler(errno);
    }
    // Past 16 the whole file system is synced: the names are not needed.
    if (ungesichert_.size() <= 16)
        ungesichert_.push_back(name);
    return EtagVon(st);
}

std::optional<std::string> Vdirablage::ersetzen(const std::string &name, const std::string &etag,
                                                const std::string &inhalt)
{
    beruehrt_ = true;
    if (!AtomarErsetzenFalls(pfad(name), {inhalt}, [&] { return aktuellerEtag(name) == etag; },
                             Stempelsumme::Ohne))
        return std::nullopt;
    return aktuellerEtag(name);
}

bool Vdirablage::loeschen(const std::string &name, const std::string &etag)
{
    beruehrt_ = true;
    const std::optional<std::string> jetzt = aktuellerEtag(name);
    if (!jetzt)
        return true;
    if (*jetzt != etag)
        return false;
    if (::unlink(pfad(name).c_str()) != 0 && errno != ENOENT)
        throw Dateifehler("Die Datei '" + name +
                          "' konnte nicht gelöscht werden: " + SystemfehlerText(errno) + ".");
    return true;
}

void Vdirablage::synchronisieren()
{
    const auto fehler = [&](int nummer) {
        return Dateifehler("Der Ordner '" + ordner_ + "' konnte nicht auf die Platte gebracht werden: " +
                           SystemfehlerText(nummer) + ".");
    };
    std::vector<std::string> neu = std::exchange(ungesichert_, {});
    Dateihandle h(::open(ordner_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (h.fd() < 0)
        throw fehler(errno);
    // A few items one by one, and the folder for their names; many at once
    // through the whole file system (one sync each makes a first mirror of
    // thousands take minutes). A single change never waits for what other
    // programs have written meanwhile.
    if (neu.size() > 16) {
        if (::syncfs(h.fd()) != 0)
            throw fehler(errno);
        return;
    }
    for (const std::string &name : neu) {
        Dateihandle datei(::openat(h.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        // Gone or replaced meanwhile: another program's item, its own to sync.
        if (datei.fd() < 0)
            continue;
        if (::fsync(datei.fd()) != 0)
            throw fehler(errno);
    }
    if (::fsync(h.fd()) != 0)
        throw fehler(errno);
}

} // namespace rimbel
