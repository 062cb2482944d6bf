#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Rules for plain text that every reader and writer of entries shares: where
// a line ends, what counts as blank at a field's ends, and that a cell never
// holds a line break.
namespace rimbel {

// The lines of a text without their ends; a line ends at CR LF, a lone CR or
// a lone LF, and a final line end opens no further line. The next CR and LF
// are looked up with memchr and remembered, so each byte is scanned once
// even in a text with only one kind of line end.
class Zeilenleser {
  public:
    explicit Zeilenleser(std::string_view text) : text_(text), lf_(suche('\n')), cr_(suche('\r')) {}

    // The next line; false at the end of the text.
    bool naechste(std::string_view &zeile)
    {
        if (pos_ >= text_.size())
            return false;
        if (lf_ < pos_)
            lf_ = suche('\n');
        if (cr_ < pos_)
            cr_ = suche('\r');
        const std::size_t ende = lf_ < cr_ ? lf_ : cr_;
        zeile = text_.substr(pos_, ende - pos_);
        // A last line without its end ends at the end of the text.
        pos_ = ende < text_.size() ? ende + 1 : ende;
        if (ende == cr_ && pos_ == lf_ && lf_ < text_.size())
            ++pos_;
        ++nummer_;
        return true;
    }
    // The line naechste() would return next, without moving on.
    bool spaehen(std::string_view &zeile) const
    {
        Zeilenleser kopie = *this;
        return kopie.naechste(zeile);
    }
    int nummer() const { return nummer_; }        // of the line last returned, from 1
    std::size_t position() const { return pos_; } // byte offset after it

  private:
    std::size_t suche(char c) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    int nummer_ = 0;
    std::size_t lf_;
    std::size_t cr_;
};

// `text` without spaces and tabs at either end.
std::string_view Beschnitten(std::string_view text);

// Pasted or imported text without the control characters a field does not
// show (a NUL byte would make the data file unreadable): tabs become
// spaces, the other C0 characters and DEL go. Line breaks stay; whether they
// are refused or become spaces is the caller's rule.
std::string OhneSteuerzeichen(std::string_view text);

// A count with its noun for a German report: "1 Eintrag", "3 Einträge",
// "0 Einträge".
std::string Anzahl(int n, std::string_view einzahl, std::string_view mehrzahl);

// A cell holds no line break: the data file keeps one entry on one line.
bool HatZeilenumbruch(std::string_view text);
// Each line break (CR LF, CR or LF) as one space.
std::string ZeilenumbruchAlsLeerzeichen(std::string_view text);

} // namespace rimbel
