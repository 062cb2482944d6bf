#include "abgleich/vdirstand.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "data/umordnen.h"
#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

constexpr std::string_view Kennzeile = "rimbel-abgleich 1";

[[noreturn]] void Unlesbar(const std::string &pfad, int zeile)
{
    throw Dateifehler("Die Abgleichdatei '" + pfad + "' ist in Zeile " + std::to_string(zeile) +
                      " beschädigt. Nach dem Löschen dieser Datei gleicht rimbel --abgleich ORDNER neu ab.");
}

// An item's name in a vdir: hidden files and writers' temporaries start
// with a dot.
bool IstEintrag(std::string_view name, std::string_view endung)
{
    return !name.empty() && name[0] != '.' && name.ends_with(endung);
}

// Hands each regular "*.ics" file of the open folder to `datei` (hidden
// ones and temporaries left out, links not followed: another program's
// folder stays its own) until it returns false; every other name goes to
// `andere`, unlooked at.
template <typename Aufruf, typename Sonder, typename Andere>
void IcsDateienDurchlaufen(DIR *d, Aufruf &&datei, Sonder &&sonder, std::string_view endung, Andere &&andere)
{
    while (const dirent *e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!IstEintrag(name, endung)) {
            andere(e->d_name);
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode)) {
            sonder(name, st);
            continue;
        }
        if (!datei(name, st))
            return;
    }
}

std::string Etag(const struct stat &st)
{
    return EtagAus(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ino);
}

// Whether an item of the listing is new, gone or on another inode than its
// etag names, from the directory entries alone (no stat); nothing when the
// file system does not tell an entry's type there.
std::optional<bool> NamenOderInodeGeaendert(DIR *d,
                                            const std::unordered_map<std::string_view, std::string_view> &bekannt)
{
    std::size_t gefunden = 0;
    while (const dirent *e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!IstEintrag(name, ".ics"))
            continue;
        if (e->d_type == DT_UNKNOWN)
            return std::nullopt;
        if (e->d_type != DT_REG)
            continue;
        const auto it = bekannt.find(name);
        if (it == bekannt.end())
            return true;
        const std::string_view etag = it->second;
        const std::size_t trenner = etag.rfind(';');
        unsigned long long inode = 0;
        if (trenner == std::string_view::npos ||
            std::from_chars(etag.data() + trenner + 1, etag.data() + etag.size(), inode).ec != std::errc() ||
            inode != e->d_ino)
            return true;
        ++gefunden;
    }
    return gefunden != bekannt.size();
}

} // namespace

namespace {

// Splits in place: a reader of tens of thousands of lines keeps one set of
// fields.
void Zerlegen(std::string_view zeile, Satzfelder &felder, std::size_t hoechstens)
{
    felder.n = 0;
    hoechstens = std::min(hoechstens, std::size(felder.f));
    while (felder.n < hoechstens) {
        const std::size_t tab = zeile.find('\t');
        felder.f[felder.n++] = zeile.substr(0, tab);
        if (tab == std::string_view::npos)
            break;
        zeile.remove_prefix(tab + 1);
    }
}

} // namespace

Satzfelder Zerlegt(std::string_view zeile, std::size_t hoechstens)
{
    Satzfelder felder;
    Zerlegen(zeile, felder, hoechstens);
    return felder;
}

bool Satzleser::naechsteZeile()
{
    if (rest_.empty())
        return false;
    const std::size_t ende = rest_.find('\n');
    ++nummer_;
    if (ende == std::string_view::npos) {
        abgeschnitten_ = true;
        return false;
    }
    zeile_ = rest_.substr(0, ende);
    rest_.remove_prefix(ende + 1);
    return true;
}

bool Satzleser::naechster(Satzfelder &felder, std::size_t hoechstens)
{
    if (!naechsteZeile())
        return false;
    Zerlegen(zeile_, felder, hoechstens);
    return true;
}

std::optional<Zustandskopf> KopfLesen(const std::string &pfad, std::string_view kennzeile)
{
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT)
            return std::nullopt;
        Zustandskopf keiner;
        keiner.vorhanden = false;
        return keiner;
    }
    // The head is a few short lines.
    char kopf[16384];
    std::size_t gelesen = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        for (;;) {
            const ssize_t n = ::read(fd, kopf + gelesen, sizeof kopf - gelesen);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            gelesen += static_cast<std::size_t>(n);
            if (gelesen == sizeof kopf)
                break;
        }
    }
    ::close(fd);
    Zustandskopf k;
    Satzleser leser(std::string_view(kopf, gelesen));
    Satzfelder f;
    while (leser.naechster(f)) {
        if (leser.nummer() == 1) {
            if (leser.zeile() != kennzeile)
                return std::nullopt;
            continue;
        }
        if (f[0] == "ordner" && f.size() == 2)
            k.ordner = Demaskiert(f[1]);
        else if (f[0] == "daten" && f.size() == 2)
            k.daten = f[1];
        else if (f[0] == "ordnerstempel" && f.size() == 2)
            k.ordnerstempel = f[1];
        else
            break;
    }
    return leser.nummer() > 1 ? std::optional<Zustandskopf>(std::move(k)) : std::nullopt;
}

std::optional<std::string> OrdnerImKopf(const std::string &pfad, std::string_view kennzeile)
{
    const std::optional<Zustandskopf> kopf = KopfLesen(pfad, kennzeile);
    if (kopf && !kopf->vorhanden)
        return std::string();
    if (!kopf || kopf->ordner.empty())
        return std::nullopt;
    return kopf->ordner;
}

bool ZustandsdateiLesen(const std::string &pfad, std::string_view art, Lesepuffer &inhalt)
{
    const int fehler = GanzLesen(pfad, inhalt, 1LL << 30);
    if (fehler == ENOENT)
        return false;
    const std::string name = "Die " + std::string(art) + " '" + pfad + "'";
    if (fehler == EISDIR || fehler == EINVAL)
        throw Dateifehler(name + " ist keine reguläre Datei.");
    if (fehler != 0)
        throw Dateifehler(name + " konnte nicht gelesen werden: " + SystemfehlerText(fehler) + ".");
    return true;
}

std::string ZeilenSchluessel(const Zeile &z)
{
    std::string s;
    for (const std::string &zelle : z) {
        s += zelle;
        s += '\x1f';
    }
    return s;
}

std::uint64_t ZeilenHash(const Zeile &z, std::uint64_t start)
{
    for (const std::string &zelle : z)
        start = (start ^ std::hash<std::string_view>{}(zelle)) * 1099511628211ull;
    return start;
}

std::string Zustandspfad(const std::string &datendatei)
{
    return datendatei + ".abgleich";
}

std::string EtagAus(long long sekunden, long nanosekunden, unsigned long long inode)
{
    // "%lld.%09ld;%llu", without printf: every file of the folder gets one
    // at every mirror.
    char puffer[64];
    char *p = std::to_chars(puffer, puffer + 24, sekunden).ptr;
    *p++ = '.';
    char nano[16];
    const char *nanoEnde = std::to_chars(nano, nano + sizeof nano, nanosekunden).ptr;
    const std::ptrdiff_t ziffern = nanoEnde - nano;
    if (nanosekunden >= 0)
        for (std::ptrdiff_t i = ziffern; i < 9; ++i)
            *p++ = '0';
    for (const char *q = nano; q != nanoEnde; ++q)
        *p++ = *q;
    *p++ = ';';
    p = std::to_chars(p, puffer + sizeof puffer, inode).ptr;
    return std::string(puffer, p);
}

std::string Datenstempel(const std::string &datendatei)
{
    struct stat st {};
    if (::stat(datendatei.c_str(), &st) != 0)
        return {};
    return Etag(st) + ";" + std::to_string(st.st_size);
}

std::string Ordnerstempel(const std::string &ordner)
{
    // The kernel stamps a change with its coarse clock, which moves once a
    // tick (a few ms): a change in the tick of the folder's mtime could leave
    // it as it is. Once that clock has moved past the mtime, every later change
    // stamps a later one, so the etag counts; a mirror that just wrote waits
    // for it, at most a tick. An mtime further ahead comes from another clock
    // (a network share) and never counts.
    timespec tick{0, 4'000'000};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0 || tick.tv_sec != 0 || tick.tv_nsec > 20'000'000)
        tick = {0, 20'000'000};
    const long long tickNs = std::max<long long>(tick.tv_nsec, 1);
    // The next tick may come at any moment: looked again a few times a tick,
    // for up to three ticks.
    const timespec pause{0, static_cast<long>(std::max<long long>(tickNs / 4, 100'000))};
    for (int versuch = 0; versuch < 13; ++versuch) {
        struct stat st {};
        timespec jetzt{};
        if (::stat(ordner.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME_COARSE, &jetzt) != 0)
            return {};
        const long long alter = (static_cast<long long>(jetzt.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000LL +
                                (jetzt.tv_nsec - st.st_mtim.tv_nsec);
        if (alter > 0)
            return Etag(st);
        if (alter < -2 * tickNs)
            return {};
        ::nanosleep(&pause, nullptr);
    }
    return {};
}

std::optional<Spiegelzustand> ZustandLesen(const std::string &pfad)
{
    Lesepuffer inhalt;
    if (!ZustandsdateiLesen(pfad, "Abgleichdatei", inhalt))
        return std::nullopt;
    Spiegelzustand z;
    const std::string_view text = inhalt.text();
    z.eintraege.reserve(text.size() / 128);
    Satzleser leser(text);
    Satzfelder f;
    while (leser.naechster(f)) {
        const int nummer = leser.nummer();
        if (nummer == 1) {
            if (leser.zeile() != Kennzeile)
                throw Dateifehler("Die Datei '" + pfad + "' ist keine Abgleichdatei von rimbel.");
            continue;
        }
        if (f[0] == "ordner" && f.size() == 2) {
            z.ordner = Demaskiert(f[1]);
        } else if (f[0] == "daten" && f.size() == 2) {
            z.datenstempel = f[1];
        } else if (f[0] == "ordnerstempel" && f.size() == 2) {
            z.ordnerstempel = f[1];
        } else if (f[0] == "e" && f.size() == 10) {
            // Filled in place: ten thousand records are not moved once more.
            Spiegeleintrag &e = z.eintraege.emplace_back();
            e.uid = Demaskiert(f[1]);
            e.datei = Demaskiert(f[2]);
            e.etag = f[3];
            const auto [ende, fehler] =
                std::from_chars(f[4].data(), f[4].data() + f[4].size(), e.pruefsumme, 16);
            if (fehler != std::errc() || ende != f[4].data() + f[4].size())
                Unlesbar(pfad, nummer);
            if (f[5] == "0")
                e.form = Spiegelform::Gleich;
            else if (f[5] == "1")
                e.form = Spiegelform::Fest;
            else if (f[5] == "2")
                e.form = Spiegelform::Wiederkehrend;
            else
                Unlesbar(pfad, nummer);
            for (int s = 0; s < 4; ++s)
                e.zeile[s] = Demaskiert(f[6 + s]);
            // A name with a path in it would reach outside the vdir.
            if (e.datei.empty() || e.datei.find('/') != std::string::npos || e.datei[0] == '.')
                Unlesbar(pfad, nummer);
        } else if (f[0] == "u" && f.size() == 3) {
            z.uebersprungen.emplace_back(Demaskiert(f[1]), std::string(f[2]));
        } else {
            Unlesbar(pfad, nummer);
        }
    }
    // A last line without its line end was cut off while being written.
    if (leser.abgeschnitten())
        Unlesbar(pfad, leser.nummer());
    if (leser.nummer() == 0 || z.ordner.empty())
        Unlesbar(pfad, leser.nummer() + 1);
    return z;
}

std::string GemerkterOrdnerIn(const std::string &pfad)
{
    // Anything unusual goes through ZustandLesen, which names it.
    if (std::optional<std::string> ordner = OrdnerImKopf(pfad, Kennzeile))
        return *std::move(ordner);
    const std::optional<Spiegelzustand> z = ZustandLesen(pfad);
    return z ? z->ordner : std::string();
}

// Maskiert, appended: tens of thousands of fields make no string each.
void MaskiertAnhaengen(std::string &aus, std::string_view text)
{
    if (!BrauchtMaske(text))
        aus += text;
    else
        aus += Maskiert(text);
}

void ZustandSchreiben(const std::string &pfad, const Spiegelzustand &zustand,
                      const std::function<std::string()> &ordnerstempel)
{
    // Fields are separated by tabs and records by line ends; a path or a
    // text may hold either, so they are escaped.
    std::string aus;
    aus.reserve(zustand.eintraege.size() * 160);
    for (const Spiegeleintrag &e : zustand.eintraege) {
        aus += "e\t";
        MaskiertAnhaengen(aus, e.uid);
        aus += '\t';
        MaskiertAnhaengen(aus, e.datei);
        aus += '\t';
        aus += e.etag;
        // 16 hex digits, without printf.
        char summe[18] = {'\t'};
        for (int i = 0; i < 16; ++i)
            summe[1 + i] = "0123456789abcdef"[(e.pruefsumme >> (60 - 4 * i)) & 0xf];
        summe[17] = '\t';
        aus.append(summe, sizeof summe);
        aus += static_cast<char>('0' + static_cast<int>(e.form));
        for (const std::string &zelle : e.zeile) {
            aus += '\t';
            MaskiertAnhaengen(aus, zelle);
        }
        aus += '\n';
    }
    for (const auto &[name, etag] : zustand.uebersprungen) {
        aus += "u\t";
        MaskiertAnhaengen(aus, name);
        aus += '\t';
        aus += etag;
        aus += '\n';
    }
    std::string kopf(Kennzeile);
    kopf += "\nordner\t";
    MaskiertAnhaengen(kopf, zustand.ordner);
    kopf += "\ndaten\t";
    kopf += zustand.datenstempel;
    kopf += "\nordnerstempel\t";
    kopf += ordnerstempel ? ordnerstempel() : zustand.ordnerstempel;
    kopf += '\n';
    AtomarErsetzen(pfad, {kopf, aus}, Stempelsumme::Ohne);
}

std::vector<Vdirdatei> VdirAuflisten(const std::string &ordner,
                                     std::vector<std::pair<std::string, std::string>> *sonder,
                                     std::string_view endung,
                                     const std::function<void(int ordnerfd, const char *name)> &andere)
{
    const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw Dateifehler("Der Ordner '" + ordner +
                          "' kann nicht gelesen werden: " + SystemfehlerText(errno) + ".");
    DIR *d = ::fdopendir(fd);
    if (d == nullptr) {
        const int fehler = errno;
        ::close(fd);
        throw Dateifehler("Der Ordner '" + ordner +
                          "' kann nicht gelesen werden: " + SystemfehlerText(fehler) + ".");
    }
    std::vector<Vdirdatei> dateien;
    IcsDateienDurchlaufen(
        d,
        [&](std::string_view name, const struct stat &st) {
            dateien.push_back(Vdirdatei{std::string(name), Etag(st), st.st_size});
            return true;
        },
        [&](std::string_view name, const struct stat &st) {
            if (sonder)
                sonder->emplace_back(std::string(name), Dateiartname(st.st_mode));
        },
        endung,
        [&](const char *name) {
            if (andere)
                andere(::dirfd(d), name);
        });
    ::closedir(d);
    if (sonder)
        std::sort(sonder->begin(), sonder->end());
    // By name, so that new items come in the same order on every machine.
    UeberIndexSortieren(dateien, [](const Vdirdatei &a, const Vdirdatei &b) { return a.name < b.name; });
    return dateien;
}

namespace {

// The folder's items as a state remembers them: etag by name.
using Bekannte = std::unordered_map<std::string_view, std::string_view>;

// Whether the folder's items differ from `bekannt` (a name new or gone, an
// item on another inode or with another etag); a folder that does not open
// counts as changed.
bool OrdnerAnders(const std::string &ordner, const Bekannte &bekannt)
{
    const int fd = ::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    DIR *d = ::fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return true;
    }
    // Writers replace an item by renaming a new file over it, so the
    // listing alone shows the usual change: a name that is new, gone, or on
    // another inode. Only when every name still has its inode can the change
    // be a write in place, which each file's etag tells.
    if (NamenOderInodeGeaendert(d, bekannt).value_or(false)) {
        ::closedir(d);
        return true;
    }
    ::rewinddir(d);
    std::size_t gefunden = 0;
    bool geaendert = false;
    IcsDateienDurchlaufen(
        d,
        [&](std::string_view name, const struct stat &st) {
            const auto it = bekannt.find(name);
            geaendert = it == bekannt.end() || it->second != Etag(st);
            gefunden += !geaendert;
            return !geaendert;
        },
        [](std::string_view, const struct stat &) {}, ".ics", [](const char *) {});
    ::closedir(d);
    return geaendert || gefunden != bekannt.size();
}

} // namespace

bool AbgleichNoetig(const std::string &datendatei, Tag heute)
{
    // Runs before every list and at every start: the state is read as views
    // into one buffer and each file costs one fstatat, nothing more.
    try {
        const std::string pfad = Zustandspfad(datendatei);
        // After a change of the data file the records need not be read.
        const std::optional<Zustandskopf> kopf = KopfLesen(pfad, Kennzeile);
        if (kopf && !kopf->daten.empty() && Datenstempel(datendatei) != kopf->daten)
            return true;
        Lesepuffer inhalt;
        if (!ZustandsdateiLesen(pfad, "Abgleichdatei", inhalt))
            return false;
        Satzleser leser(inhalt.text());
        if (!leser.naechsteZeile() || leser.zeile() != Kennzeile)
            return true;
        std::string ordner;
        std::string_view datenstempel;
        std::string_view ordnerstempel;
        // Name and etag of each file; looked up by name only when the
        // folder itself changed.
        std::vector<std::pair<std::string_view, std::string_view>> dateien;
        dateien.reserve(inhalt.text().size() / 100);
        std::deque<std::string> entschluesselt; // the rare name with an escape (stays in place)
        // Of a record, only up to its date is looked at.
        Satzfelder f;
        while (leser.naechster(f, 7)) {
            if (f[0] == "ordner" && f.size() == 2) {
                ordner = Demaskiert(f[1]);
            } else if (f[0] == "daten" && f.size() == 2) {
                datenstempel = f[1];
            } else if (f[0] == "ordnerstempel" && f.size() == 2) {
                ordnerstempel = f[1];
            } else if (f[0] == "u" && f.size() == 3) {
                // Tried again at every mirror until it reads.
                return true;
            } else if (f[0] == "e" && f.size() >= 7) {
                std::string_view name = f[2];
                if (name.find('\\') != std::string_view::npos)
                    name = entschluesselt.emplace_back(Demaskiert(name));
                dateien.emplace_back(name, f[3]);
                Tag datum = 0;
                if (f[5] == "2" && TextAlsDatum(f[6], datum) && datum < heute)
                    return true;
            } else {
                return true;
            }
        }
        if (leser.abgeschnitten() || ordner.empty() || Datenstempel(datendatei) != datenstempel)
            return true;
        if (!ordnerstempel.empty() && Ordnerstempel(ordner) == ordnerstempel)
            return false;
        return OrdnerAnders(ordner, Bekannte(dateien.begin(), dateien.end()));
    } catch (const std::exception &) {
        return true;
    }
}

} // namespace rimbel
