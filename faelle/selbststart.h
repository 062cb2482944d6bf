#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rimbel {

// The two ways the program starts by itself for one data directory; the
// menu "Automatisch" and `rimbel --autostart` / `--benachrichtigung` switch
// them.
enum class Selbststart {
    Anmeldung, // an autostart entry: the launcher with -auto at log-in
    Taeglich,  // a systemd user timer: the notification daily and after log-in
};

// What switching one of them did.
struct Schaltbericht {
    Selbststart art = Selbststart::Anmeldung;
    bool ein = false;
    // Switching on without a program to run: nothing was changed.
    bool ohneProgramm = false;
    // On: written. Off: there was one, and it is removed.
    bool eingetragen = false;
    std::string verzeichnis;
    std::string programm;
    // The autostart entry written or removed, or the timer written.
    std::string datei;
    // The user's service manager took the timer at once; else it counts from
    // the next log-in.
    bool sofort = true;
};

// Switches `art` on or off for `verzeichnis` (absolute), where save.csv
// lives. On runs `programm`, the launcher by its absolute path; without one
// nothing changes. Throws Dateifehler or std::runtime_error (German) when the
// configuration cannot be written.
Schaltbericht SelbststartSchalten(Selbststart art, bool ein, const std::string &programm,
                                  const std::string &verzeichnis);

// What is set up for `verzeichnis`; what cannot be told counts as not set up.
struct Selbststartstand {
    bool anmeldung = false;
    bool taeglich = false;
};
Selbststartstand SelbststartLesen(const std::string &verzeichnis) noexcept;

// The terminal's report, one line each and ending in one; every path goes
// through `anzeigbar`, which makes it safe for the terminal. Without a
// program it is the error to print.
std::string Terminalbericht(const Schaltbericht &bericht, std::string (*anzeigbar)(std::string_view));

// The window's report; without a program it lists where the launcher was
// looked for (`gesucht`).
std::string Fensterbericht(const Schaltbericht &bericht, const std::vector<std::string> &gesucht);

} // namespace rimbel
