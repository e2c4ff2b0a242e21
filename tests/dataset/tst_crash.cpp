// A process that saves cards is killed with SIGKILL at random moments: the
// card file stays sound, and every card whose save returned is in it.

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <thread>

using testsupport::rows;

class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedSaverLosesNoReturnedSave();
};

void TestCrash::killedSaverLosesNoReturnedSave()
{
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);
    testsupport::TempCardFile file({testsupport::card({{"Name", "张三"}, {"Del", "否"}})});

    QSet<QString> returned;
    int mostSaved = 0;
    for (int round = 1; round <= 20; ++round) {
        QProcess saver;
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start(QStringLiteral(CRASH_SAVER_PATH),
                    {file.path(), QStringLiteral("r%1").arg(round)});
        QVERIFY2(saver.waitForStarted(), qPrintable(saver.errorString()));

        // Let a random number of saves return, then kill the saver somewhere
        // in one of the next ones.
        const int saves = random.bounded(1, 30);
        QByteArray output;
        const QDeadlineTimer deadline(60000);
        while (output.count('\n') < saves) {
            QVERIFY2(saver.state() == QProcess::Running, "the saver stopped by itself");
            QVERIFY2(!deadline.hasExpired(), "the saver stopped saving");
            saver.waitForReadyRead(1000);
            output += saver.readAllStandardOutput();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(5000)));
        saver.kill();
        QVERIFY(saver.waitForFinished());
        QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        output += saver.readAllStandardOutput();

        // Complete lines only: the last piece follows the last newline.
        const QList<QByteArray> lines = output.split('\n');
        const int reported = int(lines.size()) - 1;
        for (int i = 0; i < reported; ++i)
            returned.insert(QString::fromUtf8(lines.at(i)));
        mostSaved += reported + 1;

        QCOMPARE(rows(file.path(), QStringLiteral("pragma integrity_check")),
                 (QList<QStringList>{{"ok"}}));
    }

    // Every returned save is there, live; at most the one save of each round
    // that was cut short may have made it too.
    QSet<QString> saved;
    for (const QStringList &row :
         rows(file.path(), QStringLiteral("select Name from Dept where del = '否' and ID > 1")))
        saved.insert(row.at(0));
    for (const QString &name : returned)
        QVERIFY2(saved.contains(name), qPrintable(name + QStringLiteral(" is missing")));
    QVERIFY2(saved.size() <= mostSaved, qPrintable(QString::number(saved.size())));
    QCOMPARE(rows(file.path(), QStringLiteral("select count(*) from Dept")),
             (QList<QStringList>{{QString::number(saved.size() + 1)}}));
    qInfo("%lld saves returned, %lld cards saved", qint64(returned.size()), qint64(saved.size()));
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
