#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "austausch/austausch.h"
#include "data/textregeln.h"

// Shared by the vCard and iCalendar readers; not part of the library's API.
namespace rimbel::austausch {

// Joins the pieces of a message. (GCC 12 warns falsely about
// "literal" + std::string&& at -O2, so messages are not built with '+'.)
std::string Verketten(std::initializer_list<std::string_view> teile);

[[noreturn]] void Fehler(const std::string &quelle, int zeile, const std::string &text);

// A piece of the input for a message: UTF-8, no control characters, shortened.
std::string Zitat(std::string_view roh);

// The table's rules for imported texts: ';' becomes ',', line breaks and tabs
// become spaces, other control characters go, ends trimmed; bytes that are
// not UTF-8 are read as Windows-1252.
std::string TextBereinigen(std::string_view utf8);

bool GleichOhneFall(std::string_view a, std::string_view b);
bool BeginntOhneFall(std::string_view text, std::string_view anfang);

// A birthday or appointment row with a checked date.
Zeile Eintrag(int jahr, int monat, int tag, const char *art, int frist, std::string text);

Importergebnis VCardLesen(std::string_view text, const std::string &quelle);
Importergebnis ICalLesen(std::string_view text, const std::string &quelle, Tag heute);

} // namespace rimbel::austausch
