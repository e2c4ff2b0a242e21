// copyCards between card files and PostgreSQL databases, against the test
// run's server.

#include "CardFile.h"
#include "CardImage.h"
#include "CardTable.h"
#include "Copy.h"
#include "DataSetError.h"
#include "Error.h"
#include "PgConnection.h"
#include "PgTestServer.h"
#include "TeamCardTable.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::card;

namespace {

// Every card with its key, then every picture, as text; the same statements
// read a file and a server.
const QString cardsSql =
    QStringLiteral("SELECT ID, Name, Dept, Part, Job, JPhone, Fax, JAddress, City, WWW, E_Mail, "
                   "HPhone, Moblio, HAddress, Des, Del FROM Dept ORDER BY ID");

QList<QStringList> fileContent(const QString &path)
{
    // The card rows come first, then the picture rows, so init can find the pictures by position.
    QList<QStringList> content = testsupport::rows(path, cardsSql);
    // A file may have no CardImage table, and querying a missing table would fail, so its presence
    // is checked in sqlite_master first.
    const bool pictures =
        !testsupport::rows(path, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = "
                                                "'CardImage'"))
             .isEmpty();
    if (pictures)
        content += testsupport::rows(
            path,
            QStringLiteral("SELECT ID, lower(hex(Picture)), Stored FROM CardImage ORDER BY ID"));
    return content;
}

QList<QStringList> serverContent(const pgtest::TempDatabase &database)
{
    QList<QStringList> content = database.exec(cardsSql);
    // The unquoted name is in lower case because PostgreSQL folds unquoted identifiers; the
    // boolean comes back as the text "t".
    if (database.exec(QStringLiteral("SELECT to_regclass('cardimage') IS NOT NULL")).at(0).at(0) ==
        QLatin1String("t"))
        content += database.exec(
            QStringLiteral("SELECT ID, encode(Picture, 'hex'), Stored FROM CardImage ORDER BY ID"));
    return content;
}

// A JPEG file's start and then bytes of every value, the ones COPY escapes
// among them.
QByteArray picture(int size)
{
    // The first three bytes are fixed; from there one byte in seven is random and the rest run
    // through i % 256, so every byte value occurs in larger pictures.
    QByteArray bytes("\xFF\xD8\xFF", 3);
    // Appends until the size is reached; a size of 3 or less leaves just the three starting bytes.
    for (int i = 0; bytes.size() < size; ++i)
        bytes.append(char(i % 7 == 0 ? QRandomGenerator::global()->bounded(256) : i % 256));
    return bytes;
}

// Cards whose values travel badly when spliced into statements or COPY
// text: quotes, backslashes, tabs, line breaks, \N, NULL beside "", the
// longest value a column holds, characters outside the BMP.
std::vector<cardfile::Card> awkwardCards()
{
    // The fourth card's Name is exactly 12 characters, the Name limit; the second card is removed
    // by makeSource, and the sixth has the bad flag "x".
    return {
        card({{"Name", "O'Brien \"B\""},
              {"Dept", "北京\t澄岚\\'); DROP TABLE Dept;--"},
              {"Part", "\\N"},
              {"Job", "经理\n副总"},
              {"JPhone", "010-1234\r5678"},
              {"Des", "😀 表情"},
              {"Del", "否"}}),
        card({{"Name", "删掉"}}),
        card({{"Name", "李四"}, {"Dept", ""}, {"Del", "是"}}),
        card({{"Name", "王五王五王五王五王五王五"}, {"Del", std::nullopt}}),
        card({{"Name", "赵六"}, {"City", "上海"}}),
        card({{"Name", "钱七"}, {"Del", "x"}}),
    };
}

// A card file at path holding awkwardCards() with keys 1, 3, 4, 5 and 6 (card 2
// removed, its picture left behind) and pictures on cards 1 and 4.
void makeSource(const QString &path)
{
    cardfile::createCardFile(path, awkwardCards());
    const QDateTime stored = QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC);
    // Pictures go on cards 1, 2 and 4; card 1's picture is 200 KiB, and card 4's is stored one day
    // later so a copy that mixed up the stored times would show.
    cardfile::storeCardImage(path, {1, picture(200 * 1024), stored});
    cardfile::storeCardImage(path, {2, picture(100), stored});
    cardfile::storeCardImage(path, {4, picture(5000), stored.addDays(1)});
    // Removing card 2 after its picture was stored leaves that picture without a card, and copies
    // are expected to drop it.
    testsupport::exec(path, QStringLiteral("DELETE FROM Dept WHERE ID = 2"));
}

// Inserts a real card to read the key the server hands out, so it changes the database and is
// called only after the comparisons.
QString nextKey(const pgtest::TempDatabase &database)
{
    return database.exec(QStringLiteral("INSERT INTO Dept (Name) VALUES ('新') RETURNING ID"))
        .at(0)
        .at(0);
}

} // namespace

class TestCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip();
    void refusesATargetWithCards_data();
    void refusesATargetWithCards();
    void appendNumbersOn_data();
    void appendNumbersOn();
    void failureLeavesTheTargetAsItWas_data();
    void failureLeavesTheTargetAsItWas();
    void serverStoppedInTheMiddle();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_source;
    QList<QStringList> m_sourceContent;
};

void TestCopy::init()
{
    // init runs before every test slot, so each test starts from a fresh source file in a new
    // folder.
    m_folder = std::make_unique<QTemporaryDir>();
    m_source = m_folder->filePath(QStringLiteral("source.mdb"));
    makeSource(m_source);
    m_sourceContent = fileContent(m_source);
    // The orphaned picture of card 2 stays behind.
    QCOMPARE(m_sourceContent.at(6).at(0), QStringLiteral("2"));
    m_sourceContent.removeAt(6);
    // Five live cards (1, 3, 4, 5, 6) and the pictures of cards 1 and 4.
    QCOMPARE(m_sourceContent.size(), 7);
}

// File to a new server table, to a server that has the tables, to a new file,
// to an existing empty file: every value, key and picture arrives unchanged.
void TestCopy::roundTrip()
{
    const pgtest::TempDatabase first;
    const pgtest::TempDatabase second;
    {
        dataset::PgConnection pg;
        pg.ConnectionString = second.conninfo();
        // The second database gets its tables in advance, so the second step copies into existing
        // empty tables and reports created as false.
        store::createTeamCardTable(pg);
    }
    // The "new" folder does not exist yet; the third step must create it together with the file.
    const QString back = m_folder->filePath(QStringLiteral("new/back.mdb"));
    const QString existing = m_folder->filePath(QStringLiteral("existing.mdb"));
    cardfile::createCardFile(existing, {});

    const struct
    {
        QString from;
        QString to;
        bool created;
    } steps[] = {{m_source, first.conninfo(), true},
                 {first.conninfo(), second.conninfo(), false},
                 {second.conninfo(), back, true},
                 {back, existing, false}};
    // Each step reads the previous step's target, so a value changed anywhere along the chain
    // shows in the comparisons at the end.
    for (const auto &step : steps) {
        const cardfile::CopyResult result = cardfile::copyCards(step.from, step.to, false);
        // Five cards and two pictures each time: the orphaned picture is left out, and without
        // append no key is renumbered.
        QCOMPARE(result.cards, 5);
        QCOMPARE(result.pictures, 2);
        QCOMPARE(result.created, step.created);
        QVERIFY(!result.renumbered);
        QCOMPARE(result.refusedCards, 0);
    }
    QCOMPARE(serverContent(first), m_sourceContent);
    QCOMPARE(serverContent(second), m_sourceContent);
    QCOMPARE(fileContent(back), m_sourceContent);
    QCOMPARE(fileContent(existing), m_sourceContent);
    // The server numbers the next card after the copied ones.
    QCOMPARE(nextKey(first), QStringLiteral("7"));
}

void TestCopy::refusesATargetWithCards_data()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

void TestCopy::refusesATargetWithCards()
{
    QFETCH(bool, server);
    // The file case also makes a database, only so that both rows share the same code.
    const pgtest::TempDatabase database;
    const QString file = m_folder->filePath(QStringLiteral("target.mdb"));
    const QString target = server ? database.conninfo() : file;
    cardfile::copyCards(m_source, target, false);
    // The source changes after the first copy, so if the second copy had written any card, the
    // target would no longer equal the original content.
    testsupport::exec(m_source, QStringLiteral("UPDATE Dept SET City = '广州'"));

    const cardfile::CopyResult result = cardfile::copyCards(m_source, target, false);
    // All five cards are refused because the target already holds cards, and none are copied.
    QCOMPARE(result.refusedCards, 5);
    QCOMPARE(result.cards, 0);
    QCOMPARE(server ? serverContent(database) : fileContent(file), m_sourceContent);
}

void TestCopy::appendNumbersOn_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<int>("firstKey");
    // The server's sequence has given key 3 to a card since removed.
    QTest::newRow("file") << false << 3;
    QTest::newRow("server") << true << 4;
}

void TestCopy::appendNumbersOn()
{
    QFETCH(bool, server);
    QFETCH(int, firstKey);
    const pgtest::TempDatabase database;
    const QString file = m_folder->filePath(QStringLiteral("target.mdb"));
    if (server) {
        dataset::PgConnection pg;
        pg.ConnectionString = database.conninfo();
        store::createTeamCardTable(pg);
        // The server hands out keys 1 to 3, and removing 3 leaves its sequence at 3, so appended
        // keys start at 4; the file's two cards make it start at 3.
        database.exec(QStringLiteral("INSERT INTO Dept (Name) VALUES ('甲'), ('乙'), ('丙');"
                                     "DELETE FROM Dept WHERE ID = 3"));
    } else {
        cardfile::createCardFile(file, {card({{"Name", "甲"}}), card({{"Name", "乙"}})});
    }
    const QString target = server ? database.conninfo() : file;
    const auto content = [&] { return server ? serverContent(database) : fileContent(file); };
    QList<QStringList> expected = content();
    QCOMPARE(expected.size(), 2);

    // With append on, the source's keys are replaced by the target's next keys.
    const cardfile::CopyResult result = cardfile::copyCards(m_source, target, true);
    QCOMPARE(result.cards, 5);
    QCOMPARE(result.pictures, 2);
    QVERIFY(result.renumbered);

    // The source's cards 1, 3, 4, 5 and 6 follow in their order, and their
    // pictures follow them.
    const QList<int> sourceKeys{1, 3, 4, 5, 6};
    // E.g. on the server, with firstKey 4, source keys 1, 3, 4, 5 and 6 become 4, 5, 6, 7 and 8.
    for (int i = 0; i < 5; ++i) {
        QStringList row = m_sourceContent.at(i);
        QCOMPARE(row.at(0), QString::number(sourceKeys.at(i)));
        row[0] = QString::number(firstKey + i);
        expected.append(row);
    }
    // The two pictures belong to source cards 1 and 4, the first and third cards copied, so they
    // take firstKey and firstKey + 2.
    QList<QStringList> pictures = m_sourceContent.mid(5);
    pictures[0][0] = QString::number(firstKey);
    pictures[1][0] = QString::number(firstKey + 2);
    expected += pictures;
    QCOMPARE(content(), expected);
    if (server)
        QCOMPARE(nextKey(database), QString::number(firstKey + 5));
}

void TestCopy::failureLeavesTheTargetAsItWas_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("existing");
    QTest::newRow("file with cards") << false << true;
    QTest::newRow("new file") << false << false;
    QTest::newRow("server with cards") << true << true;
    QTest::newRow("server without tables") << true << false;
}

// The third card (key 4) holds a name one unit too long: nothing of the copy stays,
// not even the tables or the file it would have made.
void TestCopy::failureLeavesTheTargetAsItWas()
{
    QFETCH(bool, server);
    QFETCH(bool, existing);
    // 13 characters exceed Name's limit of 12; card 4 is the third of the five live cards, hence
    // number 3 of count 5 below.
    testsupport::exec(m_source,
                      QStringLiteral("UPDATE Dept SET Name = '王五王五王五王五王五王五王' "
                                     "WHERE ID = 4"));
    const pgtest::TempDatabase database;
    const QString file = m_folder->filePath(QStringLiteral("target.mdb"));
    const QString target = server ? database.conninfo() : file;
    // The TempCardFile is a temporary that lives until the end of the full expression, so its file
    // still exists while copyCards reads it.
    if (existing)
        cardfile::copyCards(testsupport::TempCardFile(testsupport::threeLiveCards()).path(), target,
                            false);
    // Without an earlier target, it counts the server's Dept, CardImage and key-sequence objects
    // or records whether the file exists; both must still say none afterwards.
    const auto content = [&] {
        if (!existing)
            return server ? database.exec(QStringLiteral(
                                "SELECT count(*) FROM pg_class WHERE relname IN ('dept', "
                                "'cardimage', 'dept_id_seq')"))
                          : QList<QStringList>{{QString::number(QFile::exists(file))}};
        QList<QStringList> rows = server ? serverContent(database) : fileContent(file);
        if (server)
            rows += database.exec(QStringLiteral("SELECT last_value FROM dept_id_seq"));
        return rows;
    };
    const QList<QStringList> before = content();

    try {
        cardfile::copyCards(m_source, target, true);
        QFAIL("the copy went through");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::CardTooLong);
        QCOMPARE(error.number, 3);
        QCOMPARE(error.count, 5);
        QCOMPARE(error.tooLong->column, int(cardfile::column::Name));
    }
    QCOMPARE(content(), before);
    if (!existing)
        QVERIFY(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden).size() == 1);
}

// The server stops at once halfway through: once it is back, the target
// holds what it held before.
void TestCopy::serverStoppedInTheMiddle()
{
    std::vector<cardfile::Card> cards;
    // 4000 cards make the copy long enough for the progress callback to be called around its
    // middle.
    for (int i = 0; i < 4000; ++i)
        cards.push_back(card({{"Name", QStringLiteral("名片%1").arg(i)}}));
    const QString source = m_folder->filePath(QStringLiteral("many.mdb"));
    cardfile::createCardFile(source, cards);

    // A server of the test's own, so stopping it leaves the shared test server running.
    pgtest::PrivateServer server;
    const QString target = pgtest::conninfo(server.folder(), QStringLiteral("postgres"));
    // The target first receives the five source cards, which must survive the failed copy that
    // follows.
    cardfile::copyCards(m_source, target, false);
    bool stopped = false;
    try {
        // The callback stops the server once half the cards are done and returns true, so the copy
        // is never cancelled by the callback; the flag stops it from stopping the server twice.
        cardfile::copyCards(source, target, true, [&](qint64 done, qint64 total) {
            if (!stopped && done >= total / 2) {
                server.stop(QStringLiteral("immediate"));
                stopped = true;
            }
            return true;
        });
        QFAIL("the copy went through");
    } catch (const dataset::DataSetError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("数据库")), qPrintable(error.message()));
    }
    QVERIFY(stopped);
    server.start();
    // Only the card rows are read back, so the five original cards must be there, none of the 4000
    // new ones.
    QCOMPARE(pgtest::superuser(server.folder(), QStringLiteral("postgres"), cardsSql),
             m_sourceContent.mid(0, 5));
}

QTEST_GUILESS_MAIN(TestCopy)
#include "tst_copy.moc"
