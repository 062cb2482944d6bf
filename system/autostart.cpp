/*
 * Switches the start at log-in on and off by writing or deleting one .desktop file per data
 * directory. That file is the only state: turning on, turning off and asking each work out its
 * path afresh from the environment and a checksum of the directory string. Turning on checks both
 * paths, creates the folder, builds the escaped text and replaces the file atomically. Failures
 * surface as exceptions.
 */
#include "system/autostart.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "system/dateien.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

[[noreturn]] void Fehler(const std::string &was, const std::string &pfad, int fehlernummer)
{
    throw Dateifehler(was + " '" + pfad + "': " + SystemfehlerText(fehlernummer));
}

} // namespace

std::string AutostartVerzeichnis()
{
    return XdgVerzeichnis("XDG_CONFIG_HOME", ".config", "der Autostart-Eintrag") + "/autostart";
}

std::string AutostartDatei(const std::string &datenverzeichnis)
{
    // The checksum covers the exact bytes, so /data and /data/ name different entries; callers
    // must spell the directory the same way each time.
    return AutostartVerzeichnis() + "/rimbel-" + PruefsummeHex(datenverzeichnis) + ".desktop";
}

std::string DesktopText(std::string_view text)
{
    return Maskiert(text);
}

std::string ExecArgument(std::string_view argument)
{
    // Reserved characters force quoting; inside quotes ", `, $ and \ take a
    // backslash. '%' starts a field code and is doubled. The string escapes
    // (DesktopText) come on top, which turns one backslash into four.
    static constexpr std::string_view reserviert = " \t\n\"'\\><~|&;$*?#()`";
    const bool quoten = argument.empty() || argument.find_first_of(reserviert) != std::string_view::npos;
    std::string aus;
    if (quoten)
        aus += '"';
    for (char c : argument) {
        if (quoten && (c == '"' || c == '`' || c == '$' || c == '\\'))
            aus += '\\';
        if (c == '%')
            aus += '%';
        aus += c;
    }
    if (quoten)
        aus += '"';
    // For example /a$b becomes "/a\$b" with its quotes by now, and the string escapes then make it
    // "/a\\$b".
    return DesktopText(aus);
}

std::string AutostartEintrag(const std::string &programm, const std::string &datenverzeichnis)
{
    std::string eintrag = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=rimbel\n"
                          "Comment=Erinnert beim Anmelden an anstehende Termine und Geburtstage\n"
                          "Icon=rimbel\n"
                          "Terminal=false\n";
    // With the program gone the desktop skips the entry instead of failing
    // at every log-in. TryExec is a plain string, not quoted like Exec.
    eintrag += "TryExec=" + DesktopText(programm) + "\n";
    eintrag += "Exec=" + ExecArgument(programm) + " -auto\n";
    // The Exec line does not name the data directory; the entry passes it only as the working
    // directory.
    eintrag += "Path=" + DesktopText(datenverzeichnis) + "\n";
    eintrag += "X-GNOME-Autostart-enabled=true\n";
    return eintrag;
}

bool AutostartVorhanden(const std::string &datenverzeichnis)
{
    struct stat info {};
    // stat follows links: a link to a regular file counts, while a directory or any error gives
    // false.
    return ::stat(AutostartDatei(datenverzeichnis).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Desktop entries are UTF-8; the desktop skips an entry that is not. glibc's
// converter checks it.
bool IstUtf8(const std::string &text)
{
    iconv_t wandler = ::iconv_open("UTF-8", "UTF-8");
    // Without a converter nothing can be checked, and the text counts as valid rather than
    // blocking the entry.
    if (wandler == reinterpret_cast<iconv_t>(-1))
        return true;
    std::string ein = text;
    std::string aus(text.size() + 4, '\0');
    char *einZeiger = ein.data();
    char *ausZeiger = aus.data();
    size_t einRest = ein.size();
    size_t ausRest = aus.size();
    // Valid UTF-8 keeps its length here, so the output has room and -1 means a malformed or
    // cut-off sequence.
    const bool gut = ::iconv(wandler, &einZeiger, &einRest, &ausZeiger, &ausRest) != static_cast<size_t>(-1);
    ::iconv_close(wandler);
    return gut;
}

} // namespace

std::string AutostartEinschalten(const std::string &programm, const std::string &datenverzeichnis)
{
    // Both paths are tested before anything is created, so a refusal leaves the disk untouched.
    for (const std::string *pfad : {&datenverzeichnis, &programm})
        if (!IstUtf8(*pfad))
            throw Dateifehler("Der Pfad '" + *pfad +
                              "' ist kein gültiges UTF-8; die Arbeitsumgebung könnte den Autostart-Eintrag "
                              "nicht lesen. Bitte das Verzeichnis umbenennen; es wurde nichts eingetragen.");
    // The atomic replace creates no folders, so this one must exist first.
    VerzeichnisseAnlegen(AutostartVerzeichnis());
    const std::string pfad = AutostartDatei(datenverzeichnis);
    AtomarErsetzen(pfad, {AutostartEintrag(programm, datenverzeichnis)});
    return pfad;
}

bool AutostartAusschalten(const std::string &datenverzeichnis)
{
    const std::string pfad = AutostartDatei(datenverzeichnis);
    if (::unlink(pfad.c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    Fehler("Der Autostart-Eintrag konnte nicht entfernt werden:", pfad, errno);
}

} // namespace rimbel
