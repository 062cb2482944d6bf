#pragma once

#include <string>

namespace rimbel {

// What a companion's look at its folder came to: whether the book's table
// changed, and what the user is to be told (a failure, skipped files), or
// empty. A failure is told here, not thrown: the book's own step stands.
struct Einnahme {
    bool geaendert = false;
    std::string meldung;
};

} // namespace rimbel
