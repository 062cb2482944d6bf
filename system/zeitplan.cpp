#include "system/zeitplan.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "system/dateien.h"
#include "system/installation.h"
#include "system/systemfehler.h"

namespace rimbel {

namespace {

std::string Hex(unsigned long long wert)
{
    char puffer[24];
    std::snprintf(puffer, sizeof puffer, "%llx", wert);
    return puffer;
}

std::string WantsVerzeichnis()
{
    return NutzerUnitVerzeichnis() + "/timers.target.wants";
}

void Entfernen(const std::string &pfad, bool &entfernt)
{
    if (::unlink(pfad.c_str()) == 0) {
        entfernt = true;
        return;
    }
    if (errno != ENOENT)
        throw Dateifehler("Die Datei konnte nicht entfernt werden: '" + pfad +
                          "': " + SystemfehlerText(errno));
}

// The enabling link, made beside its place and renamed over it, so that a
// link of an earlier version is replaced in one step.
void VerweisSetzen(const std::string &ziel, const std::string &pfad)
{
    const std::string vorlaeufig = pfad + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(vorlaeufig.c_str());
    if (::symlink(ziel.c_str(), vorlaeufig.c_str()) != 0 || ::rename(vorlaeufig.c_str(), pfad.c_str()) != 0) {
        const int fehler = errno;
        ::unlink(vorlaeufig.c_str());
        throw Dateifehler("Der Timer konnte nicht eingeschaltet werden: '" + pfad +
                          "': " + SystemfehlerText(fehler));
    }
}

} // namespace

std::string ZustandsVerzeichnis()
{
    return XdgVerzeichnis("XDG_STATE_HOME", ".local/state", "die Benachrichtigung") + "/rimbel";
}

std::string VermerkDatei(dev_t geraet, ino_t inode)
{
    return ZustandsVerzeichnis() + "/benachrichtigt-" + Hex(static_cast<unsigned long long>(geraet)) + "-" +
           Hex(static_cast<unsigned long long>(inode));
}

std::string NutzerUnitVerzeichnis()
{
    return XdgVerzeichnis("XDG_CONFIG_HOME", ".config", "der Timer") + "/systemd/user";
}

std::string ZeitplanName(const std::string &datenverzeichnis)
{
    return "rimbel-benachrichtigung-" + PruefsummeHex(datenverzeichnis);
}

std::string SystemdArgument(std::string_view argument)
{
    std::string aus = "\"";
    for (const char c : argument) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            aus += '\\';
            aus += c;
        } else if (c == '%') {
            aus += "%%";
        } else if (c == '$') {
            aus += "$$";
        } else if (b < 0x20 || b >= 0x7F) {
            // Unit files are read as UTF-8 text line by line: a newline would
            // end the line, a broken sequence the whole line.
            char puffer[8];
            std::snprintf(puffer, sizeof puffer, "\\x%02x", b);
            aus += puffer;
        } else {
            aus += c;
        }
    }
    aus += '"';
    return aus;
}

std::optional<std::string> SystemdProgramm(std::string_view programm)
{
    std::string aus = "\"";
    for (const char c : programm) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || c == '"' || c == '\'' || c == '\\')
            return std::nullopt;
        aus += c;
        if (c == '%')
            aus += '%';
    }
    return aus + "\"";
}

std::string ZeitplanDienst(const std::string &programm, const std::string &datenverzeichnis)
{
    const std::optional<std::string> ausfuehrbar = SystemdProgramm(programm);
    if (!ausfuehrbar)
        throw Dateifehler(
            "Der Pfad des Programms '" + programm +
            "' enthält Zeichen, die ein systemd-Timer nicht aufrufen kann (Anführungszeichen, "
            "Backslash, Steuerzeichen oder Buchstaben außerhalb von ASCII). Bitte rimbel an einem "
            "anderen Ort installieren.");
    // The directory is an argument, not WorkingDirectory=: that key takes a
    // path without quoting or escapes, so a newline, a trailing backslash or
    // leading blanks could not be written.
    return "[Unit]\n"
           "Description=rimbel: heute anstehende Termine als Benachrichtigung\n"
           "\n"
           "[Service]\n"
           // Active only while the notification waits for its answer; the
           // timer can start it again the next day.
           "Type=exec\n"
           "ExecStart=" +
           *ausfuehrbar + " --benachrichtigen --verzeichnis " + SystemdArgument(datenverzeichnis) +
           "\n"
           // "Anzeigen" starts the window, which must outlive the service.
           "KillMode=process\n";
}

std::string ZeitplanTimer()
{
    return "[Unit]\n"
           "Description=rimbel: täglich an anstehende Termine erinnern\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=*-*-* 08:00:00\n"
           // The user manager starts at log-in: a few minutes later the
           // desktop and its notification server are up.
           "OnStartupSec=3min\n"
           // A machine that was off at 08:00 catches up at the next start.
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

Zeitplandateien ZeitplanDateien(const std::string &datenverzeichnis)
{
    const std::string basis = NutzerUnitVerzeichnis() + "/" + ZeitplanName(datenverzeichnis);
    return {basis + ".service", basis + ".timer"};
}

bool ZeitplanVorhanden(const std::string &datenverzeichnis)
{
    struct stat info {};
    return ::stat(ZeitplanDateien(datenverzeichnis).timer.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Zeitplandateien ZeitplanEinschalten(const std::string &programm, const std::string &datenverzeichnis)
{
    const Zeitplandateien dateien = ZeitplanDateien(datenverzeichnis);
    VerzeichnisseAnlegen(WantsVerzeichnis());
    // The service first: a timer never points at a missing one.
    AtomarErsetzen(dateien.dienst, {ZeitplanDienst(programm, datenverzeichnis)});
    AtomarErsetzen(dateien.timer, {ZeitplanTimer()});
    const std::string name = ZeitplanName(datenverzeichnis) + ".timer";
    VerweisSetzen("../" + name, WantsVerzeichnis() + "/" + name);
    return dateien;
}

bool ZeitplanAusschalten(const std::string &datenverzeichnis)
{
    const Zeitplandateien dateien = ZeitplanDateien(datenverzeichnis);
    bool verweis = false, timer = false, dienst = false;
    Entfernen(WantsVerzeichnis() + "/" + ZeitplanName(datenverzeichnis) + ".timer", verweis);
    Entfernen(dateien.timer, timer);
    Entfernen(dateien.dienst, dienst);
    return timer;
}

bool NutzerdienstAbgleichen(const std::string &datenverzeichnis, bool ein)
{
    // Only the user manager of this session, found where systemd puts its
    // socket; without one (a container, a test) nothing is started.
    const char *laufzeit = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (laufzeit == nullptr || laufzeit[0] != '/' ||
        ::stat((std::string(laufzeit) + "/systemd/private").c_str(), &info) != 0)
        return false;
    const std::optional<std::string> systemctl =
        ErsterAusfuehrbarer({"/usr/bin/systemctl", "/bin/systemctl"});
    if (!systemctl)
        return false;

    const auto ausfuehren = [&](std::vector<std::string> argumente) {
        std::vector<char *> argv;
        for (std::string &a : argumente)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t kind = ::fork();
        if (kind < 0)
            return false;
        if (kind == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const std::string timer = ZeitplanName(datenverzeichnis) + ".timer";
    if (!ein && !ausfuehren({*systemctl, "--user", "--quiet", "stop", timer}))
        return false;
    if (!ausfuehren({*systemctl, "--user", "--quiet", "daemon-reload"}))
        return false;
    return !ein || ausfuehren({*systemctl, "--user", "--quiet", "start", timer});
}

} // namespace rimbel
