/*
 * Checks the translation between Windows-1252 bytes, code points and UTF-8, and the test for valid
 * UTF-8. Each of the 256 byte values must survive the way to a code point or UTF-8 and back, which
 * also covers the bytes the code page leaves undefined. Text that mixes both encodings is decoded
 * piece by piece.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/kodierung.h"

using namespace rimbel;

TEST(Windows1252, JedesByteKommtZurueck)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        const auto code = static_cast<unsigned char>(b);
        const char32_t cp = AusWindows1252(code);
        ASSERT_EQ(Windows1252Code(cp), code) << b;
        const std::string utf8 = Windows1252ZuUtf8(std::string(1, static_cast<char>(code)));
        ASSERT_TRUE(IstGueltigesUtf8(utf8)) << b;
        char32_t zurueck = 0;
        // The length read must equal the whole string, so one byte yields exactly one character,
        // NUL included.
        ASSERT_EQ(Utf8Zeichen(utf8, 0, zurueck), utf8.size()) << b;
        ASSERT_EQ(Windows1252Code(zurueck), code) << b;
    }
}

TEST(Windows1252, ZuordnungDerSonderzeichen)
{
    EXPECT_EQ(AusWindows1252(0x80), U'€');
    EXPECT_EQ(AusWindows1252(0x8A), U'Š');
    EXPECT_EQ(AusWindows1252(0x9F), U'Ÿ');
    EXPECT_EQ(AusWindows1252(0xE4), U'ä');
    // Undefined in the code page: kept as their C1 code points.
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(AusWindows1252(b), char32_t{b});
    // C1 code points that the code page uses for other characters have no code.
    EXPECT_FALSE(Windows1252Code(0x80).has_value());
    EXPECT_FALSE(Windows1252Code(0x9F).has_value());
    EXPECT_FALSE(Windows1252Code(U'₽').has_value());
    EXPECT_FALSE(Windows1252Code(0x100).has_value());
    EXPECT_EQ(Windows1252ZuUtf8("M\xfcller \x80"), "Müller €");
}

TEST(Utf8, GueltigkeitIstStreng)
{
    struct Fall {
        const char *bytes;
        bool gueltig;
    };
    // The final e of the third entry is written as \x65, since a plain e after \x9f would be read
    // as another hex digit.
    const Fall faelle[] = {
        {"", true},
        {"ASCII", true},
        {"Gr\xc3\xb6\xc3\x9f\x65", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xf4\x8f\xbf\xbf", true}, // U+10FFFF
        {"\xfc", false},            // Windows-1252 ü
        {"\xc3", false},            // cut short
        {"\xe2\x82", false},
        {"\xc0\xaf", false},         // overlong '/'
        {"\xe0\x80\xaf", false},     // overlong
        {"\xed\xa0\x80", false},     // surrogate
        {"\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\x80", false},             // lone continuation byte
        {"\xc3\xa4\xa4", false},
    };
    for (const Fall &f : faelle)
        EXPECT_EQ(IstGueltigesUtf8(f.bytes), f.gueltig) << f.bytes;
}

TEST(Utf8, GemischteBytesWerdenEinzelnGelesen)
{
    // Valid sequences stay as they are and stray bytes are read as Windows-1252: FC becomes ü and
    // 80 becomes €, while the € already in UTF-8 is left alone.
    EXPECT_EQ(GemischtZuUtf8("Müller \xfc \x80 €"), "Müller ü € €");
    EXPECT_EQ(GemischtZuUtf8("\xc3"), "Ã");
    EXPECT_EQ(GemischtZuUtf8("rein"), "rein");
}
