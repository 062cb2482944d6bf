/*
 * Builds the paths where sibling programs may lie and picks one that can be run. The candidate
 * functions only join text to a directory the caller passes; the disk is first asked in
 * ErsterAusfuehrbarer, which takes such a list in order of preference. When no path is found the
 * result is empty, while an unreadable working directory throws.
 */
#include "system/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

// "a/b/../c" -> "a/c", so messages show the path a user would type.
std::string Bereinigt(const std::string &pfad)
{
    // Works on the text alone: the path need not exist, and ".." drops the name before it even
    // when that name is a link.
    return std::filesystem::path(pfad).lexically_normal().string();
}

} // namespace

std::string EigenerPfad()
{
    std::string puffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", puffer.data(), puffer.size() - 1);
    if (n <= 0)
        return {};
    // readlink adds no terminating NUL, so its count alone gives the length.
    puffer.resize(static_cast<size_t>(n));
    return puffer;
}

std::vector<std::string> BegleitprogrammKandidaten(const std::string &programmverzeichnis,
                                                   const std::string &name)
{
    return {Bereinigt(programmverzeichnis + "/" + name),
            Bereinigt(programmverzeichnis + "/../libexec/rimbel/" + name)};
}

std::vector<std::string> FensterprogrammKandidaten(const std::string &programmverzeichnis)
{
    return BegleitprogrammKandidaten(programmverzeichnis, "rimbel-fenster");
}

std::vector<std::string> StarterKandidaten(const std::string &programmverzeichnis)
{
    // From "/usr/libexec/rimbel" the second candidate is "/usr/bin/rimbel".
    return {Bereinigt(programmverzeichnis + "/rimbel"), Bereinigt(programmverzeichnis + "/../../bin/rimbel")};
}

std::optional<std::string> ErsterAusfuehrbarer(const std::vector<std::string> &kandidaten)
{
    for (const std::string &k : kandidaten) {
        struct stat st {};
        // X_OK also succeeds for a directory that may be searched, hence the S_ISREG test.
        if (::stat(k.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(k.c_str(), X_OK) == 0)
            return k;
    }
    return std::nullopt;
}

std::string Arbeitsverzeichnis()
{
    std::string puffer(4096, '\0');
    if (::getcwd(puffer.data(), puffer.size()) == nullptr)
        throw Dateifehler("Das aktuelle Verzeichnis ist nicht lesbar: " + SystemfehlerText(errno));
    puffer.resize(puffer.find('\0'));
    return puffer;
}

} // namespace rimbel
