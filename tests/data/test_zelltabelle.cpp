/*
 * Checks the cell grid behind both kinds of table: resizing, bounds, swapping rows and clearing.
 * Cells are addressed by column, then row, and row 0 is kept for the column heads, so data starts
 * at row 1.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/zelltabelle.h"

using namespace rimbel;

TEST(ZellTabelle, ZeilenzahlWaechstLeerUndSchrumpftVonHinten)
{
    ZellTabelle t(Tabellenart::Termine, 4, 3);
    t.setzeZelle(3, 1, "eins");
    t.setzeZelle(3, 2, "zwei");
    t.setzeZeilenzahl(5);
    EXPECT_EQ(t.zeilenzahl(), 5);
    // The head row does not count: 5 rows hold 4 of data.
    EXPECT_EQ(t.datenzeilen(), 4);
    EXPECT_EQ(t.zeile(4), Zeile{});
    t.setzeZeilenzahl(2);
    EXPECT_EQ(t.zelle(3, 1), "eins");
    EXPECT_THROW(t.zelle(3, 2), std::out_of_range);
    // A negative count is taken as 0, and the data rows then stop at 0 instead of reaching -1.
    t.setzeZeilenzahl(-1);
    EXPECT_EQ(t.zeilenzahl(), 0);
    EXPECT_EQ(t.datenzeilen(), 0);
}

TEST(ZellTabelle, ZugriffeSindGeprueft)
{
    ZellTabelle liste(Tabellenart::Erinnerungen, 2, 2);
    EXPECT_THROW(liste.zelle(2, 0), std::out_of_range); // only two columns
    EXPECT_THROW(liste.setzeZelle(-1, 0, "x"), std::out_of_range);
    EXPECT_THROW(liste.zeile(2), std::out_of_range);
    // Both rows must exist; the valid 1 does not make up for 2.
    EXPECT_THROW(liste.tauscheZeilen(1, 2), std::out_of_range);
    EXPECT_THROW(ZellTabelle(Tabellenart::Termine, 5, 1), std::invalid_argument);
}

TEST(ZellTabelle, TauschenLeerenUndKoepfe)
{
    ZellTabelle t(Tabellenart::Termine, 4, 3);
    KoepfeSetzen(t);
    t.zeile(1) = {"01.01.2024", "#", "7", "a"};
    t.zeile(2) = {"02.01.2024", "*", "3", "b"};
    t.tauscheZeilen(1, 2);
    EXPECT_EQ(t.zeile(1), (Zeile{"02.01.2024", "*", "3", "b"}));
    EXPECT_EQ(t.zeile(2), (Zeile{"01.01.2024", "#", "7", "a"}));

    EXPECT_EQ(Koepfe(Tabellenart::Termine), (Zeile{"Datum", "G/T", "Frist", "Information"}));
    EXPECT_EQ(Koepfe(Tabellenart::Erinnerungen), (Zeile{"Datum", "Information", "", ""}));

    // Clearing empties the heads too but keeps the 3 rows.
    t.leeren();
    EXPECT_EQ(t.zeilenzahl(), 3);
    EXPECT_EQ(t.zelle(0, 0), "");
    EXPECT_EQ(t.zelle(3, 2), "");
}
