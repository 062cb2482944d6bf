// One window per data directory, inside one process: the owner and a later
// start talk over the socket (the later start in a thread of its own, as it
// blocks), and the main window answers a handover.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>

#include "data/datumstext.h"
#include "data/uhr.h"
#include "ui/einzelinstanz.h"
#include "ui/nachrichten.h"
#include "ui/unit_rimbelp.h"

using namespace rimbel;
using namespace std::chrono_literals;
using Start = Einzelinstanz::Start;

namespace {

class KeineNachrichten final : public Nachrichten {
  public:
    void hinweis(const QString &text, const QString &) override { texte << text; }
    bool frage(const QString &text, const QString &) override
    {
        texte << text;
        return true;
    }
    QStringList texte;
};

const Tag Heute = TagAusDatum(2024, 3, 15);

// Runs `arbeit` in a thread of its own while this thread serves the owner's
// socket; the result, or a failure when it takes too long.
template <typename T> T Nebenher(std::function<T()> arbeit)
{
    std::future<T> ergebnis = std::async(std::launch::async, std::move(arbeit));
    const auto ende = std::chrono::steady_clock::now() + 30s;
    while (ergebnis.wait_for(0s) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > ende) {
            qFatal("Der andere Start hängt");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return ergebnis.get();
}

} // namespace

class TestEinzelinstanz : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QTemporaryDir> verzeichnis_;
    Instanzort ort_;

    Start zweiterStart(bool autoStart, std::chrono::milliseconds frist = 10s)
    {
        const Instanzort ort = ort_;
        return Nebenher<Start>([ort, autoStart, frist] {
            Einzelinstanz zweiter;
            return zweiter.anmelden(ort, autoStart, frist);
        });
    }
    // What the owner answers to one raw message.
    QByteArray rohAntwort(QByteArray nachricht)
    {
        const QString socket = QString::fromStdString(ort_.socket);
        return Nebenher<QByteArray>([socket, nachricht] {
            QLocalSocket s;
            s.connectToServer(socket);
            if (!s.waitForConnected(5000))
                return QByteArray("keine Verbindung");
            s.write(nachricht);
            s.waitForBytesWritten(5000);
            // The owner answers or drops the connection.
            while (s.state() == QLocalSocket::ConnectedState && s.waitForReadyRead(10000)) {
            }
            return s.readAll();
        });
    }

  private slots:
    void init()
    {
        verzeichnis_ = std::make_unique<QTemporaryDir>();
        QVERIFY(verzeichnis_->isValid());
        ort_ = {verzeichnis_->filePath(QStringLiteral("r.sock")).toStdString(),
                verzeichnis_->filePath(QStringLiteral("r.lock")).toStdString()};
    }
    void cleanup() { verzeichnis_.reset(); }

    void zweiterStartUebergibtUndEndet()
    {
        Einzelinstanz erster;
        QCOMPARE(erster.anmelden(ort_, false, 1s), Start::Eigentuemer);
        std::vector<bool> anfragen;
        erster.setzeEmpfaenger([&](bool autoStart) { anfragen.push_back(autoStart); });

        QCOMPARE(zweiterStart(false), Start::Uebergeben);
        QCOMPARE(zweiterStart(true), Start::Uebergeben);
        QTRY_COMPARE(anfragen.size(), size_t(2));
        QCOMPARE(anfragen, (std::vector<bool>{false, true}));
    }

    // Requests while the window is still being made wait for it; a plain
    // start keeps a window that "-auto" with nothing due would not open.
    void anfragenVorDemFensterWarten_data()
    {
        QTest::addColumn<std::vector<bool>>("gesendet");
        QTest::addColumn<bool>("fensterVerlangt");
        QTest::addColumn<std::vector<bool>>("empfangen");
        QTest::newRow("keine") << std::vector<bool>{} << false << std::vector<bool>{};
        QTest::newRow("start") << std::vector<bool>{false} << true << std::vector<bool>{false};
        QTest::newRow("auto") << std::vector<bool>{true} << false << std::vector<bool>{true};
        QTest::newRow("auto, start") << std::vector<bool>{true, false} << true << std::vector<bool>{false};
        QTest::newRow("start, auto") << std::vector<bool>{false, true} << true << std::vector<bool>{false};
    }
    void anfragenVorDemFensterWarten()
    {
        QFETCH(std::vector<bool>, gesendet);
        QFETCH(bool, fensterVerlangt);
        QFETCH(std::vector<bool>, empfangen);
        Einzelinstanz erster;
        QCOMPARE(erster.anmelden(ort_, false, 1s), Start::Eigentuemer);
        for (bool autoStart : gesendet)
            QCOMPARE(zweiterStart(autoStart), Start::Uebergeben);
        QCoreApplication::processEvents();
        QCOMPARE(erster.fensterVerlangt(), fensterVerlangt);
        std::vector<bool> anfragen;
        erster.setzeEmpfaenger([&](bool autoStart) { anfragen.push_back(autoStart); });
        QCOMPARE(anfragen, empfangen);
        QVERIFY(!erster.fensterVerlangt());
    }

    // Anything but the two lines is dropped unanswered and asks for nothing;
    // the owner goes on serving.
    void fremdeNachrichtenBewirkenNichts_data()
    {
        QTest::addColumn<QByteArray>("nachricht");
        QTest::newRow("leer") << QByteArray();
        QTest::newRow("anderer Text") << QByteArray("hallo\n");
        QTest::newRow("andere Fassung") << QByteArray("rimbel-fenster 2 start\n");
        QTest::newRow("ohne Zeilenende") << QByteArray("rimbel-fenster 1 start");
        QTest::newRow("Nachsatz") << QByteArray("rimbel-fenster 1 start x\n");
        QTest::newRow("endlos") << QByteArray(100000, 'x');
    }
    void fremdeNachrichtenBewirkenNichts()
    {
        QFETCH(QByteArray, nachricht);
        Einzelinstanz erster;
        QCOMPARE(erster.anmelden(ort_, false, 1s), Start::Eigentuemer);
        std::vector<bool> anfragen;
        erster.setzeEmpfaenger([&](bool autoStart) { anfragen.push_back(autoStart); });

        QCOMPARE(rohAntwort(nachricht), QByteArray());
        QCoreApplication::processEvents();
        QVERIFY(anfragen.empty());
        QCOMPARE(rohAntwort("rimbel-fenster 1 auto\n"), QByteArray("ok\n"));
        QTRY_COMPARE(anfragen, std::vector<bool>{true});
    }

    // The lock is held (here by this very process, so it is not stale) but
    // nobody answers: the later start gives up after its time and opens no
    // window.
    void besitzerOhneAntwort_data()
    {
        QTest::addColumn<bool>("mitSocket");
        QTest::newRow("ohne Socket") << false;
        QTest::newRow("Socket, nie gelesen") << true;
    }
    void besitzerOhneAntwort()
    {
        QFETCH(bool, mitSocket);
        QLockFile sperre(QString::fromStdString(ort_.sperre));
        QVERIFY(sperre.tryLock(0));
        QLocalServer stumm;
        if (mitSocket)
            QVERIFY(stumm.listen(QString::fromStdString(ort_.socket)));

        const auto vorher = std::chrono::steady_clock::now();
        QCOMPARE(zweiterStart(false, 500ms), Start::KeineAntwort);
        QVERIFY(std::chrono::steady_clock::now() - vorher < 10s);
    }

    // The owner ended: its lock and socket are gone, and the next start
    // owns the directory, also when the old socket file was left behind.
    void nachDemBesitzerWirdDerNaechsteBesitzer()
    {
        {
            Einzelinstanz erster;
            QCOMPARE(erster.anmelden(ort_, false, 1s), Start::Eigentuemer);
        }
        QVERIFY(!QFile::exists(QString::fromStdString(ort_.sperre)));
        QVERIFY(!QFile::exists(QString::fromStdString(ort_.socket)));

        // The file a killed owner leaves: bound, then closed unremoved.
        const int alt = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        QVERIFY(ort_.socket.size() < sizeof adresse.sun_path);
        std::strcpy(adresse.sun_path, ort_.socket.c_str());
        QCOMPARE(bind(alt, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse), 0);
        close(alt);
        QVERIFY(QFile::exists(QString::fromStdString(ort_.socket)));

        Einzelinstanz naechster;
        QCOMPARE(naechster.anmelden(ort_, false, 1s), Start::Eigentuemer);
        std::vector<bool> anfragen;
        naechster.setzeEmpfaenger([&](bool autoStart) { anfragen.push_back(autoStart); });
        QCOMPARE(zweiterStart(false), Start::Uebergeben);
        QTRY_COMPARE(anfragen, std::vector<bool>{false});
    }

    // The window answers a handover: to the front, for "-auto" only when
    // today's start list has something due.
    void fensterKommtNachVorne_data()
    {
        QTest::addColumn<int>("tageBis");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<bool>("minimiert");
        QTest::addColumn<bool>("nachVorne");
        QTest::newRow("start, nichts fällig") << 20 << false << false << true;
        QTest::newRow("start, minimiert") << 20 << false << true << true;
        QTest::newRow("auto, fällig") << 2 << true << false << true;
        QTest::newRow("auto, fällig, minimiert") << 2 << true << true << true;
        QTest::newRow("auto, nichts fällig") << 20 << true << false << false;
        QTest::newRow("auto, nichts fällig, minimiert") << 20 << true << true << false;
    }
    void fensterKommtNachVorne()
    {
        QFETCH(int, tageBis);
        QFETCH(bool, autoStart);
        QFETCH(bool, minimiert);
        QFETCH(bool, nachVorne);
        const QString alt = QDir::currentPath();
        QVERIFY(QDir::setCurrent(verzeichnis_->path()));
        QFile datei(QStringLiteral("save.csv"));
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write("2;Zeilen;7;TageFrist\r\n" + QByteArray::fromStdString(DatumText(Heute + tageBis)) +
                    ";#;7;Termin\r\n");
        datei.close();

        FesteUhr uhr(Heute);
        KeineNachrichten nachrichten;
        TForm1 form(uhr, nachrichten);
        form.show();
        if (minimiert)
            form.showMinimized();
        QVERIFY(!form.vordergrundAngefordert());
        const QString status = form.statusText();

        form.nachVorne(autoStart);
        QCOMPARE(form.vordergrundAngefordert(), nachVorne);
        QCOMPARE(form.isMinimized(), minimiert && !nachVorne);
        QVERIFY(form.isVisible());
        // Asking changes nothing the user sees in the window.
        QCOMPARE(form.statusText(), status);
        QVERIFY(nachrichten.texte.isEmpty());
        QDir::setCurrent(alt);
    }
};

QTEST_MAIN(TestEinzelinstanz)
#include "test_einzelinstanz.moc"
