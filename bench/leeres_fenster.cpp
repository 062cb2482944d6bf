// The yardstick for the window program's start: a bare Qt Widgets window with
// one empty table, shown, painted once and saved as a picture, as
// `RIMBEL_FOTO=... rimbel-fenster` does.
//   bench_leeres_fenster BILD.png
#include <cstdio>

#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("Aufruf: bench_leeres_fenster BILD.png\n", stderr);
        return 2;
    }
    QMainWindow fenster;
    QStandardItemModel modell(0, 4);
    auto *tabelle = new QTableView;
    tabelle->setModel(&modell);
    fenster.setCentralWidget(tabelle);
    fenster.resize(437, 369);
    fenster.show();
    QApplication::processEvents();
    return fenster.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
