#include "system/dateien.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "system/systemfehler.h"

namespace rimbel {

Dateihandle &Dateihandle::operator=(Dateihandle &&ander) noexcept
{
    if (this != &ander) {
        schliessen();
        fd_ = std::exchange(ander.fd_, -1);
    }
    return *this;
}

Dateihandle::~Dateihandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int Dateihandle::schliessen()
{
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 ? ::close(fd) : 0;
}

int AllesSchreiben(int fd, std::string_view daten)
{
    while (!daten.empty()) {
        const ssize_t n = ::write(fd, daten.data(), daten.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        daten.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

bool BrauchtMaske(std::string_view text)
{
    // A table and no branch per character: a state file has tens of
    // thousands of fields, and almost none needs escaping.
    static constexpr auto Maske = [] {
        std::array<unsigned char, 256> t{};
        t[static_cast<unsigned char>('\\')] = t['\t'] = t['\n'] = t['\r'] = 1;
        return t;
    }();
    unsigned char gefunden = 0;
    for (const char c : text)
        gefunden |= Maske[static_cast<unsigned char>(c)];
    return gefunden != 0;
}

std::string Maskiert(std::string_view text)
{
    // Most texts hold nothing to escape: copied whole (a state file has
    // tens of thousands of them).
    if (!BrauchtMaske(text))
        return std::string(text);
    std::string aus;
    aus.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            aus += "\\\\";
            break;
        case '\t':
            aus += "\\t";
            break;
        case '\n':
            aus += "\\n";
            break;
        case '\r':
            aus += "\\r";
            break;
        default:
            aus += c;
        }
    }
    return aus;
}

std::string Demaskiert(std::string_view text)
{
    if (text.find('\\') == std::string_view::npos)
        return std::string(text);
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            aus += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't':
            aus += '\t';
            break;
        case 'n':
            aus += '\n';
            break;
        case 'r':
            aus += '\r';
            break;
        default:
            aus += text[i];
        }
    }
    return aus;
}

std::string Verzeichnis(const std::string &pfad)
{
    const size_t pos = pfad.rfind('/');
    if (pos == std::string::npos)
        return ".";
    if (pos == 0)
        return "/";
    return pfad.substr(0, pos);
}

std::string Basisname(const std::string &pfad)
{
    const size_t pos = pfad.rfind('/');
    return pos == std::string::npos ? pfad : pfad.substr(pos + 1);
}

std::string Dateiartname(mode_t modus)
{
    if (S_ISDIR(modus))
        return "ein Verzeichnis";
    if (S_ISFIFO(modus))
        return "eine benannte Pipe (FIFO)";
    if (S_ISCHR(modus) || S_ISBLK(modus))
        return "eine Gerätedatei";
    if (S_ISSOCK(modus))
        return "ein Socket";
    if (S_ISREG(modus))
        return "eine gewöhnliche Datei";
    if (S_ISLNK(modus))
        return "ein symbolischer Verweis";
    return "eine Datei unbekannter Art";
}

void KeineRegulaereDatei(const std::string &datei, mode_t modus)
{
    throw Dateifehler("'" + datei + "' ist keine reguläre Datei, sondern " + Dateiartname(modus) + ".");
}

std::uint64_t Pruefsumme(std::string_view daten, std::uint64_t wert)
{
    // Byte by byte is fast enough for the sizes the reader accepts.
    for (unsigned char c : daten) {
        wert ^= c;
        wert *= 1099511628211ull;
    }
    return wert;
}

Dateistempel StempelAus(const struct stat &st, std::uint64_t pruefsumme)
{
    Dateistempel s;
    s.vorhanden = true;
    s.geraet = st.st_dev;
    s.inode = st.st_ino;
    s.groesse = st.st_size;
    s.geaendertNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.pruefsumme = pruefsumme;
    return s;
}

Dateikennung KennungAus(const struct stat &st)
{
    Dateikennung k;
    k.geraet = st.st_dev;
    k.inode = st.st_ino;
    k.groesse = st.st_size;
    k.geaendertNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    k.statusNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return k;
}

namespace {

// Hands the rest of `fd` to `block` piece by piece; 0, or the errno of the
// failed read, or what `block` returned when it was not 0.
template <typename Block> int BloeckeLesen(int fd, Block &&block)
{
    std::vector<char> puffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, puffer.data(), puffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (const int fehler = block(std::string_view(puffer.data(), static_cast<size_t>(n))))
            return fehler;
    }
}

[[noreturn]] void Schreibfehler(const std::string &datei, int fehlernummer)
{
    // Only a file that was there can have stayed as it was; without one, a
    // missing folder is the likely cause and is named.
    struct stat st {};
    if (::stat(datei.c_str(), &st) == 0)
        throw Dateifehler("Die Datei '" + datei + "' konnte nicht gespeichert werden: " +
                          SystemfehlerText(fehlernummer) + ". Die bisherige Datei ist unverändert.");
    const std::string ordner = Verzeichnis(datei);
    if (fehlernummer == ENOENT && ::stat(ordner.c_str(), &st) != 0)
        throw Dateifehler("Die Datei '" + datei + "' konnte nicht gespeichert werden: Den Ordner '" + ordner +
                          "' gibt es nicht. Es wurde nichts angelegt.");
    throw Dateifehler("Die Datei '" + datei + "' konnte nicht gespeichert werden: " +
                      SystemfehlerText(fehlernummer) + ". Es wurde nichts angelegt.");
}

// In a folder that everyone may write to and only owners may delete from
// (like /tmp), a link planted by another user must not redirect a save onto a
// file of ours: it is followed only when it belongs to us or to the folder's
// owner, the rule the kernel applies to opening such links.
void LinkErlaubt(const std::string &datei, const std::string &link, const struct stat &linkInfo)
{
    const std::string ordner = Verzeichnis(link);
    struct stat st {};
    if (::stat(ordner.c_str(), &st) != 0)
        Schreibfehler(datei, errno);
    const bool geteilt = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    if (!geteilt || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == st.st_uid)
        return;
    throw Dateifehler(
        "'" + link +
        "' ist eine symbolische Verknüpfung eines anderen Benutzers in dem für alle beschreibbaren "
        "Ordner '" +
        ordner + "'. Ihr wird beim Speichern nicht gefolgt; es wurde nichts geschrieben.");
}

// Another user's link decides where the save lands: even where it may be
// followed, it must not make us create a file at a place of its owner's
// choosing, or put our data into a file its owner can read. So through such
// a link only an existing regular file of our own is written. `ziel` is
// where the chain ends, `zielInfo` its lstat (nullptr when it is missing).
void ZielEinesFremdenLinks(const std::string &link, uid_t linkBesitzer, const std::string &ziel,
                           const struct stat *zielInfo)
{
    std::string warum;
    if (zielInfo == nullptr)
        warum = "'" + ziel + "' gibt es nicht, und eine neue Datei wird dort nicht angelegt";
    else if (!S_ISREG(zielInfo->st_mode))
        warum = "'" + ziel + "' ist " + Dateiartname(zielInfo->st_mode);
    else if (zielInfo->st_uid != ::geteuid())
        warum = "'" + ziel + "' gehört nicht Ihnen";
    else
        return;
    throw Dateifehler("'" + link + "' ist eine symbolische Verknüpfung eines anderen Benutzers (UID " +
                      std::to_string(linkBesitzer) +
                      "). Durch sie wird nur in eine vorhandene reguläre Datei geschrieben, die Ihnen "
                      "gehört; " +
                      warum + ". Es wurde nichts geschrieben.");
}

// Follows a chain of symbolic links so that saving replaces the file the link
// points to and the link stays a link.
std::string ZielAufloesen(const std::string &datei)
{
    std::string pfad = datei;
    // The first link in the chain that is not ours.
    std::string fremderLink;
    uid_t fremderBesitzer = 0;
    for (int stufe = 0; stufe < 40; ++stufe) {
        struct stat st {};
        if (::lstat(pfad.c_str(), &st) != 0) {
            if (errno != ENOENT)
                Schreibfehler(datei, errno);
            if (!fremderLink.empty())
                ZielEinesFremdenLinks(fremderLink, fremderBesitzer, pfad, nullptr);
            return pfad;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (!fremderLink.empty())
                ZielEinesFremdenLinks(fremderLink, fremderBesitzer, pfad, &st);
            return pfad;
        }
        LinkErlaubt(datei, pfad, st);
        if (fremderLink.empty() && st.st_uid != ::geteuid()) {
            fremderLink = pfad;
            fremderBesitzer = st.st_uid;
        }
        std::string ziel(PATH_MAX, '\0');
        const ssize_t n = ::readlink(pfad.c_str(), ziel.data(), ziel.size());
        if (n < 0)
            Schreibfehler(datei, errno);
        ziel.resize(static_cast<size_t>(n));
        pfad = (!ziel.empty() && ziel.front() == '/') ? ziel : Verzeichnis(pfad) + "/" + ziel;
    }
    Schreibfehler(datei, ELOOP);
}

// 64 random bits in hex: nobody can plant the name in advance.
std::string Zufallsteil()
{
    unsigned long long zahl = 0;
    if (::getrandom(&zahl, sizeof zahl, 0) != static_cast<ssize_t>(sizeof zahl))
        throw Dateifehler("Für eine temporäre Datei fehlt eine Zufallszahl: " + SystemfehlerText(errno) +
                          ".");
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", zahl);
    return text;
}

} // namespace

Dateistempel StempelLesen(const std::string &datei)
{
    Dateihandle h(::open(datei.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (h.fd() < 0) {
        if (errno == ENOENT)
            return {};
        throw Dateifehler("Die Datei '" + datei +
                          "' konnte nicht gelesen werden: " + SystemfehlerText(errno) + ".");
    }
    struct stat st {};
    if (::fstat(h.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return StempelAus(st, 0);
    std::uint64_t summe = Pruefsumme({});
    const int fehler = BloeckeLesen(h.fd(), [&summe](std::string_view block) {
        summe = Pruefsumme(block, summe);
        return 0;
    });
    if (fehler != 0)
        throw Dateifehler("Die Datei '" + datei +
                          "' konnte nicht gelesen werden: " + SystemfehlerText(fehler) + ".");
    return StempelAus(st, summe);
}

void AlteTemporaereEntfernen(const std::string &datei)
{
    std::string ziel;
    try {
        ziel = ZielAufloesen(datei);
    } catch (const Dateifehler &) {
        return;
    }
    const std::string ordner = Verzeichnis(ziel);
    const std::string basis = Basisname(ziel);
    DIR *d = ::opendir(ordner.c_str());
    if (d == nullptr)
        return;
    while (const dirent *eintrag = ::readdir(d)) {
        long pid = 0;
        if (!IstTemporaererName(eintrag->d_name, basis, pid))
            continue;
        const std::string pfad = ordner + "/" + eintrag->d_name;
        struct stat st {};
        // Only our own files, and only those of processes that are gone.
        if (::lstat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink(pfad.c_str());
    }
    ::closedir(d);
}

bool IstTemporaererName(std::string_view name, std::string_view basisname, long &pid)
{
    if (name.size() < basisname.size() + 7 || name[0] != '.' || name.substr(1, basisname.size()) != basisname)
        return false;
    name.remove_prefix(1 + basisname.size());
    if (name.front() != '.' || !name.ends_with(".tmp"))
        return false;
    name = name.substr(1, name.size() - 5);
    const size_t strich = name.find('-');
    if (strich == 0 || strich == std::string_view::npos || name.size() - strich - 1 != 16)
        return false;
    long wert = 0;
    for (char c : name.substr(0, strich)) {
        if (c < '0' || c > '9' || wert > 100000000)
            return false;
        wert = wert * 10 + (c - '0');
    }
    for (char c : name.substr(strich + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    pid = wert;
    return true;
}

std::string Speicherziel(const std::string &datei)
{
    return ZielAufloesen(datei);
}

namespace {

// The group stays where the kernel lets us keep it: root keeps the owner
// too, a member of the file's group keeps the group. Anything else is left
// as the kernel made it.
void BesitzBehalten(int fd, const struct stat &alt)
{
    if (alt.st_uid == ::geteuid() && alt.st_gid == ::getegid())
        return;
    if (::fchown(fd, alt.st_uid, alt.st_gid) == 0)
        return;
    if (::fchown(fd, static_cast<uid_t>(-1), alt.st_gid) != 0) {
        // Not a member of the group: the file gets the user's group.
    }
}

// The access control list goes with the mode: without it a named user of
// the old file would lose access and the mask would widen to the group bits.
// 0, or the errno when the list could not be carried over.
int ZugriffslisteUebernehmen(const std::string &alt, int fd)
{
    acl_t liste = ::acl_get_file(alt.c_str(), ACL_TYPE_ACCESS);
    if (liste == nullptr)
        return (errno == ENOTSUP || errno == ENOSYS) ? 0 : errno;
    int fehler = 0;
    // A list of owner, group and other only is the mode, already set.
    if (::acl_equiv_mode(liste, nullptr) != 0 && ::acl_set_fd(fd, liste) != 0)
        fehler = errno;
    ::acl_free(liste);
    return fehler;
}

// The bits of one entry (ACL_READ | ACL_WRITE | ACL_EXECUTE).
unsigned Rechte(acl_entry_t eintrag)
{
    acl_permset_t satz = nullptr;
    if (::acl_get_permset(eintrag, &satz) != 0)
        return 0;
    unsigned bits = 0;
    for (const acl_perm_t recht : {ACL_READ, ACL_WRITE, ACL_EXECUTE})
        if (::acl_get_perm(satz, recht) == 1)
            bits |= recht;
    return bits;
}

int RechteSetzen(acl_entry_t eintrag, unsigned bits)
{
    acl_permset_t satz = nullptr;
    if (::acl_get_permset(eintrag, &satz) != 0 || ::acl_clear_perms(satz) != 0)
        return errno;
    for (const acl_perm_t recht : {ACL_READ, ACL_WRITE, ACL_EXECUTE})
        if ((bits & recht) != 0 && ::acl_add_perm(satz, recht) != 0)
            return errno;
    return ::acl_set_permset(eintrag, satz) != 0 ? errno : 0;
}

// Owns one access control list.
struct Zugriffsliste {
    explicit Zugriffsliste(acl_t a) : acl(a) {}
    Zugriffsliste(const Zugriffsliste &) = delete;
    Zugriffsliste &operator=(const Zugriffsliste &) = delete;
    ~Zugriffsliste()
    {
        if (acl != nullptr)
            ::acl_free(acl);
    }
    acl_t acl;
};

// Whether `eintrag` is of kind `art` and, for a named user, names `uid`.
bool IstEintrag(acl_entry_t eintrag, acl_tag_t art, const uid_t *uid)
{
    acl_tag_t seine{};
    if (::acl_get_tag_type(eintrag, &seine) != 0 || seine != art)
        return false;
    if (uid == nullptr)
        return true;
    auto *qualifier = static_cast<uid_t *>(::acl_get_qualifier(eintrag));
    const bool gleich = qualifier != nullptr && *qualifier == *uid;
    ::acl_free(qualifier);
    return gleich;
}

acl_entry_t Suchen(acl_t liste, acl_tag_t art, const uid_t *uid = nullptr)
{
    acl_entry_t eintrag = nullptr;
    for (int welcher = ACL_FIRST_ENTRY; ::acl_get_entry(liste, welcher, &eintrag) == 1;
         welcher = ACL_NEXT_ENTRY)
        if (IstEintrag(eintrag, art, uid))
            return eintrag;
    return nullptr;
}

// 0, or the errno.
int Anlegen(acl_t &liste, acl_tag_t art, const uid_t *uid = nullptr)
{
    acl_entry_t eintrag = nullptr;
    if (::acl_create_entry(&liste, &eintrag) != 0 || ::acl_set_tag_type(eintrag, art) != 0 ||
        (uid != nullptr && ::acl_set_qualifier(eintrag, uid) != 0))
        return errno;
    return 0;
}

// A save by another user makes them the owner (only root can give a file
// away), and the list's owner entry then speaks for them: the previous owner
// would be left with what group and others may, often nothing. They keep
// what they had as a named entry. The mask widens just enough for it, and
// every other entry it governs is cut to what the old mask let through, so
// nobody else gains a right. 0, or the errno when it could not be done on a
// file system that has such lists.
int VorigenEigentuemerBehalten(int fd, const struct stat &alt)
{
    struct stat neu {};
    if (::fstat(fd, &neu) != 0)
        return errno;
    if (neu.st_uid == alt.st_uid)
        return 0;
    Zugriffsliste liste{::acl_get_fd(fd)};
    if (liste.acl == nullptr)
        return (errno == ENOTSUP || errno == ENOSYS) ? 0 : errno;
    constexpr unsigned Alle = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    // Without a mask the group entry alone was in the class it governs.
    const bool mitMaske = Suchen(liste.acl, ACL_MASK) != nullptr;
    const unsigned grenze = mitMaske ? Rechte(Suchen(liste.acl, ACL_MASK)) : Alle;
    const unsigned basis = mitMaske ? grenze : Rechte(Suchen(liste.acl, ACL_GROUP_OBJ));
    const unsigned eigentuemer = Rechte(Suchen(liste.acl, ACL_USER_OBJ));
    // Entries are made before any is changed: making one may move the list.
    if (!mitMaske)
        if (const int fehler = Anlegen(liste.acl, ACL_MASK))
            return fehler;
    if (Suchen(liste.acl, ACL_USER, &alt.st_uid) == nullptr)
        if (const int fehler = Anlegen(liste.acl, ACL_USER, &alt.st_uid))
            return fehler;

    acl_entry_t eintrag = nullptr;
    for (int welcher = ACL_FIRST_ENTRY; ::acl_get_entry(liste.acl, welcher, &eintrag) == 1;
         welcher = ACL_NEXT_ENTRY) {
        int fehler = 0;
        if (IstEintrag(eintrag, ACL_USER, &alt.st_uid))
            fehler = RechteSetzen(eintrag, eigentuemer);
        else if (IstEintrag(eintrag, ACL_MASK, nullptr))
            fehler = RechteSetzen(eintrag, basis | eigentuemer);
        else if (IstEintrag(eintrag, ACL_USER, nullptr) || IstEintrag(eintrag, ACL_GROUP, nullptr) ||
                 IstEintrag(eintrag, ACL_GROUP_OBJ, nullptr))
            fehler = RechteSetzen(eintrag, Rechte(eintrag) & grenze);
        if (fehler != 0)
            return fehler;
    }
    if (::acl_valid(liste.acl) != 0)
        return EINVAL;
    if (::acl_set_fd(fd, liste.acl) != 0)
        return (errno == ENOTSUP || errno == ENOSYS) ? 0 : errno;
    return 0;
}

} // namespace

Ersetzung AtomarErsetzen(const std::string &datei, std::initializer_list<std::string_view> teile,
                         Stempelsumme stempelsumme)
{
    return *AtomarErsetzenFalls(datei, teile, {}, stempelsumme);
}

std::optional<Ersetzung> AtomarErsetzenFalls(const std::string &datei,
                                             std::initializer_list<std::string_view> teile,
                                             const std::function<bool()> &nochGueltig,
                                             Stempelsumme stempelsumme)
{
    const std::string ziel = ZielAufloesen(datei);
    const std::string verzeichnis = Verzeichnis(ziel);

    struct stat alt {};
    const bool vorhanden = ::stat(ziel.c_str(), &alt) == 0;
    if (!vorhanden && errno != ENOENT)
        Schreibfehler(datei, errno);
    if (vorhanden && !S_ISREG(alt.st_mode))
        KeineRegulaereDatei(datei, alt.st_mode);
    // Replacing by rename needs no right to write the file itself; a file the
    // user may not write must stay as it is all the same.
    if (vorhanden && ::faccessat(AT_FDCWD, ziel.c_str(), W_OK, AT_EACCESS) != 0)
        Schreibfehler(datei, errno);

    // The pid lets a later start remove what a killed save left behind; the
    // random part keeps others from planting the name.
    // A new file gets its mode from the kernel (umask, default ACLs); an
    // existing one keeps its own.
    std::string temp;
    Dateihandle h;
    for (int versuch = 0; h.fd() < 0; ++versuch) {
        temp = verzeichnis + "/." + Basisname(ziel) + "." + std::to_string(::getpid()) + "-" + Zufallsteil() +
               ".tmp";
        h = Dateihandle(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                               vorhanden ? 0600 : 0666));
        if (h.fd() < 0 && (errno != EEXIST || versuch >= 16))
            Schreibfehler(datei, errno);
    }
    std::uint64_t summe = stempelsumme == Stempelsumme::Mit ? Pruefsumme({}) : 0;
    struct stat neu {};
    bool getauscht = false;
    const auto aufgeben = [&] {
        h.schliessen();
        ::unlink(temp.c_str());
    };
    try {
        for (std::string_view teil : teile) {
            if (const int fehler = AllesSchreiben(h.fd(), teil))
                throw fehler;
            if (stempelsumme == Stempelsumme::Mit)
                summe = Pruefsumme(teil, summe);
        }
        if (vorhanden) {
            BesitzBehalten(h.fd(), alt);
            if (::fchmod(h.fd(), alt.st_mode & 07777) != 0)
                throw errno;
            if (const int fehler = ZugriffslisteUebernehmen(ziel, h.fd()))
                throw fehler;
            if (const int fehler = VorigenEigentuemerBehalten(h.fd(), alt))
                throw fehler;
        }
        if (::fsync(h.fd()) != 0)
            throw errno;
        if (::fstat(h.fd(), &neu) != 0)
            throw errno;
        if (h.schliessen() != 0)
            throw errno;
        if (nochGueltig && !nochGueltig()) {
            aufgeben();
            return std::nullopt;
        }
        // A failed exchange (a file system without it, no file any more)
        // leaves both in place; the rename then says what is wrong.
        getauscht =
            vorhanden && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, ziel.c_str(), RENAME_EXCHANGE) == 0;
        if (!getauscht && ::rename(temp.c_str(), ziel.c_str()) != 0)
            throw errno;
    } catch (int fehlernummer) {
        aufgeben();
        Schreibfehler(datei, fehlernummer);
    } catch (...) {
        aufgeben();
        throw;
    }

    // From here on the new file is in place: what fails now is a warning.
    Ersetzung ergebnis{StempelAus(neu, summe), {}, Dateihandle()};
    if (getauscht) {
        // The temporary name now holds the replaced file. Whoever could
        // replace it may remove it; only a regular file is handed on.
        Dateihandle ersetzt(::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        ::unlink(temp.c_str());
        struct stat st {};
        if (ersetzt.fd() >= 0 && ::fstat(ersetzt.fd(), &st) == 0 && S_ISREG(st.st_mode))
            ergebnis.ersetzt = std::move(ersetzt);
    }
    // Without this the rename itself may not survive a power failure.
    Dateihandle dir(::open(verzeichnis.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int syncfehler =
        dir.fd() < 0 ? 0 : (::fsync(dir.fd()) != 0 && errno != EINVAL && errno != EROFS ? errno : 0);
    if (syncfehler != 0)
        ergebnis.warnung = "Die Datei '" + datei + "' wurde gespeichert, aber das Verzeichnis '" +
                           verzeichnis + "' ließ sich nicht auf den Datenträger sichern (" +
                           SystemfehlerText(syncfehler) +
                           "). Bei einem Stromausfall könnte die Änderung verloren gehen.";
    return ergebnis;
}

std::string SicherungAnlegen(const std::string &datei)
{
    const auto fehler = [&](int fehlernummer) -> Dateifehler {
        return Dateifehler("Von der Datei '" + datei + "' konnte keine Sicherungskopie angelegt werden: " +
                           SystemfehlerText(fehlernummer) + ".");
    };
    Dateihandle quelle(::open(datei.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (quelle.fd() < 0)
        throw fehler(errno);
    struct stat st {};
    if (::fstat(quelle.fd(), &st) != 0)
        throw fehler(errno);
    if (!S_ISREG(st.st_mode))
        KeineRegulaereDatei(datei, st.st_mode);

    for (int nummer = 1; nummer <= 9999; ++nummer) {
        const std::string name = datei + ".bak" + (nummer > 1 ? std::to_string(nummer) : "");
        // O_EXCL: an existing backup, or a link planted under its name, is never written through.
        Dateihandle ziel(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (ziel.fd() < 0) {
            if (errno == EEXIST)
                continue;
            throw fehler(errno);
        }
        try {
            if (const int f = BloeckeLesen(quelle.fd(), [&ziel](std::string_view block) {
                    return AllesSchreiben(ziel.fd(), block);
                }))
                throw f;
            if (::fchmod(ziel.fd(), st.st_mode & 0777) != 0)
                throw errno;
            if (::fsync(ziel.fd()) != 0)
                throw errno;
            if (ziel.schliessen() != 0)
                throw errno;
        } catch (int fehlernummer) {
            ziel.schliessen();
            ::unlink(name.c_str());
            throw fehler(fehlernummer);
        }
        return name;
    }
    throw fehler(EEXIST);
}

void VerzeichnisseAnlegen(const std::string &pfad)
{
    for (std::size_t pos = 1; pos <= pfad.size(); ++pos) {
        if (pos != pfad.size() && pfad[pos] != '/')
            continue;
        const std::string teil = pfad.substr(0, pos);
        if (::mkdir(teil.c_str(), 0700) != 0 && errno != EEXIST)
            throw Dateifehler("Das Verzeichnis konnte nicht angelegt werden: '" + teil +
                              "': " + SystemfehlerText(errno));
    }
}

std::string XdgVerzeichnis(const char *variable, const char *unterHeim, const std::string &wofuer)
{
    const char *wert = std::getenv(variable);
    if (wert != nullptr && wert[0] == '/')
        return wert;
    const char *heim = std::getenv("HOME");
    if (heim == nullptr || heim[0] != '/')
        throw std::runtime_error(std::string("Weder ") + variable + " noch HOME nennen ein Verzeichnis; " +
                                 wofuer + " hat keinen Ort.");
    return std::string(heim) + "/" + unterHeim;
}

std::string PruefsummeHex(std::string_view daten)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(Pruefsumme(daten)));
    return text;
}

Lesepuffer::~Lesepuffer()
{
    if (daten_ != nullptr)
        ::munmap(daten_, kapazitaet_);
}

void Lesepuffer::reservieren(std::size_t kapazitaet)
{
    void *neu = daten_ == nullptr ? ::mmap(nullptr, kapazitaet, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                                  : ::mremap(daten_, kapazitaet_, kapazitaet, MREMAP_MAYMOVE);
    if (neu == MAP_FAILED)
        throw std::bad_alloc();
    daten_ = static_cast<char *>(neu);
    kapazitaet_ = kapazitaet;
}

int GanzLesen(int fd, Lesepuffer &puffer, long long grenze)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (st.st_size > grenze)
        return EFBIG;
    // One byte more than the size, so that the end is seen in one read.
    const auto bis = static_cast<std::size_t>(grenze) + 1;
    if (puffer.kapazitaet_ < static_cast<std::size_t>(st.st_size) + 1)
        puffer.reservieren(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t gelesen = 0;
    for (;;) {
        if (gelesen == puffer.kapazitaet_) {
            // The file grew while being read.
            if (gelesen >= bis)
                return EFBIG;
            puffer.reservieren(std::min(puffer.kapazitaet_ * 2, bis));
        }
        const ssize_t n =
            ::pread(fd, puffer.daten_ + gelesen, puffer.kapazitaet_ - gelesen, static_cast<off_t>(gelesen));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        gelesen += static_cast<std::size_t>(n);
    }
    if (gelesen > static_cast<std::size_t>(grenze))
        return EFBIG;
    puffer.laenge_ = gelesen;
    return 0;
}

int GanzLesen(const std::string &pfad, Lesepuffer &puffer, long long grenze, bool ohneLink)
{
    Dateihandle h(::open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (ohneLink ? O_NOFOLLOW : 0)));
    struct stat st {};
    if (h.fd() < 0 || ::fstat(h.fd(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    return GanzLesen(h.fd(), puffer, grenze);
}

} // namespace rimbel
