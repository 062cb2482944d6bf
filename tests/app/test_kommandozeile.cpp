/*
 * Checks the command-line parser against tables of accepted and refused argument lists, then the
 * text filter for terminals, and last whether the written documentation keeps up with the help.
 * Both parser tables go through Lesen, which turns a list of strings into the argc and argv that a
 * main function would get. An accepted row compares the parsed fields with an empty error, a
 * refused row compares the full German message. The documentation tests read two files whose paths
 * come from the macros RIMBEL_HANDBUCH and RIMBEL_ERGAENZUNG, so the build has to define these
 * along with RIMBEL_VERSION.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/kommandozeile.h"

using namespace rimbel;

namespace {

// Takes the list by value because it changes it and hands out writable pointers into it. Strings
// and pointer array die on return, so an Aufruf that still pointed into argv would dangle in the
// tests.
Aufruf Lesen(std::vector<std::string> argumente)
{
    // Has to come before the pointers are collected: inserting at the front moves the strings,
    // which would leave earlier pointers invalid. The name fills argv[0], which getopt skips.
    argumente.insert(argumente.begin(), "rimbel");
    std::vector<char *> argv;
    for (auto &a : argumente)
        argv.push_back(a.data());
    // As in main, argv[argc] is null. The count is taken from argumente and leaves this entry out:
    // {"--list"} gives argc 2 and three pointers.
    argv.push_back(nullptr);
    return AufrufLesen(static_cast<int>(argumente.size()), argv.data());
}

// Rows are filled by position, so one that sets benachrichtigung must also spell out datum and
// autostart before it. The defaults mean "not given", which lets most rows stop after modus; a new
// field belongs at the end for the same reason.
struct Gueltig {
    const char *name;
    std::vector<std::string> argumente;
    Modus modus;
    std::optional<Tag> datum = std::nullopt;
    std::string autostart = {};
    std::string benachrichtigung = {};
    std::string verzeichnis = {};
};

class AufrufGueltig : public testing::TestWithParam<Gueltig> {};

// Compares all the value fields even when the row names just a mode, so an option that leaks a
// value into a foreign field is noticed too.
TEST_P(AufrufGueltig, Modus)
{
    const Gueltig &f = GetParam();
    const Aufruf a = Lesen(f.argumente);
    EXPECT_EQ(a.fehler, "");
    EXPECT_EQ(a.modus, f.modus);
    EXPECT_EQ(a.datum, f.datum);
    EXPECT_EQ(a.autostart, f.autostart);
    EXPECT_EQ(a.benachrichtigung, f.benachrichtigung);
    EXPECT_EQ(a.verzeichnis, f.verzeichnis);
}

// An abbreviation is accepted as soon as it fits a single option: "--abgleich-w" does, while
// "--abgl" stands in the table of refused input. Repeating the same mode is harmless, unlike
// mixing two. The lambda turns the row's name into the test name, so names must be unique in the
// table and hold just ASCII letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Faelle, AufrufGueltig,
    testing::Values(
        Gueltig{"OhneArgument", {}, Modus::Fenster}, Gueltig{"Auto", {"-auto"}, Modus::Auto},
        Gueltig{"Liste", {"--list"}, Modus::Liste},
        Gueltig{
            "ListeMitDatum", {"--list", "--datum", "24.12.2026"}, Modus::Liste, TagAusDatum(2026, 12, 24)},
        Gueltig{
            "DatumZuerstIsoGleich", {"--datum=2026-02-28", "--list"}, Modus::Liste, TagAusDatum(2026, 2, 28)},
        Gueltig{"Abgekuerzt", {"--li", "--dat", "1.3.2024"}, Modus::Liste, TagAusDatum(2024, 3, 1)},
        Gueltig{"AutostartEin", {"--autostart", "ein"}, Modus::Autostart, std::nullopt, "ein"},
        Gueltig{"AutostartAusGleich", {"--autostart=aus"}, Modus::Autostart, std::nullopt, "aus"},
        Gueltig{"Benachrichtigen", {"--benachrichtigen"}, Modus::Benachrichtigen},
        Gueltig{"BenachrichtigenMitVerzeichnis",
                {"--verzeichnis", "/home/anna/Ter mine", "--benachrichtigen"},
                Modus::Benachrichtigen,
                std::nullopt,
                "",
                "",
                "/home/anna/Ter mine"},
        Gueltig{"BenachrichtigungEin",
                {"--benachrichtigung=ein"},
                Modus::Benachrichtigung,
                std::nullopt,
                "",
                "ein"},
        Gueltig{"HilfeKurz", {"-h"}, Modus::Hilfe}, Gueltig{"HilfeLang", {"--help"}, Modus::Hilfe},
        Gueltig{"Version", {"--version"}, Modus::Version},
        Gueltig{"ZweimalDasselbe", {"--list", "--list"}, Modus::Liste},
        // The whole name wins over the longer one it begins.
        Gueltig{"Abgleich", {"--abgleich", "kalender"}, Modus::Abgleich},
        Gueltig{"AbgleichWechseln", {"--abgleich-wechseln=kalender"}, Modus::AbgleichWechseln},
        Gueltig{"AbgleichWechselnAbgekuerzt", {"--abgleich-w", "kalender"}, Modus::AbgleichWechseln}),
    [](const auto &info) { return std::string(info.param.name); });

struct Falsch {
    const char *name;
    std::vector<std::string> argumente;
    const char *meldung; // exactly, so that it names what was wrong
};

class AufrufFalsch : public testing::TestWithParam<Falsch> {};

// Looks at the message alone; what the other fields hold after an error is not laid down here.
TEST_P(AufrufFalsch, MeldungNenntDenFehler)
{
    EXPECT_EQ(Lesen(GetParam().argumente).fehler, GetParam().meldung);
}

// "--auto" counts as an abbreviation of --autostart, hence the complaint about a missing value and
// not about an unknown option. After "--" the word "-auto" is an ordinary argument, whereas {"x",
// "-auto"} is refused for -auto before x is mentioned. A short form is reported by its long name,
// so "-h" appears as --help. 29.02.2027 has the right format but does not exist, as 2027 is no
// leap year.
INSTANTIATE_TEST_SUITE_P(
    Faelle, AufrufFalsch,
    testing::Values(
        Falsch{"UnbekannteLange", {"--liste"}, "Unbekannte Option '--liste'."},
        Falsch{"UnbekannteLangeMitWert", {"--farbe=rot"}, "Unbekannte Option '--farbe'."},
        Falsch{"UnbekannteKurze", {"-x"}, "Unbekannte Option '-x'."},
        // Log-in entries rely on "-auto" exactly; getopt would read these
        // as clusters of short options.
        Falsch{"AutoGross", {"-AUTO"}, "Unbekannte Option '-A'."},
        Falsch{"KurzA", {"-a"}, "Unbekannte Option '-a'."},
        Falsch{"KurzU", {"-u"}, "Unbekannte Option '-u'."},
        Falsch{"AutoDoppelstrich", {"--auto"}, "--autostart erwartet einen Wert: ein|aus."},
        Falsch{"AutoNichtAllein", {"-auto", "--list"}, "-auto steht nur allein, ohne weitere Argumente."},
        Falsch{"AutoAlsZweites", {"x", "-auto"}, "-auto steht nur allein, ohne weitere Argumente."},
        Falsch{"AutoNachEnde", {"--", "-auto"}, "Unerwartetes Argument '-auto'."},
        Falsch{"Ueberzaehlig", {"--list", "save.csv"}, "Unerwartetes Argument 'save.csv'."},
        Falsch{"NurArgument", {"zwei Worte"}, "Unerwartetes Argument 'zwei Worte'."},
        Falsch{"WertOhneRecht", {"--list=ja"}, "--list erwartet keinen Wert."},
        Falsch{"WertBeiKurzerOption", {"--help=ja"}, "--help erwartet keinen Wert."},
        Falsch{"DatumOhneWert", {"--list", "--datum"}, "--datum erwartet einen Wert: DATUM."},
        Falsch{"DatumOhneListe", {"--datum", "1.1.2027"}, "--datum gilt nur zusammen mit --list."},
        Falsch{"DatumGibtEsNicht",
               {"--list", "--datum", "29.02.2027"},
               "--datum: '29.02.2027' ist kein gültiges Datum (TT.MM.JJJJ oder JJJJ-MM-TT)."},
        Falsch{"DatumFormat",
               {"--list", "--datum", "2027/01/01"},
               "--datum: '2027/01/01' ist kein gültiges Datum (TT.MM.JJJJ oder JJJJ-MM-TT)."},
        Falsch{
            "AutostartWert", {"--autostart", "an"}, "--autostart erwartet \"ein\" oder \"aus\", nicht 'an'."},
        Falsch{"BenachrichtigungWert",
               {"--benachrichtigung", "täglich"},
               "--benachrichtigung erwartet \"ein\" oder \"aus\", nicht 'täglich'."},
        Falsch{"VerzeichnisOhneBenachrichtigen",
               {"--list", "--verzeichnis", "/tmp"},
               "--verzeichnis gilt nur zusammen mit --benachrichtigen."},
        Falsch{"VerzeichnisLeer", {"--benachrichtigen", "--verzeichnis="}, "Der Verzeichnisname ist leer."},
        Falsch{"BenachrichtigenUndListe",
               {"--benachrichtigen", "--list"},
               "--benachrichtigen und --list lassen sich nicht zusammen angeben."},
        Falsch{"ZweiModi",
               {"--list", "--autostart", "ein"},
               "--list und --autostart lassen sich nicht zusammen angeben."},
        Falsch{"Mehrdeutig",
               {"--abgl", "kalender"},
               "'--abgl' ist mehrdeutig: --abgleich, --abgleich-wechseln."},
        Falsch{"WechselnOhneOrdner",
               {"--abgleich-wechseln"},
               "--abgleich-wechseln erwartet einen Wert: ORDNER."},
        Falsch{"AbgleichUndWechseln",
               {"--abgleich", "a", "--abgleich-wechseln", "b"},
               "--abgleich und --abgleich-wechseln lassen sich nicht zusammen angeben."},
        Falsch{"HilfeUndVersion",
               {"--version", "-h"},
               "--version und --help lassen sich nicht zusammen angeben."}),
    [](const auto &info) { return std::string(info.param.name); });

// getopt keeps state between calls; a second parse must start afresh.
TEST(Aufruf, ZweiterAufrufBeginntVorn)
{
    // Ends in an error after one good option, the case most likely to leave a position behind. If
    // that position survived, the next call with its shorter argv could find no option at all and
    // report Fenster.
    EXPECT_NE(Lesen({"--list", "-x"}).fehler, "");
    EXPECT_EQ(Lesen({"--list"}).modus, Modus::Liste);
    EXPECT_EQ(Lesen({"--list"}).fehler, "");
}

// roh is a std::string and not a char pointer so that a row can contain a null byte.
struct Anzeige {
    const char *name;
    std::string roh;
    std::string angezeigt;
};

class Terminaltext : public testing::TestWithParam<Anzeige> {};

TEST_P(Terminaltext, SteuerzeichenWerdenFragezeichen)
{
    EXPECT_EQ(Anzeigbar(GetParam().roh), GetParam().angezeigt);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Terminaltext,
    testing::Values(Anzeige{"Unveraendert", "Jürgen Müller (66 Jahre) ***", "Jürgen Müller (66 Jahre) ***"},
                    Anzeige{"TabBleibt", "a\tb", "a\tb"},
                    Anzeige{"Farbe", "\x1b[31mrot\x1b[0m", "?[31mrot?[0m"},
                    Anzeige{"C0", std::string("\x00\x01\x07\x08\x0a\x0d\x1f", 7), "???????"},
                    Anzeige{"Del", "a\x7f", "a?"},
                    // C1 as UTF-8: CSI (U+009B) opens an escape sequence too.
                    Anzeige{"C1",
                            "\xc2\x80\xc2\x9b"
                            "31m\xc2\x9f",
                            "??31m?"},
                    // The first characters after C1 are ordinary text.
                    Anzeige{"NachC1", "\xc2\xa0\xc2\xa9\xe2\x82\xac", "\xc2\xa0\xc2\xa9\xe2\x82\xac"},
                    Anzeige{"KeinUtf8",
                            "a\x9b"
                            "b\xc3",
                            "a?b?"}),
    [](const auto &info) { return std::string(info.param.name); });

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A file that does
// not open therefore gives a failure with its path and an empty string, and the searches in the
// caller fail after it.
std::string Datei(const char *pfad)
{
    std::ifstream ein(pfad, std::ios::binary);
    EXPECT_TRUE(ein.good()) << pfad;
    return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

// The help is built from the option table; the manual page and the bash
// completion are written by hand and must not fall behind it.
TEST(Dokumentation, NenntJedeOptionDerHilfe)
{
    const std::string hilfe = Hilfetext();
    std::set<std::string> optionen; // every "--word" in the help
    // Each search resumes behind the two hyphens just found, not behind the name.
    for (auto pos = hilfe.find("--"); pos != std::string::npos; pos = hilfe.find("--", pos + 2)) {
        auto ende = pos + 2;
        // A hyphen inside a name belongs to it ("--abgleich-wechseln").
        const auto buchstabe = [&](std::size_t i) {
            return i < hilfe.size() && hilfe[i] >= 'a' && hilfe[i] <= 'z';
        };
        // A hyphen is taken only between letters: "--ab-cd," gives "--ab-cd", while "--ab- " stops
        // at "--ab". The last condition keeps a third hyphen from starting a name. Reading
        // hilfe[ende] at the very end is defined and gives a null character, which ends the loop.
        while (buchstabe(ende) || (hilfe[ende] == '-' && buchstabe(ende + 1) && ende > pos + 2))
            ++ende;
        // A bare "--" has no name and is left out.
        if (ende > pos + 2)
            optionen.insert(hilfe.substr(pos, ende - pos));
    }
    // Without a lower bound, a scan that found nothing would let the loop below pass without
    // checking a single option.
    ASSERT_GE(optionen.size(), 5u) << hilfe;

    const std::string handbuch = Datei(RIMBEL_HANDBUCH);
    const std::string ergaenzung = Datei(RIMBEL_ERGAENZUNG);
    for (const std::string &o : optionen) {
        // roff writes every hyphen of an option as "\-".
        std::string roff;
        // "--list" becomes "\-\-list". Both branches must be std::string, since a literal and a
        // string have no common type with char.
        for (char c : o)
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(handbuch.find(roff), std::string::npos) << o << " fehlt in rimbel.1";
        EXPECT_NE(ergaenzung.find(o), std::string::npos) << o << " fehlt in der bash-Vervollständigung";
    }
    // The preprocessor joins the pieces, so RIMBEL_VERSION must be a string literal. The quotes
    // are part of the search: a longer version that merely begins with the same digits does not
    // match.
    EXPECT_NE(handbuch.find("\"rimbel " RIMBEL_VERSION "\""), std::string::npos)
        << "rimbel.1 nennt eine andere Version";
}

TEST(Dokumentation, Version)
{
    EXPECT_EQ(Versionstext(), "rimbel " RIMBEL_VERSION "\n");
}

} // namespace
