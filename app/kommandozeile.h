#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/datumstext.h"

namespace rimbel {

// What the launcher was asked to do. A new option that does something of its
// own gets a value here, a line in the option table (kommandozeile.cpp) and a
// case in main.
enum class Modus {
    Fenster,          // no argument: the window
    Auto,             // "-auto": the window only when something is due
    Liste,            // --list
    Autostart,        // --autostart ein|aus
    Benachrichtigen,  // --benachrichtigen
    Benachrichtigung, // --benachrichtigung ein|aus
    Import,           // --import DATEI
    Export,           // --export DATEI
    Abgleich,         // --abgleich ORDNER
    AbgleichWechseln, // --abgleich-wechseln ORDNER
    Adressbuch,       // --adressbuch ORDNER|aus
    Hilfe,            // -h, --help
    Version,          // --version
};

struct Aufruf {
    Modus modus = Modus::Fenster;
    std::string autostart;        // "ein" or "aus" with Modus::Autostart
    std::string benachrichtigung; // "ein" or "aus" with Modus::Benachrichtigung
    std::string verzeichnis;      // --verzeichnis, only with Modus::Benachrichtigen
    std::optional<Tag> datum;     // --datum, only with Modus::Liste
    std::string datei;            // with Modus::Import and Modus::Export ("-": standard output),
                                  // the folder with Modus::Abgleich, Modus::AbgleichWechseln
                                  // and Modus::Adressbuch (or "aus" there)
    // Non-empty when the call was wrong: a German sentence naming what was
    // wrong, without the program name. Nothing else in the Aufruf counts then.
    std::string fehler;
};

// Reads the arguments with getopt_long. "-auto" is the one single-dash word
// and counts only as the sole argument, as log-in entries written by every
// version pass it.
Aufruf AufrufLesen(int argc, char *const argv[]);

// The usage lines, shown after a wrong call; and the whole help for --help.
// Both are built from the option table.
std::string Aufrufzeilen();
std::string Hilfetext();

// The version line, e.g. "rimbel 10.0".
std::string Versionstext();

// Exit codes of every terminal command, as getopt's tools have them: a wrong
// call, and a data file that cannot be read, are told apart from other
// failures, so that a script at log-in can react.
inline constexpr int ExitFehler = 1;
inline constexpr int ExitAufruffehler = 2;
inline constexpr int ExitDatenfehler = 3;

// Writes `text` to standard output; 0, or 1 with a German message on stderr
// when it could not be written (a full disk or a closed pipe must not look
// like success).
int Ausgeben(std::string_view text);

// Text from the data file as it may reach a terminal: control characters
// (C0 except tab, DEL, and C1 as UTF-8) become '?', so that no escape
// sequence in save.csv can recolour or retitle the user's terminal.
std::string Anzeigbar(std::string_view text);

} // namespace rimbel
