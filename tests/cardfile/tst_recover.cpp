// cardfile::recoverCardFile: every card that can still be read, into a new
// file; the damaged file never written.

#include "CardRecovery.h"
#include "Error.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::entries;
using testsupport::fileDigest;
using testsupport::rows;

namespace {

// Name is read with typeof and hex as well, so a change in how Name is stored shows even where its
// text reads the same; ID ordering keeps rows comparable.
const QString everyColumn = QStringLiteral(
    "select ID, typeof(Name), hex(Name), Dept, Part, Job, JPhone, Fax, JAddress, City, WWW, "
    "E_Mail, HPhone, Moblio, HAddress, Des, Del from Dept order by ID");

// Paths are passed as local 8-bit file names; the result is the number of cards written to target.
int recover(const QString &source, const QString &target)
{
    return cardfile::recoverCardFile(QFile::encodeName(source), QFile::encodeName(target));
}

} // namespace

class TestRecover : public QObject
{
    Q_OBJECT

private slots:
    void copiesEveryReadableCard_data();
    void copiesEveryReadableCard();
    void refusesAnExistingTarget();
    void undoesAnUnfinishedSaveInItsCopy();
};

// page names the page to damage before recovery, or none for an undamaged file.
void TestRecover::copiesEveryReadableCard_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("undamaged") << "none";
    QTest::newRow("first page (schema)") << "first";
    QTest::newRow("table root (inner page)") << "root";
    QTest::newRow("a leaf page") << "leaf";
}

void TestRecover::copiesEveryReadableCard()
{
    QFETCH(QString, page);
    testsupport::TempCardFile file;
    testsupport::addManyCards(file.path(), 2000);
    const QList<QStringList> cards = rows(file.path(), everyColumn);
    // Cards on the damaged page are lost; every other card comes back whole.
    int lost = 0;
    int damaged = 0;
    // Page 1 holds the schema; losing it still loses no card, so lost stays 0.
    if (page == QLatin1String("first")) {
        damaged = 1;
    } else if (page == QLatin1String("root")) {
        // The root page of Dept comes from sqlite_master, and dbstat checks that it is an inner
        // page; damaging it also loses no card.
        damaged = rows(file.path(), QStringLiteral("select rootpage from sqlite_master "
                                                   "where name = 'Dept'"))
                      .at(0)
                      .at(0)
                      .toInt();
        QCOMPARE(rows(file.path(),
                      QStringLiteral("select pagetype from dbstat where pageno = %1").arg(damaged)),
                 (QList<QStringList>{{"internal"}}));
    } else if (page == QLatin1String("leaf")) {
        // The eleventh leaf page of Dept in page order is damaged, and its cell count is the
        // number of cards expected to be lost.
        const QStringList leaf =
            rows(file.path(), QStringLiteral("select pageno, ncell from dbstat where name = 'Dept' "
                                             "and pagetype = 'leaf' order by pageno limit 1 "
                                             "offset 10"))
                .at(0);
        damaged = leaf.at(0).toInt();
        lost = leaf.at(1).toInt();
        // Makes sure the chosen leaf holds cards, so the row really tests a loss.
        QVERIFY(lost > 0);
    }
    if (damaged)
        testsupport::damagePage(file.path(), damaged);
    // Taken after the damage, so any write by recovery to the source file fails the comparison.
    const QByteArray digest = fileDigest(file.path());
    const QString out = file.folder() + QStringLiteral("/recovered/crm.mdb");

    QCOMPARE(recover(file.path(), out), cards.size() - lost);
    QCOMPARE(fileDigest(file.path()), digest);
    // No file, such as a journal, is left beside the source, and the recovered folder is created
    // holding only the new file.
    QCOMPARE(entries(QFileInfo(file.path()).path()), QStringList{"crm.mdb"});
    QCOMPARE(entries(QFileInfo(out).path()), QStringList{"crm.mdb"});

    const QList<QStringList> recovered = rows(out, everyColumn);
    QCOMPARE(recovered.size(), cards.size() - lost);
    // Each recovered row must equal an original row in every column, so no card comes back partly
    // read.
    for (const QStringList &card : recovered)
        QVERIFY2(cards.contains(card), qPrintable(card.join(QLatin1Char('|'))));
    QCOMPARE(rows(out, QStringLiteral("pragma integrity_check")), (QList<QStringList>{{"ok"}}));

    // The recovered file must carry the same schema as a newly created card file.
    testsupport::TempCardFile created;
    const QString schema = QStringLiteral("select type, name, sql from sqlite_master");
    QCOMPARE(rows(out, schema), rows(created.path(), schema));
}

// An existing target raises AlreadyExists naming the target, and neither file changes nor gains a
// file beside it.
void TestRecover::refusesAnExistingTarget()
{
    testsupport::TempCardFile source({testsupport::card({{"Name", "张三"}, {"Del", "否"}})});
    testsupport::TempCardFile existing({testsupport::card({{"Name", "李四"}, {"Del", "否"}})});
    const QByteArray sourceDigest = fileDigest(source.path());
    const QByteArray existingDigest = fileDigest(existing.path());
    try {
        recover(source.path(), existing.path());
        QFAIL("no error");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::AlreadyExists);
        QCOMPARE(error.path, existing.path());
    }
    QCOMPARE(fileDigest(source.path()), sourceDigest);
    QCOMPARE(fileDigest(existing.path()), existingDigest);
    QCOMPARE(entries(QFileInfo(existing.path()).path()), QStringList{"crm.mdb"});
}

// The copy of a file whose save was cut short is read with the journal
// beside it, so the cards come back as they were before that save; the file
// and its journal stay as they are.
void TestRecover::undoesAnUnfinishedSaveInItsCopy()
{
    testsupport::TempCardFile file;
    testsupport::addManyCards(file.path(), 2000);
    const QList<QStringList> cards = rows(file.path(), everyColumn);
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("crm.mdb"));
    testsupport::copyWithUnfinishedSave(file.path(), copy);
    // Makes sure the copy really holds the cut-short save, so getting the original cards back
    // proves the journal was applied.
    QVERIFY(fileDigest(copy) != fileDigest(file.path()));
    const QByteArray digest = fileDigest(copy);
    const QByteArray journal = fileDigest(copy + QStringLiteral("-journal"));

    const QString out = folder.filePath(QStringLiteral("out.mdb"));
    QCOMPARE(recover(copy, out), cards.size());
    QCOMPARE(rows(out, everyColumn), cards);
    // Copy and journal keep their digests, so the rollback happens only in what is read, not on
    // disk.
    QCOMPARE(fileDigest(copy), digest);
    QCOMPARE(fileDigest(copy + QStringLiteral("-journal")), journal);
}

QTEST_GUILESS_MAIN(TestRecover)
#include "tst_recover.moc"
