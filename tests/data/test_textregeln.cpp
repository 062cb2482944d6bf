// The text rules every reader and writer of entries shares.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "data/textregeln.h"

using namespace rimbel;

namespace {

struct Zeilenfall {
    const char *name;
    std::string_view text;
    std::vector<std::string_view> zeilen;
};

void PrintTo(const Zeilenfall &f, std::ostream *os)
{
    *os << f.name;
}

class Zeilen : public testing::TestWithParam<Zeilenfall> {};

TEST_P(Zeilen, EndenBeiCrLfCrUndLf)
{
    Zeilenleser leser(GetParam().text);
    std::vector<std::string_view> gelesen;
    std::string_view zeile;
    while (leser.naechste(zeile)) {
        gelesen.push_back(zeile);
        // The number belongs to the line just read and counts from 1.
        EXPECT_EQ(leser.nummer(), static_cast<int>(gelesen.size()));
    }
    EXPECT_EQ(gelesen, GetParam().zeilen);
    // The position counts bytes, and the last line end must be consumed as well, so it finishes at
    // the size of the text.
    EXPECT_EQ(leser.position(), GetParam().text.size());
}

// A line end closes a line and does not open another: "a" and "a\r" both give one line, "\r\n\r\n"
// gives two empty ones, and an empty text gives none.
INSTANTIATE_TEST_SUITE_P(
    Faelle, Zeilen,
    testing::Values(Zeilenfall{"Leer", "", {}}, Zeilenfall{"OhneEnde", "a", {"a"}},
                    Zeilenfall{"CrLf", "a\r\n", {"a"}}, Zeilenfall{"ZweiMitCrLf", "a\r\nb\r\n", {"a", "b"}},
                    Zeilenfall{"LfUndCr", "a\nb\rc", {"a", "b", "c"}},
                    // LF CR is two line ends, CR CR LF too: only CR LF is one.
                    Zeilenfall{"LfCr", "a\n\rb", {"a", "", "b"}},
                    Zeilenfall{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                    Zeilenfall{"LeereZeilen", "\r\n\r\n", {"", ""}}, Zeilenfall{"CrAmEnde", "a\r", {"a"}}),
    [](const testing::TestParamInfo<Zeilenfall> &i) { return std::string(i.param.name); });

TEST(Zeilenleser, SpaehenGehtNichtWeiter)
{
    Zeilenleser leser("eins\r\nzwei\n");
    std::string_view zeile;
    ASSERT_TRUE(leser.naechste(zeile));
    ASSERT_TRUE(leser.spaehen(zeile));
    EXPECT_EQ(zeile, "zwei");
    EXPECT_EQ(leser.nummer(), 1);
    // "eins" with its CR LF takes 6 bytes; peeking at "zwei" must move neither the number nor the
    // position.
    EXPECT_EQ(leser.position(), 6u);
    ASSERT_TRUE(leser.naechste(zeile));
    EXPECT_EQ(zeile, "zwei");
    // The LF closed "zwei", so no empty line follows it.
    EXPECT_FALSE(leser.spaehen(zeile));
}

TEST(Textregeln, BeschnittenNimmtLeerzeichenUndTabulatoren)
{
    EXPECT_EQ(Beschnitten(" \tAnna Berg\t "), "Anna Berg");
    EXPECT_EQ(Beschnitten(" \t "), "");
    EXPECT_EQ(Beschnitten("\u00a0x"), "\u00a0x"); // only ASCII blanks
    // Line ends are not blanks here and stay.
    EXPECT_EQ(Beschnitten("a\r\n"), "a\r\n");
}

TEST(Textregeln, JederZeilenumbruchWirdEinLeerzeichen)
{
    // A line end becomes one space whatever its length: in "a\r\r\nb" the lone CR and the CR LF
    // pair make two.
    const struct {
        std::string_view ein, aus;
    } faelle[] = {
        {"a\r\nb", "a b"},    {"a\nb", "a b"}, {"a\rb", "a b"},  {"a\n\rb", "a  b"},
        {"a\r\r\nb", "a  b"}, {"\r\n", " "},   {"ohne", "ohne"},
    };
    for (const auto &f : faelle) {
        EXPECT_EQ(ZeilenumbruchAlsLeerzeichen(f.ein), f.aus) << f.ein;
        // Replacing a line end changes the text, so input and output differ exactly when there was
        // one; "ohne" covers the case without.
        EXPECT_EQ(HatZeilenumbruch(f.ein), f.ein != f.aus) << f.ein;
        EXPECT_FALSE(HatZeilenumbruch(ZeilenumbruchAlsLeerzeichen(f.ein)));
    }
}

} // namespace
