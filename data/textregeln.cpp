/*
 * Holds the scanning and clean-up rules for plain text: finding line ends, trimming blanks, and
 * dropping or replacing control characters and line breaks. The inputs are never changed; results
 * are views into them or new strings.
 */
#include "data/textregeln.h"

#include <cstring>

namespace rimbel {

std::size_t Zeilenleser::suche(char c) const
{
    // A missing character yields the text's size, so naechste() can take the smaller of both
    // positions and need not search again.
    const void *treffer = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
    return treffer ? static_cast<std::size_t>(static_cast<const char *>(treffer) - text_.data())
                   : text_.size();
}

std::string_view Beschnitten(std::string_view text)
{
    const auto leer = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && leer(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && leer(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string OhneSteuerzeichen(std::string_view text)
{
    std::string aus;
    aus.reserve(text.size());
    for (const char c : text) {
        // Unsigned, since with a signed char the bytes of umlauts would be negative and fail the
        // 0x20 test.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\t')
            aus += ' ';
        else if ((b >= 0x20 && b != 0x7f) || c == '\r' || c == '\n')
            aus += c;
    }
    return aus;
}

bool HatZeilenumbruch(std::string_view text)
{
    // One pass, no search per character (find_first_of makes one): every
    // cell of a saved file goes through here.
    bool umbruch = false;
    for (const char c : text)
        umbruch |= c == '\r' || c == '\n';
    return umbruch;
}

std::string ZeilenumbruchAlsLeerzeichen(std::string_view text)
{
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // "a", CR, LF, "b" becomes "a b"; LF followed by CR counts as two breaks and gives two
        // spaces.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // CR LF is one line break: its LF becomes the space
        aus += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return aus;
}

std::string Anzahl(int n, std::string_view einzahl, std::string_view mehrzahl)
{
    return std::to_string(n) + " " + std::string(n == 1 ? einzahl : mehrzahl);
}

} // namespace rimbel
