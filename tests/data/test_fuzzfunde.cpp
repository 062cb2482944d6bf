// Cases the fuzzer (fuzz/) found, kept so they stay fixed in the ordinary build.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/datendatei.h"
#include "data/datumstext.h"
#include "data/tabelle.h"
#include "gemeinsam/ordner.h"

using namespace rimbel;
namespace fs = std::filesystem;

namespace {

using rimbel::test::Lesen;

// Cells whose Windows-1252 bytes happen to form valid UTF-8: written without
// the mark, the reader took them for UTF-8 and gave back other text.
struct Rundreise {
    const char *name;
    std::vector<std::string> zellen; // one row each
    bool mitBom;
    std::string zeileAufDerPlatte; // the data line as saved, line end included
};

void PrintTo(const Rundreise &r, std::ostream *os)
{
    *os << r.name;
}

class SpeichernUndLesen : public testing::TestWithParam<Rundreise> {
  protected:
    rimbel::test::Ordner ordner{"rimbel-funde"};
    std::string dir = ordner.pfad().string();
    std::string pfad = dir + "/save.csv";
};

TEST_P(SpeichernUndLesen, GibtDieselbeTabelle)
{
    const auto &zellen = GetParam().zellen;
    Termintabelle t;
    for (const std::string &zelle : zellen)
        t.eintraege().emplace_back(Zeile{"01.01.2024", "#", "7", zelle});
    GridSpeichern(t, 2147483647, pfad);

    const std::string bytes = Lesen(pfad);
    EXPECT_EQ(bytes.starts_with("\xEF\xBB\xBF"), GetParam().mitBom) << bytes;
    EXPECT_TRUE(bytes.ends_with(GetParam().zeileAufDerPlatte)) << bytes;

    Termintabelle zurueck;
    const Ladeergebnis e = GridLaden(zurueck, pfad, 0);
    EXPECT_EQ(e.tage, 2147483647);
    EXPECT_EQ(Texte(zurueck), Texte(t));
}

INSTANTIATE_TEST_SUITE_P(
    Funde, SpeichernUndLesen,
    testing::Values(
        // Windows-1252 bytes EF BB BF: a byte-order mark in the middle of the file.
        Rundreise{"BomMitten", {"ï»¿-01"}, true, "01.01.2024;#;7;\xC3\xAF\xC2\xBB\xC2\xBF-01\r\n"},
        Rundreise{"UmlautDoppeltKodiert", {"Ã¤"}, true, "01.01.2024;#;7;\xC3\x83\xC2\xA4\r\n"},
        // One character that is not UTF-8 in Windows-1252 settles it: no mark needed.
        Rundreise{"MitEinemUmlautDaneben", {"Ã¤ ü"}, false, "01.01.2024;#;7;\xC3\xA4 \xFC\r\n"},
        // The file is read line by line: a "ü" in another line does not
        // settle how the line with "Ã¤" reads.
        Rundreise{"UmlautInAndererZeile", {"Jürgen", "Ã¤"}, true, "01.01.2024;#;7;\xC3\x83\xC2\xA4\r\n"}),
    [](const testing::TestParamInfo<Rundreise> &i) { return std::string(i.param.name); });

} // namespace
