#include <QtTest>

class Platzhalter : public QObject {
    Q_OBJECT
private slots:
    void leer() {}
};

QTEST_MAIN(Platzhalter)
#include "test_form1.moc"
