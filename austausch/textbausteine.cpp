#include "austauschintern.h"

#include <algorithm>

#include "datumstext.h"
#include "fehler.h"
#include "kodierung.h"

namespace rimbel::austausch {

bool Zeilenleser::naechste(std::string_view &zeile)
{
    if (pos_ >= text_.size())
        return false;
    const std::size_t ende = text_.find_first_of("\r\n", pos_);
    if (ende == std::string_view::npos) {
        zeile = text_.substr(pos_);
        pos_ = text_.size();
    } else {
        zeile = text_.substr(pos_, ende - pos_);
        pos_ = ende + 1;
        if (text_[ende] == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
            ++pos_;
    }
    ++nummer_;
    return true;
}

bool Zeilenleser::spaehen(std::string_view &zeile) const
{
    Zeilenleser kopie = *this;
    return kopie.naechste(zeile);
}

std::string Verketten(std::initializer_list<std::string_view> teile)
{
    std::string text;
    for (const std::string_view teil : teile)
        text += teil;
    return text;
}

void Fehler(const std::string &quelle, int zeile, const std::string &text)
{
    throw Importfehler(Verketten({"Fehler in '", quelle, "', Zeile ", std::to_string(zeile), ": ", text}),
                       zeile);
}

std::string Zitat(std::string_view roh)
{
    constexpr std::size_t Hoechstens = 60;
    return Ausschnitt(TextBereinigen(GemischtZuUtf8(roh.substr(0, 4 * Hoechstens))), Hoechstens);
}

std::string TextBereinigen(std::string_view utf8)
{
    std::string aus;
    aus.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r' || c == '\n' || c == '\t') {
            // CR LF is one line break, one space.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            aus += ' ';
        } else if (c == ';') {
            aus += ',';
        } else if (c < 0x20 || c == 0x7f) {
            continue;
        } else if (c == 0xc2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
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
    const std::size_t anfang = aus.find_first_not_of(' ');
    if (anfang == std::string::npos)
        return {};
    return aus.substr(anfang, aus.find_last_not_of(' ') - anfang + 1);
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
