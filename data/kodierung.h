#pragma once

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
// Nothing when some character has no Windows-1252 code.
std::optional<std::string> Utf8ZuWindows1252(std::string_view utf8);

} // namespace rimbel
