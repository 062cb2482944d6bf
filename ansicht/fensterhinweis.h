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

} // namespace rimbel
