#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

// What a use case of the command line has to tell, as German texts: the
// program prints them and maps the outcome to its exit code. No use case
// prints.
namespace rimbel {

// How a text reaches the terminal.
enum class Textform {
    Zeile,  // one line, made safe for the terminal; on standard error after "rimbel: "
    Zeilen, // line by line, each made safe, without the program's name
    Roh,    // as it is: a calendar written to standard output
};

struct Falltext {
    std::string text;
    Textform form = Textform::Zeile;

    bool operator==(const Falltext &) const = default;
};

enum class Ausgang {
    Erfolg,
    Fehler,       // the step could not be done (an output that could not be written)
    Aufruffehler, // a folder named that cannot be used: told before anything is done
};

struct Fallbericht {
    // For standard error, in the order they arose.
    std::vector<Falltext> meldungen;
    // For standard output; nothing when there is nothing to print.
    std::optional<Falltext> ausgabe;
    Ausgang ausgang = Ausgang::Erfolg;
    // A fault after something was told already: the caller tells
    // `meldungen` first, then rethrows it.
    std::exception_ptr fehler;
};

} // namespace rimbel
