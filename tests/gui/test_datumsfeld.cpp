// The date picker typed and clicked as a user does: the events go to the
// widget under the pointer or with the focus, as the window system sends them.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "ui/datumsfeld.h"

using namespace rimbel;

class TestDatumsfeld : public QObject {
    Q_OBJECT

    struct Fenster {
        QWidget wurzel;
        QLineEdit *davor = new QLineEdit(&wurzel);
        Datumsfeld *datum = new Datumsfeld(&wurzel);
        QPushButton *danach = new QPushButton(QStringLiteral("danach"), &wurzel);
        Fenster()
        {
            auto *l = new QVBoxLayout(&wurzel);
            l->addWidget(davor);
            l->addWidget(datum);
            l->addWidget(danach);
            datum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
            datum->setMinimumDate(QDate(100, 1, 1));
            datum->setMaximumDate(QDate(9999, 12, 31));
        }
    };

    // A point over the digit at text position `stelle`.
    static QPoint ueber(QLineEdit *feld, int stelle)
    {
        for (int x = 0; x < feld->width(); ++x)
            if (feld->cursorPositionAt(QPoint(x, feld->height() / 2)) == stelle + 1)
                return {x - 2, feld->height() / 2};
        qFatal("position %d not found", stelle);
    }

  private slots:
    // How the picker is entered (Tab, or a click on a digit of day, month or
    // year), what is typed, and what it holds then.
    void tippen_data()
    {
        QTest::addColumn<QDate>("vorher");
        QTest::addColumn<int>("klickStelle"); // -1: Tab
        QTest::addColumn<QString>("tasten");
        QTest::addColumn<QDate>("nachher");
        QTest::addColumn<int>("meldungen");
        const QDate feb(2024, 2, 10);
        QTest::newRow("Tab, 18.12.1980") << feb << -1 << "18.12.1980" << QDate(1980, 12, 18) << 0;
        QTest::newRow("Klick auf den Tag, 18.12.1980")
            << feb << 1 << "18.12.1980" << QDate(1980, 12, 18) << 0;
        QTest::newRow("Klick auf das Jahr, 1975") << feb << 8 << "1975" << QDate(1975, 2, 10) << 0;
        QTest::newRow("Klick auf den Monat, 7") << feb << 3 << "7" << QDate(2024, 7, 10) << 0;
        QTest::newRow("einstellig mit Punkt: 5.3.1999") << feb << -1 << "5.3.1999" << QDate(1999, 3, 5) << 0;
        QTest::newRow("Punkte ohne Ziffern wechseln das Feld")
            << feb << -1 << "..2001" << QDate(2001, 2, 10) << 0;
        QTest::newRow("mit Schrägstrich und Leerzeichen")
            << feb << -1 << "1/1 2030" << QDate(2030, 1, 1) << 0;
        QTest::newRow("weitere Punkte bleiben im Feld")
            << feb << -1 << "18.12.1980..." << QDate(1980, 12, 18) << 0;
        // Days a month does not have are refused, never made to fit.
        QTest::newRow("31.02. abgelehnt") << QDate(2024, 3, 15) << -1 << "31.02" << QDate(2024, 3, 31) << 1;
        QTest::newRow("30 im Februar abgelehnt") << feb << -1 << "30" << feb << 1;
        QTest::newRow("29.02. in ein Nicht-Schaltjahr abgelehnt")
            << QDate(2024, 2, 29) << 8 << "1975" << QDate(2024, 2, 29) << 1;
        QTest::newRow("Monat 13 gilt nicht") << feb << 3 << "13" << feb << 0;
        QTest::newRow("Tag 00 gilt nicht") << feb << -1 << "00" << feb << 0;
        // Two digits of a year are the nearest such year around today (the
        // 16.12.2026 here), one or three are refused.
        QTest::newRow("zweistellig mit Enter: 1.5.27") << feb << -1 << "1.5.27\r" << QDate(2027, 5, 1) << 0;
        QTest::newRow("zweistellig mit Enter: 18.12.80")
            << feb << -1 << "18.12.80\r" << QDate(1980, 12, 18) << 0;
        QTest::newRow("zweistellig, Tag fehlt im Jahr")
            << feb << -1 << "29.2.25\r" << QDate(2024, 2, 29) << 1;
        QTest::newRow("drei Ziffern mit Enter") << feb << 8 << "198\r" << feb << 1;
        QTest::newRow("eine Ziffer mit Enter") << feb << 8 << "7\r" << feb << 1;
    }
    void tippen()
    {
        QFETCH(QDate, vorher);
        QFETCH(int, klickStelle);
        QFETCH(QString, tasten);
        QFETCH(QDate, nachher);
        QFETCH(int, meldungen);
        Fenster f;
        f.datum->setDate(vorher);
        f.datum->setzeHeute(QDate(2026, 12, 16));
        f.wurzel.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.wurzel));
        QSignalSpy abgelehnt(f.datum, &Datumsfeld::abgelehnt);
        if (klickStelle < 0) {
            f.davor->setFocus();
            QTest::keyClick(f.davor, Qt::Key_Tab);
        } else {
            auto *text = qobject_cast<QLineEdit *>(f.datum->childAt(f.datum->rect().center()));
            QVERIFY(text);
            QTest::mouseClick(text, Qt::LeftButton, {}, ueber(text, klickStelle));
        }
        QVERIFY(f.datum->hasFocus());
        for (const QChar c : tasten) {
            if (c == QLatin1Char('\r'))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        QCOMPARE(f.datum->date(), nachher);
        QCOMPARE(abgelehnt.size(), meldungen);
        QVERIFY2(f.datum->hasFocus(), "Der Fokus hat das Datumsfeld verlassen");
        // Tab still leaves it in one step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.danach);
    }

    // Leaving the field with a year of two digits takes it as Return does;
    // another part of a year is refused, and the field shows its date again.
    void jahrBeimVerlassen_data()
    {
        QTest::addColumn<QString>("tasten");
        QTest::addColumn<QDate>("nachher");
        QTest::addColumn<int>("meldungen");
        QTest::newRow("1.5.27") << "1.5.27" << QDate(2027, 5, 1) << 0;
        QTest::newRow("1.5.76") << "1.5.76" << QDate(1976, 5, 1) << 0;
        QTest::newRow("1.5.198") << "1.5.198" << QDate(2024, 5, 1) << 1;
    }
    void jahrBeimVerlassen()
    {
        QFETCH(QString, tasten);
        QFETCH(QDate, nachher);
        QFETCH(int, meldungen);
        Fenster f;
        f.datum->setDate(QDate(2024, 2, 10));
        f.datum->setzeHeute(QDate(2026, 12, 16));
        f.wurzel.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.wurzel));
        QSignalSpy abgelehnt(f.datum, &Datumsfeld::abgelehnt);
        f.davor->setFocus();
        QTest::keyClick(f.davor, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), tasten);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.danach);
        QCOMPARE(f.datum->date(), nachher);
        QCOMPARE(f.datum->text(), nachher.toString(QStringLiteral("dd.MM.yyyy")));
        QCOMPARE(abgelehnt.size(), meldungen);
    }

    // A click chooses the field under the pointer and selects it whole.
    void klickWaehltFeld_data()
    {
        QTest::addColumn<int>("stelle");
        QTest::addColumn<QString>("auswahl");
        QTest::newRow("Tag") << 0 << "10";
        QTest::newRow("Monat") << 4 << "02";
        QTest::newRow("Jahr, erste Ziffer") << 6 << "2024";
        QTest::newRow("Jahr, letzte Ziffer") << 9 << "2024";
    }
    void klickWaehltFeld()
    {
        QFETCH(int, stelle);
        QFETCH(QString, auswahl);
        Fenster f;
        f.datum->setDate(QDate(2024, 2, 10));
        f.wurzel.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.wurzel));
        auto *text = qobject_cast<QLineEdit *>(f.datum->childAt(f.datum->rect().center()));
        QVERIFY(text);
        QTest::mouseClick(text, Qt::LeftButton, {}, ueber(text, stelle));
        QCOMPARE(text->selectedText(), auswahl);
        // Right and Left stay inside.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(text->selectedText(), QStringLiteral("2024"));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(text->selectedText(), QStringLiteral("10"));
        QVERIFY(f.datum->hasFocus());
    }
};

QTEST_MAIN(TestDatumsfeld)
#include "test_datumsfeld.moc"
