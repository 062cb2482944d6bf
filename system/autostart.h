#pragma once

#include <string>
#include <string_view>

namespace rimbel {

// Start at log-in: an XDG autostart entry that runs this program with -auto
// in one data directory (the directory that holds save.csv). Each data
// directory gets its own entry, so entries for different directories do not
// replace each other.

// "$XDG_CONFIG_HOME/autostart", or "$HOME/.config/autostart". Throws
// std::runtime_error (German message) when neither variable is usable.
std::string AutostartVerzeichnis();

// Path of the entry for `datenverzeichnis` (an absolute path).
std::string AutostartDatei(const std::string &datenverzeichnis);

// The entry's text. Program and directory are quoted by the desktop-entry
// rules, so no character in either can change what is run.
std::string AutostartEintrag(const std::string &programm, const std::string &datenverzeichnis);

// One argument of an Exec line, quoted and escaped as the desktop-entry rules
// ask (reserved characters quoted, '%' doubled, string escapes applied).
std::string ExecArgument(std::string_view argument);

// A value of type string: backslash, newline, tab and CR escaped.
std::string DesktopText(std::string_view text);

bool AutostartVorhanden(const std::string &datenverzeichnis);

// Writes the entry (atomically) and returns its path. Throws Dateifehler.
std::string AutostartEinschalten(const std::string &programm, const std::string &datenverzeichnis);

// Removes the entry; returns false when there was none. Throws Dateifehler.
bool AutostartAusschalten(const std::string &datenverzeichnis);

} // namespace rimbel
