/*
 * Builds the pieces of text that the importers share: error messages with source and line,
 * quotations of foreign input, cleaned cell texts and finished table rows. Text to be cleaned is
 * first brought to valid UTF-8, then freed of line breaks and control characters, then trimmed.
 * Comparisons fold ASCII letters only, so the bytes of an umlaut must match exactly. No state is
 * kept between calls, and a reported error leaves as an exception.
 */
#include "austausch/austauschintern.h"

#include <algorithm>

#include "data/datumstext.h"
#include "data/fehler.h"
#include "data/kodierung.h"

namespace rimbel::austausch {

std::string Verketten(std::initializer_list<std::string_view> teile)
{
    std::string text;
    for (const std::string_view teil : teile)
        text += teil;
    return text;
}

// Does not return: it throws, so a caller may end a branch with it and needs no value after it.
void Fehler(const std::string &quelle, int zeile, const std::string &text)
{
    throw Importfehler(Verketten({"Fehler in '", quelle, "', Zeile ", std::to_string(zeile), ": ", text}),
                       zeile);
}

std::string Zitat(std::string_view roh)
{
    constexpr std::size_t Hoechstens = 60;
    // A UTF-8 character has at most four bytes, so the first 240 bytes are enough for 60
    // characters, and a huge input line is not converted whole.
    return Ausschnitt(TextBereinigen(GemischtZuUtf8(roh.substr(0, 4 * Hoechstens))), Hoechstens);
}

std::string TextBereinigen(std::string_view roh)
{
    // A cell holds UTF-8 only. libical undoes backslash escapes byte by byte,
    // so a backslash before a character beyond ASCII leaves half of it.
    std::string gemischt;
    if (!IstGueltigesUtf8(roh)) {
        gemischt = GemischtZuUtf8(roh);
        // roh now points into gemischt, which is why that string is declared outside the block.
        roh = gemischt;
    }
    const std::string utf8 = OhneSteuerzeichen(ZeilenumbruchAlsLeerzeichen(roh));
    std::string aus;
    aus.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // U+0085, for example, is the pair C2 85; both bytes go, as one alone would be invalid
        // UTF-8.
        if (c == 0xc2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9f) {
            ++i; // C1 control character
        } else if (c == 0xe2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(utf8[i + 2]) == 0xa9)) {
            i += 2; // U+2028, U+2029: line and paragraph separator
            aus += ' ';
        } else {
            aus += static_cast<char>(c);
        }
    }
    return Feldtext(std::string(Beschnitten(aus)));
}

namespace {
char Klein(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool GleichOhneFall(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Klein(x) == Klein(y); });
}

bool BeginntOhneFall(std::string_view text, std::string_view anfang)
{
    return text.size() >= anfang.size() && GleichOhneFall(text.substr(0, anfang.size()), anfang);
}

Zeile Eintrag(int jahr, int monat, int tag, const char *art, int frist, std::string text)
{
    return Zeile{DatumText(TagAusDatum(jahr, monat, tag)), art, std::to_string(frist), std::move(text)};
}

} // namespace rimbel::austausch
