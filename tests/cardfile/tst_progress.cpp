// The long operations on a card file tell their progress and stop when the
// caller cancels: nothing they would have written is left.

#include "CardCheck.h"
#include "CardRecovery.h"
#include "Duplicates.h"
#include "Export.h"
#include "Import.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>
#include <functional>

using testsupport::entries;
using testsupport::fileDigest;

namespace {

// What the operations are run on: a card file with many cards, and a CSV
// file of many cards to import.
struct Files
{
    Files()
    {
        testsupport::addManyCards(cards.path(), 3000);
        QByteArray text("Name,Des\n");
        for (int i = 0; i < 20000; ++i)
            text += "card" + QByteArray::number(i) + ",some text\n";
        testsupport::writeFile(csv, text);
    }
    testsupport::TempCardFile cards;
    const QString csv = cards.folder() + QStringLiteral("/many.csv");
    const QString out = cards.folder() + QStringLiteral("/out");
};

using Operation = std::function<void(const Files &files, const cardfile::Progress &progress)>;

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void reportsAndCancels_data();
    void reportsAndCancels();
};

void TestProgress::reportsAndCancels_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("check") << Operation([](const Files &files, const cardfile::Progress &progress) {
        cardfile::checkCardFile(QFile::encodeName(files.cards.path()), progress);
    });
    QTest::newRow("recover") << Operation(
        [](const Files &files, const cardfile::Progress &progress) {
            cardfile::recoverCardFile(QFile::encodeName(files.cards.path()),
                                      QFile::encodeName(files.out), progress);
        });
    QTest::newRow("duplicates, one thread")
        << Operation([](const Files &files, const cardfile::Progress &progress) {
               cardfile::findDuplicates(files.cards.path(), progress);
           });
    QTest::newRow("duplicates, two threads")
        << Operation([](const Files &files, const cardfile::Progress &progress) {
               cardfile::findDuplicates(files.cards.path(), progress, 1);
           });
    QTest::newRow("export") << Operation(
        [](const Files &files, const cardfile::Progress &progress) {
            cardfile::exportCards(files.cards.path(), files.out, cardfile::NewFile::Replace::Never,
                                  {}, progress);
        });
    QTest::newRow("import") << Operation(
        [](const Files &files, const cardfile::Progress &progress) {
            cardfile::importCards(files.cards.path(), {files.csv}, {}, progress);
        });
}

// Run to its end, an operation reports more than once, never goes back
// within a total and never passes it; cancelled at its first report, it
// throws Cancelled and leaves the files as they were.
void TestProgress::reportsAndCancels()
{
    QFETCH(Operation, operation);
    {
        Files files;
        qint64 reports = 0;
        qint64 last = -1;
        qint64 lastTotal = -1;
        bool orderly = true;
        operation(files, [&](qint64 done, qint64 total) {
            ++reports;
            orderly =
                orderly && (total == 0 || done <= total) && (total != lastTotal || done >= last);
            last = done;
            lastTotal = total;
            return true;
        });
        QVERIFY2(reports > 1, qPrintable(QString::number(reports)));
        QVERIFY(orderly);
    }
    Files files;
    const QByteArray before = fileDigest(files.cards.path());
    const QStringList folder = entries(files.cards.folder());
    int asked = 0;
    QVERIFY_THROWS_EXCEPTION(cardfile::Cancelled, operation(files, [&asked](qint64, qint64) {
                                 ++asked;
                                 return false;
                             }));
    QCOMPARE(asked, 1);
    QCOMPARE(fileDigest(files.cards.path()), before);
    QCOMPARE(entries(files.cards.folder()), folder);
}

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
