#pragma once

#include <string>
#include <vector>

namespace rimbel {

// What a companion's look at its folder came to: whether the book's table
// changed, and what the user is to be told (a failure, skipped files), or
// empty. A failure is told here, not thrown: the book's own step stands.
struct Einnahme {
    bool geaendert = false;
    std::string meldung;
    // Why a step of the book it made, carried out, may still not be safe.
    std::vector<std::string> warnungen;
};

} // namespace rimbel
