#include "../support/StopOnFailure.h"
#include "SqliteFile.h"

#include "CardTable.h"
#include "Connection.h"
#include "Transaction.h"

#include <QFile>
#include <QTest>
#include <climits>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>

using datasettest::CardQuery;
using datasettest::errorOf;
using datasettest::SqliteFile;

namespace {

// count cards with varied lengths, some NULLs and one in twenty deleted. Gaps
// in the rowids and two cards well above the rest keep the halves of the rowid
// range from being halves of the rows.
QString fillStatement(int count)
{
    return QStringLiteral(
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO Dept (Name, Dept, Part, Job, JPhone, Fax, JAddress, City, WWW, "
               "E_Mail, HPhone, Moblio, HAddress, Des, Del) SELECT '名片' || i, "
               "'单位' || (i % 97), '部门', '职务', '010-' || (1000000 + i), "
               "CASE WHEN i % 3 = 0 THEN NULL ELSE '0755-' || i END, "
               "'北京市海淀区' || substr('中关村大街科技园路人民路长安街', 1 + i % 9, 1 + i % 7), "
               "'北京', NULL, 'mail' || i || '@example.com', '', '13' || (900000000 + i), "
               "CASE WHEN i % 5 = 0 THEN NULL ELSE '小区' || i END, '业务' || (i % 11), "
               "CASE WHEN i % 20 = 3 THEN '是' ELSE '否' END FROM n;"
               "DELETE FROM Dept WHERE ID % 13 = 5;"
               "INSERT INTO Dept (ID, Name, Dept, JPhone, JAddress, Del) VALUES "
               "(%2, '高', '单位', '1', '地址', '否'), (%3, '更高', '单位', '2', '址', '否');")
        .arg(count)
        .arg(count + 10000)
        .arg(count + 10001);
}

SqliteFile cardFile(int count)
{
    return SqliteFile({store::createTableStatement(), fillStatement(count)});
}

// Every value of every row and field, NULLs marked, in row order.
QStringList contents(dataset::Query &query)
{
    QStringList rows;
    for (int row = 0; row < query.rowCount(); ++row) {
        QString line;
        for (const auto &field : query.Fields())
            line += (query.cellIsNull(row, field.get()) ? QStringLiteral("<NULL>")
                                                        : query.cellText(row, field.get())) +
                    QLatin1Char('|');
        rows.append(line);
    }
    return rows;
}

// Breaks one table leaf page, the one at fraction of the way through the
// file's leaf pages, so that reading it fails as a damaged file does.
void breakLeafPage(const QString &path, double fraction)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    QList<qsizetype> leaves;
    for (qsizetype at = pageSize; at < bytes.size(); at += pageSize)
        if (bytes[at] == 0x0D)
            leaves.append(at);
    QVERIFY(leaves.size() > 10);
    bytes[leaves[qsizetype(double(leaves.size()) * fraction)]] = 0x00;
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestParallelLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameRowsAsOneReader_data();
    void sameRowsAsOneReader();
    void smallFileReadsOnOneThread();
    void damageInEitherHalfListsWhatOneReaderLists_data();
    void damageInEitherHalfListsWhatOneReaderLists();
    void readApartListsTheSameRowsOnlyOnceRead();
    void readApartLeavesTheListWhenItCannot_data();
    void readApartLeavesTheListWhenItCannot();
    void readApartWaitsForNoTransaction();

private:
    // Only read, so shared by the cases.
    std::unique_ptr<SqliteFile> m_large;
};

void TestParallelLoad::initTestCase()
{
    m_large = std::make_unique<SqliteFile>(
        QStringList{store::createTableStatement(), fillStatement(30000)});
}

void TestParallelLoad::sameRowsAsOneReader_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("rows");

    // The rows SQLite itself counts for each statement on the file of 30,000.
    const QString base = store::baseStatement;
    QTest::newRow("base statement") << base << 2 << 26310;
    QTest::newRow("no condition") << QStringLiteral("select * from Dept;") << 2 << 27694;
    QTest::newRow("where inside a quoted text")
        << QStringLiteral("select * from Dept where Name <> 'where (' and Del = '否' -- where") << 2
        << 26310;
    QTest::newRow("ordered search")
        << base + QStringLiteral(" and Name like '%1%' order by Name") << 1 << 14946;
    QTest::newRow("limit") << base + QStringLiteral(" limit 100") << 1 << 100;
    QTest::newRow("descending rowid") << base + QStringLiteral(" order by ID desc") << 1 << 26310;
    QTest::newRow("table alias") << QStringLiteral("select * from Dept d where d.Del = '否'") << 1
                                 << 26310;
}

void TestParallelLoad::sameRowsAsOneReader()
{
    QFETCH(QString, statement);
    QFETCH(int, threads);
    QFETCH(int, rows);

    CardQuery one(m_large->connectionString(), statement);
    one->setParallelLoadRows(INT_MAX);
    one->Open();
    QCOMPARE(one->loadThreads(), 1);

    CardQuery split(m_large->connectionString(), statement);
    split->Open();
    QCOMPARE(split->loadThreads(), threads);
    QCOMPARE(split->RecordCount(), rows);
    QCOMPARE(split->loadedTextBytes(), one->loadedTextBytes());
    QCOMPARE(contents(split.query), contents(one.query));

    // A reload refills the same memory and gives the same rows again.
    split.reload();
    QCOMPARE(split->loadThreads(), threads);
    QCOMPARE(contents(split.query), contents(one.query));
}

void TestParallelLoad::smallFileReadsOnOneThread()
{
    const SqliteFile file = cardFile(100);
    CardQuery cards(file.connectionString());
    cards->Open();
    QCOMPARE(cards->loadThreads(), 1);
    QCOMPARE(cards->RecordCount(), 90);
}

void TestParallelLoad::damageInEitherHalfListsWhatOneReaderLists_data()
{
    QTest::addColumn<double>("where");
    QTest::newRow("lower half") << 0.25;
    QTest::newRow("upper half") << 0.75;
}

// A damaged file opens read-only and lists the rows before the damage; the
// split load must not change which rows those are, nor fail where one reader
// does not.
void TestParallelLoad::damageInEitherHalfListsWhatOneReaderLists()
{
    QFETCH(double, where);
    const SqliteFile file = cardFile(30000);
    dataset::Connection probe;
    probe.ConnectionString = file.connectionString();
    STOP_ON_FAILURE(breakLeafPage(probe.databasePath(), where));

    CardQuery one(file.connectionString());
    one->setParallelLoadRows(INT_MAX);
    QCOMPARE(errorOf([&] { one->Open(); }), QString());
    QVERIFY(one->RecordCount() < 27000);

    CardQuery split(file.connectionString());
    QCOMPARE(errorOf([&] { split->Open(); }), QString());
    QCOMPARE(contents(split.query), contents(one.query));
}

// The rows read apart, on another thread, are the ones a load lists; the set
// lists its own until all are read, and then the statement read.
void TestParallelLoad::readApartListsTheSameRowsOnlyOnceRead()
{
    const QString statement =
        store::baseStatement + QStringLiteral(" and Name like $1 order by City");
    const QStringList parameters{QStringLiteral("%2%")};
    CardQuery expected(m_large->connectionString(), statement);
    expected->Parameters = parameters;
    expected->Open();
    CardQuery cards(m_large->connectionString());
    cards->Open();
    cards->MoveTo(5);
    const QStringList before = contents(cards.query);
    bool listedItsOwn = false;
    QVERIFY(cards->reopenApart(statement, parameters, [&](const dataset::Query::ApartRead &read) {
        std::thread reader(read, [] { return false; });
        reader.join();
        listedItsOwn = contents(cards.query) == before && cards->currentRow() == 5;
    }));
    QVERIFY(listedItsOwn);
    QCOMPARE(contents(cards.query), contents(expected.query));
    QCOMPARE(cards->SQL->Text(), statement);
    QCOMPARE(cards->Parameters, parameters);
    QCOMPARE(cards->currentRow(), 0);
}

namespace {

// How the window's side of a read apart ends it.
enum class ReadEnd
{
    Reads,
    Stops,
    Throws
};

} // namespace

void TestParallelLoad::readApartLeavesTheListWhenItCannot_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("end");

    const QString base = store::baseStatement;
    QTest::newRow("no such table")
        << QStringLiteral("select * from NoSuchTable") << int(ReadEnd::Reads);
    QTest::newRow("fields not in the result")
        << QStringLiteral("select ID, Name from Dept") << int(ReadEnd::Reads);
    QTest::newRow("read stopped at once") << base << int(ReadEnd::Stops);
    QTest::newRow("cancel after the read") << base << int(ReadEnd::Throws);
}

// False, or the cancel passed on, and the list, its current row and its
// statement as they were.
void TestParallelLoad::readApartLeavesTheListWhenItCannot()
{
    QFETCH(QString, statement);
    QFETCH(int, end);

    const QString listed = store::baseStatement + QStringLiteral(" and City = $1");
    CardQuery cards(m_large->connectionString(), listed);
    cards->Parameters = QStringList{QStringLiteral("北京")};
    cards->Open();
    cards->MoveTo(7);
    const QStringList before = contents(cards.query);
    const auto readApart = [end](const dataset::Query::ApartRead &read) {
        std::thread reader(read, [end] { return ReadEnd(end) == ReadEnd::Stops; });
        reader.join();
        if (ReadEnd(end) == ReadEnd::Throws)
            throw std::runtime_error("cancelled");
    };
    if (ReadEnd(end) == ReadEnd::Throws)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, cards->reopenApart(statement, {}, readApart));
    else
        QVERIFY(!cards->reopenApart(statement, {}, readApart));
    QCOMPARE(contents(cards.query), before);
    QCOMPARE(cards->currentRow(), 7);
    QCOMPARE(cards->SQL->Text(), listed);
    QCOMPARE(cards->Parameters, QStringList{QStringLiteral("北京")});
}

// A transaction of the set's own connection that is not committed yet holds
// rows another connection does not see: the list is left to the usual load.
void TestParallelLoad::readApartWaitsForNoTransaction()
{
    SqliteFile file({store::createTableStatement(), fillStatement(100)});
    CardQuery cards(file.connectionString());
    cards->Open();
    dataset::Transaction transaction(cards.connection.handle());
    QCOMPARE(sqlite3_exec(cards.connection.handle(),
                          "insert into Dept (Name, Del) values ('新名片', '否')", nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    bool ran = false;
    QVERIFY(!cards->reopenApart(store::baseStatement, {},
                                [&ran](const dataset::Query::ApartRead &) { ran = true; }));
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestParallelLoad)
#include "tst_parallelload.moc"
