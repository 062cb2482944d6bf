#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "austausch.h"

// Shared by the vCard and iCalendar readers; not part of the library's API.
namespace rimbel::austausch {

// Physical lines of a text; a line ends at CR LF, a lone LF or a lone CR.
class Zeilenleser {
  public:
    explicit Zeilenleser(std::string_view text) : text_(text) {}

    // The next line without its end; false at the end of the text.
    bool naechste(std::string_view &zeile);
    // The line naechste() would return next, without moving on.
    bool spaehen(std::string_view &zeile) const;
    int nummer() const { return nummer_; }        // of the line last returned, from 1
    std::size_t position() const { return pos_; } // byte offset after it

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int nummer_ = 0;
};

// Joins the pieces of a message. (GCC 12 warns falsely about
// "literal" + std::string&& at -O2, so messages are not built with '+'.)
std::string Verketten(std::initializer_list<std::string_view> teile);

[[noreturn]] void Fehler(const std::string &quelle, int zeile, const std::string &text);

// A piece of the input for a message: UTF-8, no control characters, shortened.
std::string Zitat(std::string_view roh);

// The table's rules for imported texts (valid UTF-8 in): ';' becomes ',', line
// breaks and tabs become spaces, other control characters go, ends trimmed.
std::string TextBereinigen(std::string_view utf8);

bool GleichOhneFall(std::string_view a, std::string_view b);
bool BeginntOhneFall(std::string_view text, std::string_view anfang);

// A birthday or appointment row with a checked date.
Zeile Eintrag(int jahr, int monat, int tag, const char *art, int frist, std::string text);

Importergebnis VCardLesen(std::string_view text, const std::string &quelle);
Importergebnis ICalLesen(std::string_view text, const std::string &quelle);

} // namespace rimbel::austausch
