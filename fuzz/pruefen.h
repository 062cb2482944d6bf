#pragma once

// What the fuzz targets share: a failed check that shows the input, and a
// folder of their own for the files each input is saved to.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace rimbel::fuzz {

[[noreturn]] inline void Fehlschlag(const char *was, std::string_view text = {})
{
    std::fprintf(stderr, "\nFEHLSCHLAG: %s\n", was);
    if (!text.empty()) {
        std::fprintf(stderr, "bei: ");
        for (unsigned char c : text.substr(0, 400))
            std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

#define PRUEFEN(bedingung, text)                                                                             \
    do {                                                                                                     \
        if (!(bedingung))                                                                                    \
            ::rimbel::fuzz::Fehlschlag(#bedingung, text);                                                    \
    } while (false)

// The whole file at `pfad`.
inline std::string DateiLesen(const std::string &pfad)
{
    std::string inhalt;
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    PRUEFEN(fd >= 0, pfad);
    char puffer[65536];
    for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0;)
        inhalt.append(puffer, static_cast<size_t>(n));
    ::close(fd);
    return inhalt;
}

inline std::filesystem::path &Arbeitsordner()
{
    static std::filesystem::path ordner;
    return ordner;
}

// A fresh folder for the whole run, removed at its end: under TMPDIR when
// set (scripts/fuzz.sh points it to a tmpfs it cleans up), else in tmpfs
// where there is one, since every input is saved with fsync.
inline void ArbeitsordnerAnlegen(const char *name)
{
    std::string basis = "/dev/shm";
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp)
        basis = tmp;
    else if (::access(basis.c_str(), W_OK) != 0)
        basis = "/tmp";
    std::string vorlage = basis + "/" + name + "-XXXXXX";
    PRUEFEN(::mkdtemp(vorlage.data()) != nullptr, vorlage);
    Arbeitsordner() = vorlage;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Arbeitsordner(), ec);
    });
}

} // namespace rimbel::fuzz
