/*
 * Checks the desktop entries that start the program at log-in by parsing them back, so a mistake
 * in the writer can't hide behind the same mistake in the test. Schluessel takes the raw value of
 * a key from the entry text, StringLesen undoes its escapes, and ExecLesen goes on from there to
 * the argument list. The parameterised tests send one set of awkward paths through both Exec and
 * TryExec. The file tests point XDG_CONFIG_HOME at a scratch directory before they write an entry
 * and put the old value back afterwards, because the environment belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gemeinsam/ordner.h"
#include "system/autostart.h"
#include "system/systemfehler.h"

namespace fs = std::filesystem;
using namespace rimbel;

namespace {

// A value of type string as a desktop reads it.
std::string StringLesen(const std::string &wert)
{
    std::string text;
    for (std::size_t i = 0; i < wert.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept as text, so wert[++i] stays
        // inside the string.
        if (wert[i] == '\\' && i + 1 < wert.size()) {
            const char n = wert[++i];
            // A character without a meaning of its own stands for itself, which is also how a
            // doubled backslash becomes a single one.
            text += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n == 's' ? ' ' : n;
        } else {
            text += wert[i];
        }
    }
    return text;
}

// How a desktop reads an Exec line: first the string escapes, then the
// quoting rules, then the field codes. Written from the desktop-entry rules,
// independently of the writer.
std::vector<std::string> ExecLesen(const std::string &wert)
{
    // Undoing the string escapes first matters: four backslashes in the file are two here, and the
    // quote loop makes one of them.
    const std::string text = StringLesen(wert);
    std::vector<std::string> argumente;
    std::string aktuell;
    // Tells an empty argument from none: a pair of quotes sets it without adding text and still
    // gives an argument, while repeated blanks give nothing.
    bool inArgument = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inArgument = true;
            // Blanks are plain text in here, and an escaped quote does not end the argument. The
            // loop stops on the closing quote itself, which the outer ++i then steps over.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                aktuell += text[i];
            }
            EXPECT_LT(i, text.size()) << "unclosed quote in " << wert;
        } else if (c == ' ') {
            if (inArgument)
                argumente.push_back(aktuell);
            aktuell.clear();
            inArgument = false;
        } else {
            // Outside quotes no reserved character may appear.
            EXPECT_EQ(std::string(" \t\n\"'\\><~|&;$*?#()`").find(c), std::string::npos)
                << "unquoted reserved character in " << wert;
            inArgument = true;
            aktuell += c;
        }
    }
    // The last argument has no blank behind it that would push it.
    if (inArgument)
        argumente.push_back(aktuell);
    // Runs after the split, so a percent sign can't change where arguments end. "100%%" comes out
    // as "100%"; a single one fails the test, since a desktop would put something else in its
    // place.
    for (auto &argument : argumente) {
        std::string ohneFeldcodes;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] == '%') {
                EXPECT_TRUE(i + 1 < argument.size() && argument[i + 1] == '%') << "field code in " << wert;
                ++i;
            }
            ohneFeldcodes += argument[i];
        }
        argument = ohneFeldcodes;
    }
    return argumente;
}

// Returns the value of the first line that starts with the name and '='. The match is tied to the
// start of the line, so a search for Exec passes over TryExec. A missing key gives an empty
// string.
std::string Schluessel(const std::string &eintrag, const std::string &name)
{
    std::istringstream zeilen(eintrag);
    std::string zeile;
    while (std::getline(zeilen, zeile))
        if (zeile.rfind(name + "=", 0) == 0)
            return zeile.substr(name.size() + 1);
    return {};
}

} // namespace

class ExecQuoting : public testing::TestWithParam<std::string> {};

TEST_P(ExecQuoting, PathSurvivesAsOneArgument)
{
    const std::string programm = GetParam();
    const std::string eintrag = AutostartEintrag(programm, "/home/anna/Termine");
    const auto argumente = ExecLesen(Schluessel(eintrag, "Exec"));
    // Stops the test on a wrong count, because the lines below index both elements. A path with a
    // blank that lost its quotes would arrive as more than two arguments.
    ASSERT_EQ(argumente.size(), 2u) << Schluessel(eintrag, "Exec");
    EXPECT_EQ(argumente[0], programm);
    EXPECT_EQ(argumente[1], "-auto");
}

// TryExec is a plain string: the desktop skips the entry once the program
// at exactly this path is gone, whatever characters the path holds.
TEST_P(ExecQuoting, TryExecNamesTheSameProgram)
{
    const std::string programm = GetParam();
    const std::string eintrag = AutostartEintrag(programm, "/home/anna/Termine");
    EXPECT_EQ(StringLesen(Schluessel(eintrag, "TryExec")), programm) << eintrag;
}

// The first path is the plain case. The others each strain a rule: blanks and shell characters
// need quotes, a double quote an escape inside them, a backslash both layers of escapes, a percent
// sign its double, and a newline an escape that keeps the entry's lines intact.
INSTANTIATE_TEST_SUITE_P(Pfade, ExecQuoting,
                         testing::Values("/usr/bin/rimbel", "/opt/mein programm/rimbel", "/tmp/a\"b/rimbel",
                                         "/tmp/$(rm -rf ~)/rimbel", "/tmp/`id`;x/rimbel",
                                         "/tmp/back\\slash/rimbel", "/tmp/100%/%f/rimbel",
                                         "/tmp/neue\nzeile/rimbel", "/tmp/Müller's 'Ordner'/rimbel"));

TEST(Autostart, PlainPathStaysUnquoted)
{
    EXPECT_EQ(ExecArgument("/usr/bin/rimbel"), "/usr/bin/rimbel");
    EXPECT_EQ(ExecArgument("/opt/a b/rimbel"), "\"/opt/a b/rimbel\"");
    // One literal backslash inside quotes is four in the file.
    EXPECT_EQ(ExecArgument("/a\\b"), "\"/a\\\\\\\\b\"");
}

TEST(Autostart, WorkingDirectoryIsEscapedAsString)
{
    const std::string verzeichnis = "/home/anna/Termine mit\\Backslash\nund Zeile";
    const std::string eintrag = AutostartEintrag("/usr/bin/rimbel", verzeichnis);
    // Path has no quoting rules of its own, so undoing the string escapes alone must give back the
    // blank, the backslash and the newline.
    EXPECT_EQ(StringLesen(Schluessel(eintrag, "Path")), verzeichnis);
    // Every key sits on its own line: nothing in the path starts a new key.
    EXPECT_EQ(Schluessel(eintrag, "Type"), "Application");
}

class AutostartDateien : public testing::Test {
  protected:
    void SetUp() override
    {
        // Copied into a string before setenv replaces the value, since the pointer from getenv
        // need not survive that call.
        alt_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ::setenv("XDG_CONFIG_HOME", (basis_ / "konfig").c_str(), 1);
    }
    void TearDown() override
    {
        if (alt_.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", alt_.c_str(), 1);
    }
    rimbel::test::Ordner ordner_{"rimbel-autostart"};
    // Members are built in the order they are declared, so ordner_ has to stay above this line.
    fs::path basis_ = ordner_.pfad();
    std::string alt_;
};

TEST_F(AutostartDateien, OnAndOffPerDirectory)
{
    const std::string a = "/home/anna/Termine", b = "/home/anna/Verein";
    EXPECT_FALSE(AutostartVorhanden(a));

    const std::string pfad = AutostartEinschalten("/usr/bin/rimbel", a);
    EXPECT_EQ(fs::path(pfad).parent_path(), basis_ / "konfig" / "autostart");
    EXPECT_TRUE(AutostartVorhanden(a));
    EXPECT_FALSE(AutostartVorhanden(b)) << "another directory has its own entry";
    std::ifstream datei(pfad);
    std::stringstream inhalt;
    inhalt << datei.rdbuf();
    // The tests above cover the text of an entry; this one only asks that it reaches the disk
    // unchanged.
    EXPECT_EQ(inhalt.str(), AutostartEintrag("/usr/bin/rimbel", a));

    // Switching on again replaces the entry instead of failing.
    EXPECT_EQ(AutostartEinschalten("/usr/local/bin/rimbel", a), pfad);
    EXPECT_TRUE(AutostartAusschalten(a));
    EXPECT_FALSE(AutostartVorhanden(a));
    // With nothing left to remove, the call answers false instead of throwing.
    EXPECT_FALSE(AutostartAusschalten(a));
    EXPECT_FALSE(fs::exists(pfad + ".tmp"));
}

TEST_F(AutostartDateien, FallsBackToHomeWhenConfigHomeIsRelative)
{
    ::setenv("XDG_CONFIG_HOME", "relativ/konfig", 1);
    const std::string heim = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", basis_.c_str(), 1);
    // EXPECT and not ASSERT, so that HOME is put back even after a mismatch. TearDown takes care
    // of XDG_CONFIG_HOME.
    EXPECT_EQ(AutostartVerzeichnis(), (basis_ / ".config" / "autostart").string());
    ::setenv("HOME", heim.c_str(), 1);
}

TEST_F(AutostartDateien, OrdnernameOhneUtf8WirdAbgewiesen)
{
    // The desktop would skip such an entry at every log-in without a word.
    const std::string latin1 = "/home/anna/M\xfcller";
    try {
        AutostartEinschalten("/usr/bin/rimbel", latin1);
        // Reached only if nothing was thrown. ADD_FAILURE lets the test go on to the checks below.
        ADD_FAILURE() << "eingetragen";
    } catch (const Dateifehler &e) {
        EXPECT_NE(std::string(e.what()).find("kein gültiges UTF-8"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(AutostartVorhanden(latin1));
    // The same name in UTF-8 is accepted: the encoding is what counts, not the letter outside
    // ASCII.
    EXPECT_NO_THROW(AutostartEinschalten("/usr/bin/rimbel", "/home/anna/Müller"));
}
