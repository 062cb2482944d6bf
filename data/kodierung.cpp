/*
 * Converts between Windows-1252 bytes, Unicode code points and UTF-8. One strict decoder decides
 * what counts as a valid sequence; the validity check, the mixed-text conversion and the excerpt
 * step through their input by the length it returns, so they agree on where a character ends.
 * Bytes read as Windows-1252 go through the table for 0x80 to 0x9F and then through the one
 * encoder. No state is kept between calls.
 */
#include "data/kodierung.h"

#include <array>
#include <cstdint>

namespace rimbel {

namespace {

// 0x80..0x9F; the five codes Windows-1252 leaves undefined keep their C1 code
// point so that every byte survives a round trip.
constexpr std::array<char16_t, 32> Obere80{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes one strictly valid UTF-8 sequence at `pos`; returns its length or 0.
size_t Utf8Dekodieren(std::string_view s, size_t pos, char32_t &cp)
{
    // `pos` must lie below s.size(), because this byte is read before any length check. On a
    // return of 0, `cp` is left unset.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t laenge;
    char32_t wert;
    char32_t minimum;
    // C0 and C1 could only begin overlong forms of ASCII, and F5 upwards would pass 0x10FFFF, so
    // neither is accepted as a first byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        laenge = 2;
        wert = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        laenge = 3;
        wert = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        laenge = 4;
        wert = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below may then index
    // without checks.
    if (s.size() - pos < laenge)
        return 0;
    for (size_t i = 1; i < laenge; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // E2 82 AC gives 0x2, then 0x82, then 0x20AC, the euro sign.
        wert = (wert << 6) | (b & 0x3F);
    }
    // E0 80 80 decodes to 0, below the minimum 0x800, and is refused as overlong; F4 90 80 80
    // gives 0x110000, past the last code point.
    if (wert < minimum || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF))
        return 0;
    cp = wert;
    return laenge;
}

} // namespace

void Utf8Anhaengen(std::string &ziel, char32_t cp)
{
    if (cp < 0x80) {
        ziel += static_cast<char>(cp);
    } else if (cp < 0x800) {
        ziel += static_cast<char>(0xC0 | (cp >> 6));
        ziel += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        ziel += static_cast<char>(0xE0 | (cp >> 12));
        ziel += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        ziel += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        ziel += static_cast<char>(0xF0 | (cp >> 18));
        ziel += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        ziel += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        ziel += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::optional<unsigned char> Windows1252Code(char32_t codepunkt)
{
    // Here code and code point are equal. U+0080 itself gets no code, since 0x80 stands for U+20AC
    // in the table.
    if (codepunkt < 0x80 || (codepunkt >= 0xA0 && codepunkt <= 0xFF))
        return static_cast<unsigned char>(codepunkt);
    for (size_t i = 0; i < Obere80.size(); ++i)
        if (Obere80[i] == codepunkt)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

char32_t AusWindows1252(unsigned char code)
{
    if (code >= 0x80 && code <= 0x9F)
        return Obere80[code - 0x80];
    return code;
}

bool IstGueltigesUtf8(std::string_view bytes)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t cp;
        const size_t laenge = Utf8Dekodieren(bytes, pos, cp);
        if (laenge == 0)
            return false;
        pos += laenge;
    }
    return true;
}

void Windows1252ZuUtf8In(std::string_view bytes, std::string &ziel)
{
    // `bytes` must not view into `ziel`, which is emptied before the first byte is read.
    ziel.clear();
    ziel.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            ziel += c;
        else
            Utf8Anhaengen(ziel, AusWindows1252(b));
    }
}

std::string Windows1252ZuUtf8(std::string_view bytes)
{
    std::string ergebnis;
    Windows1252ZuUtf8In(bytes, ergebnis);
    return ergebnis;
}

// Exposed for the sort and the file reader: one decoding rule everywhere.
std::size_t Utf8Zeichen(std::string_view s, std::size_t pos, char32_t &codepunkt)
{
    return Utf8Dekodieren(s, pos, codepunkt);
}

std::string GemischtZuUtf8(std::string_view bytes)
{
    std::string ergebnis;
    ergebnis.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            ergebnis += bytes[pos++];
            continue;
        }
        char32_t cp;
        const size_t laenge = Utf8Dekodieren(bytes, pos, cp);
        // Only one byte is consumed, so a valid sequence right after it is still recognised. E4
        // followed by "h" becomes C3 A4, and "h" is read next.
        if (laenge == 0) {
            Utf8Anhaengen(ergebnis, AusWindows1252(b));
            ++pos;
        } else {
            ergebnis.append(bytes.substr(pos, laenge));
            pos += laenge;
        }
    }
    return ergebnis;
}

std::string Ausschnitt(std::string_view text, std::size_t zeichen)
{
    std::size_t pos = 0;
    for (std::size_t n = 0; n < zeichen && pos < text.size(); ++n) {
        char32_t cp;
        const std::size_t laenge = Utf8Zeichen(text, pos, cp);
        // An invalid byte counts as one character, which also keeps the loop moving.
        pos += laenge == 0 ? 1 : laenge;
    }
    if (pos >= text.size())
        return std::string(text);
    return std::string(text.substr(0, pos)) + "…";
}

} // namespace rimbel
