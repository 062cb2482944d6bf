#pragma once

#include <string>
#include <vector>

namespace rimbel {

// What a command of a window has to tell beyond the status line (a file made
// anew, a save that landed but could not be synced, what a switch did): each
// one a message box of its own with its caption, in the order they arose.
struct Fensterhinweis {
    std::string text;
    std::string titel;
    bool operator==(const Fensterhinweis &) const = default;
};
using Fensterhinweise = std::vector<Fensterhinweis>;

// What the looks at the calendar folder and the address book during a
// command had to tell (a failed mirror, skipped files): the last of each, or
// empty. The window tells it once the command is done and shown.
struct Ordnerhinweis {
    std::string kalenderordner{};
    std::string adressbuch{};

    // A later look that has something to tell replaces what an earlier one
    // of the same folder told.
    void folgen(const Ordnerhinweis &spaeter);
    // One message: the calendar folder first, then the address book, a
    // blank line between; empty when neither has anything to tell.
    std::string text() const;
    bool operator==(const Ordnerhinweis &) const = default;
};

// What a command of the main window came to, with what the folders had to
// tell meanwhile.
template <typename Wert> struct Fensterergebnis {
    Wert wert{};
    Ordnerhinweis ordner;
};

} // namespace rimbel
