#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rimbel {

// Windows-1252 code of a Unicode code point, or nothing when it has none.
// The five bytes Windows-1252 leaves undefined map to U+0081, U+008D,
// U+008F, U+0090, U+009D and back, so every byte round-trips.
std::optional<unsigned char> Windows1252Code(char32_t codepunkt);
char32_t AusWindows1252(unsigned char code);

bool IstGueltigesUtf8(std::string_view bytes);
std::string Windows1252ZuUtf8(std::string_view bytes);
// The same into `ziel` (emptied first), which keeps its memory.
void Windows1252ZuUtf8In(std::string_view bytes, std::string &ziel);

// Decodes one strictly valid UTF-8 character at `pos` (no overlong forms, no
// surrogates); returns its length in bytes, or 0 when the bytes there are not
// valid UTF-8.
std::size_t Utf8Zeichen(std::string_view s, std::size_t pos, char32_t &codepunkt);

// Appends the UTF-8 form of one code point.
void Utf8Anhaengen(std::string &ziel, char32_t codepunkt);

// At most `zeichen` characters of `text` for a message, then "…": a whole
// megabyte of bad input would only freeze the message box.
std::string Ausschnitt(std::string_view text, std::size_t zeichen = 80);

// Valid UTF-8 sequences are kept; every other byte is read as Windows-1252.
// For a file that announces UTF-8 but was then edited in an 8-bit editor.
std::string GemischtZuUtf8(std::string_view bytes);

} // namespace rimbel
