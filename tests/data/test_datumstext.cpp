/*
 * Pins down the conversion between calendar dates, day numbers and text, and the strict reading of
 * whole numbers. Day numbers count from 1 January 1970 and go negative before it; the first test
 * ties TagAusDatum to fixed numbers, and later date tests use that function to state what they
 * expect. Accepted and rejected texts sit in value lists that feed parameterized tests, so a new
 * case is one more list entry. Rejected input must raise Konvertierungsfehler with the text quoted
 * in the message.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "data/datumstext.h"
#include "data/fehler.h"

using namespace rimbel;

TEST(Datumstext, TagesnummerHinUndZurueck)
{
    EXPECT_EQ(TagAusDatum(1970, 1, 1), 0);
    // 30 years of 365 days plus 7 leap days give 10957 for 1 January 2000; 31 days of January and
    // 29 of February lead to 11017.
    EXPECT_EQ(TagAusDatum(2000, 3, 1), 11017);
    EXPECT_EQ(TagAusDatum(1969, 12, 31), -1);
    for (Tag t = TagAusDatum(1, 1, 1); t <= TagAusDatum(9999, 12, 31); t += 97) {
        const Kalenderdatum d = DatumAusTag(t);
        // Checked before the way back, because an impossible date could still convert to the right
        // number and hide the mistake.
        ASSERT_TRUE(GueltigesDatum(d.jahr, d.monat, d.tag)) << t;
        ASSERT_EQ(TagAusDatum(d.jahr, d.monat, d.tag), t);
    }
}

TEST(Datumstext, SchaltjahrUndMonatslaenge)
{
    EXPECT_TRUE(IstSchaltjahr(2000));
    EXPECT_FALSE(IstSchaltjahr(1900));
    EXPECT_TRUE(IstSchaltjahr(2024));
    EXPECT_FALSE(IstSchaltjahr(2023));
    EXPECT_EQ(TageImMonat(2024, 2), 29);
    EXPECT_EQ(TageImMonat(2023, 2), 28);
    EXPECT_EQ(TageImMonat(2023, 4), 30);
    EXPECT_EQ(TageImMonat(2023, 12), 31);
}

// Two digits of a year name the nearest such year around today, never the
// year a field showed before.
struct ZweistelligesJahr {
    Kalenderdatum heute;
    int ziffern;
    int jahr;
};

class JahrZweistellig : public ::testing::TestWithParam<ZweistelligesJahr> {};

TEST_P(JahrZweistellig, NaechstesJahrUmHeute)
{
    const ZweistelligesJahr &f = GetParam();
    EXPECT_EQ(JahrAusZweiZiffern(f.ziffern, TagAusDatum(f.heute.jahr, f.heute.monat, f.heute.tag)), f.jahr);
}

// A tie goes to the past: on 1 January 2026, 76 is 50 years away as 1976 and as 2076, and 1976 is
// expected. 75 gives 2075, since 1975 is 51 years back.
INSTANTIATE_TEST_SUITE_P(
    Faelle, JahrZweistellig,
    ::testing::Values(ZweistelligesJahr{{2026, 12, 16}, 27, 2027},
                      ZweistelligesJahr{{2026, 12, 16}, 80, 1980},
                      ZweistelligesJahr{{2026, 12, 16}, 26, 2026}, ZweistelligesJahr{{2026, 12, 16}, 0, 2000},
                      // 50 back and 49 ahead: the edges.
                      ZweistelligesJahr{{2026, 1, 1}, 75, 2075}, ZweistelligesJahr{{2026, 1, 1}, 76, 1976},
                      ZweistelligesJahr{{1999, 6, 1}, 3, 2003}, ZweistelligesJahr{{1999, 6, 1}, 49, 1949},
                      ZweistelligesJahr{{2090, 6, 1}, 10, 2110}, ZweistelligesJahr{{2090, 6, 1}, 40, 2040}));

TEST(Datumstext, WirdImmerTagMonatJahrGeschrieben)
{
    EXPECT_EQ(DatumText(TagAusDatum(2003, 2, 1)), "01.02.2003");
    EXPECT_EQ(DatumText(TagAusDatum(1900, 12, 24)), "24.12.1900");
    EXPECT_EQ(DatumText(TagAusDatum(2024, 2, 29)), "29.02.2024");
    EXPECT_EQ(DatumText(TagAusDatum(987, 7, 5)), "05.07.0987");
}

struct Datumsfall {
    const char *text;
    int jahr, monat, tag;
};

// GoogleTest finds this overload through the argument's namespace and prints the text instead of
// the raw bytes of the struct.
void PrintTo(const Datumsfall &f, std::ostream *os)
{
    *os << "'" << f.text << "'";
}

class DatumLesen : public testing::TestWithParam<Datumsfall> {};

TEST_P(DatumLesen, ErgibtDenTag)
{
    const Datumsfall f = GetParam();
    EXPECT_EQ(TextZuDatum(f.text), TagAusDatum(f.jahr, f.monat, f.tag)) << f.text;
}

INSTANTIATE_TEST_SUITE_P(
    Formen, DatumLesen,
    testing::Values(Datumsfall{"24.12.2003", 2003, 12, 24}, Datumsfall{"1.2.2003", 2003, 2, 1},
                    Datumsfall{"01.2.2003", 2003, 2, 1}, Datumsfall{"1.02.2003", 2003, 2, 1},
                    Datumsfall{"  24.12.2003  ", 2003, 12, 24}, Datumsfall{"2003-12-24", 2003, 12, 24},
                    Datumsfall{" 2024-02-29 ", 2024, 2, 29}, Datumsfall{"29.02.2000", 2000, 2, 29},
                    Datumsfall{"31.12.9999", 9999, 12, 31}, Datumsfall{"01.01.0001", 1, 1, 1}));

class DatumUngueltig : public testing::TestWithParam<const char *> {};

TEST_P(DatumUngueltig, WirftMitDemTextInDerMeldung)
{
    const std::string text = GetParam();
    try {
        TextZuDatum(text);
        FAIL() << "kein Fehler für '" << text << "'";
    } catch (const Konvertierungsfehler &f) {
        // The message must carry the text as it was passed in, so the entry of three blanks keeps
        // them between the quotes.
        EXPECT_EQ(std::string(f.what()), "'" + text + "' ist kein gültiges Datum.");
    }
}

// Near misses of the accepted forms: the dotted form takes one or two digits for day and month but
// needs four for the year, the dashed form needs two digits for month and day, and blanks are
// allowed only around the date.
INSTANTIATE_TEST_SUITE_P(Texte, DatumUngueltig,
                         testing::Values("31.02.2003", "29.02.1900", "29.02.2023", "00.01.2003", "01.00.2003",
                                         "32.01.2003", "01.13.2003", "", "   ", "24.12.03", "24.12.20033",
                                         "124.12.2003", "24.123.2003", "24.12.2003x", "24-12-2003",
                                         "24/12/2003", "2003-1-24", "2003-12-4", "2003-12-245", "24. 12.2003",
                                         "24.12.2003.", "+1.1.2003", "01.01.0000", "2003-02-30", "abc",
                                         "24.12.2003 10:00"));

TEST(Zahl, GueltigeFormen)
{
    EXPECT_EQ(TextZuZahl("7"), 7);
    EXPECT_EQ(TextZuZahl("  42 "), 42);
    EXPECT_EQ(TextZuZahl("-3"), -3);
    EXPECT_EQ(TextZuZahl("+3"), 3);
    EXPECT_EQ(TextZuZahl("007"), 7);
    EXPECT_EQ(TextZuZahl("2147483647"), INT_MAX);
    EXPECT_EQ(TextZuZahl("-2147483648"), INT_MIN);
    // Leading zeros must not count towards overflow: 23 digits, yet the value is 1.
    EXPECT_EQ(TextZuZahl("00000000000000000000001"), 1);
    EXPECT_TRUE(IstGanzeZahl(" -0 "));
}

class ZahlUngueltig : public testing::TestWithParam<const char *> {};

TEST_P(ZahlUngueltig, WirftMitDemTextInDerMeldung)
{
    const std::string text = GetParam();
    EXPECT_FALSE(IstGanzeZahl(text));
    try {
        TextZuZahl(text);
        FAIL() << "kein Fehler für '" << text << "'";
    } catch (const Konvertierungsfehler &f) {
        EXPECT_EQ(std::string(f.what()), "'" + text + "' ist keine gültige ganze Zahl.");
    }
}

// 2147483648 and -2147483649 lie one step outside the range of int. The last entry is a
// superscript two in UTF-8, which looks like a digit but is not an ASCII one.
INSTANTIATE_TEST_SUITE_P(Texte, ZahlUngueltig,
                         testing::Values("7.5", "", " ", "-", "+", "2147483648", "-2147483649",
                                         "99999999999999999999", "1 2", "- 1", "0x10", "1e3", "7a", "--1",
                                         "Zeilen", "\xc2\xb2"));
