#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace rimbel {

// The daily desktop notification for one data directory: a systemd user
// timer and its service, which run the launcher with --benachrichtigen for
// that directory at 08:00 and a few minutes after log-in; and the record of
// what was notified today, kept per directory.

// "$XDG_STATE_HOME/rimbel", or "$HOME/.local/state/rimbel". Throws
// std::runtime_error (German message) when neither variable is usable.
std::string ZustandsVerzeichnis();

// The record of one data directory, by its identity (device and inode), so
// that the same directory reached through another path shares it.
std::string VermerkDatei(dev_t geraet, ino_t inode);

// "$XDG_CONFIG_HOME/systemd/user", or "$HOME/.config/systemd/user".
std::string NutzerUnitVerzeichnis();

// "rimbel-benachrichtigung-<hash of the directory>": the directory enters only
// through a hash, so any path gives a valid unit name.
std::string ZeitplanName(const std::string &datenverzeichnis);

// One word of an ExecStart= line: always in double quotes, with every byte
// that systemd would read otherwise escaped ('%' specifiers, '$' variables,
// backslash, quotes, control and non-ASCII bytes as \xNN), so that no
// character in the path changes what is run.
std::string SystemdArgument(std::string_view argument);

// The program, the first word of ExecStart=: systemd takes no escapes there
// and refuses quotes, backslashes, control and non-ASCII bytes in it, so
// such a path has no form (nullopt); '%' is doubled, '$' stays.
std::optional<std::string> SystemdProgramm(std::string_view programm);

// The unit files' texts. ZeitplanDienst throws Dateifehler when the
// program's path has no form in ExecStart=.
std::string ZeitplanDienst(const std::string &programm, const std::string &datenverzeichnis);
std::string ZeitplanTimer();

struct Zeitplandateien {
    std::string dienst;
    std::string timer;
};
Zeitplandateien ZeitplanDateien(const std::string &datenverzeichnis);

bool ZeitplanVorhanden(const std::string &datenverzeichnis);

// Writes service and timer (each atomically) and enables the timer for
// timers.target; returns the files. Throws Dateifehler.
Zeitplandateien ZeitplanEinschalten(const std::string &programm, const std::string &datenverzeichnis);

// Removes timer, service and the enabling link; returns false when there was
// no timer. Throws Dateifehler.
bool ZeitplanAusschalten(const std::string &datenverzeichnis);

// Tells a running systemd user manager about the change: reloads the units
// and starts or stops the timer. Returns false when there is no user manager
// (the timer then starts with the next log-in) or systemctl failed.
bool NutzerdienstNeuLaden(const std::string &datenverzeichnis, bool ein);

} // namespace rimbel
