// The card-file tool namecards-db, run as a process.

#include "TestSupport.h"

#include "TextSize.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <sys/stat.h>

using testsupport::null;
using testsupport::rows;

using testsupport::fileDigest;

namespace {

using testsupport::Run;

Run runTool(const QStringList &arguments, const QString &workingFolder)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments, workingFolder);
}

// The fifteen card columns as the program expects them: name, wide, size.
struct Column
{
    const char *name;
    bool wide;
    int size;
};
const Column expectedColumns[] = {
    {"Name", true, 12},      {"Dept", true, 30},   {"Part", false, 10},    {"Job", false, 10},
    {"JPhone", true, 15},    {"Fax", false, 15},   {"JAddress", true, 30}, {"City", false, 10},
    {"WWW", true, 30},       {"E_Mail", true, 30}, {"HPhone", false, 15},  {"Moblio", false, 15},
    {"HAddress", false, 30}, {"Des", true, 200},   {"Del", true, 2},
};

// Every entry of a folder, hidden ones included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

// Overwrites page (1 for the first) of a database file with 0xAB bytes, as a
// faulty disk or another program might.
bool damagePage(const QString &path, int page)
{
    const int pageSize = rows(path, QStringLiteral("pragma page_size")).at(0).at(0).toInt();
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(qint64(page - 1) * pageSize) &&
           file.write(QByteArray(pageSize, char(0xab))) == pageSize;
}

// A card file with count cards of varied length, keys 1 to count, and a BLOB
// name in card 5 and a Des of 20000 characters in card 9, stored across
// overflow pages: the table spans many pages under an inner root page.
void addManyCards(const QString &path, int count)
{
    testsupport::exec(
        path, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                             "where i < %1) insert into Dept (ID, Name, Dept, City, Des, Del) "
                             "select i, '名片' || i, '公司' || i, '北京', "
                             "substr('经营范围说明文字', 1 + i % 8) || printf('%.*c', i % 120, "
                             "'x'), '否' from n; update Dept set Name = x'00ff01' where ID = 5; "
                             "update Dept set Des = printf('%.20000c', '长') where ID = 9")
                  .arg(count));
}

const QString everyColumn = QStringLiteral(
    "select ID, typeof(Name), hex(Name), Dept, Part, Job, JPhone, Fax, JAddress, City, WWW, "
    "E_Mail, HPhone, Moblio, HAddress, Des, Del from Dept order by ID");

} // namespace

class TestNamecardsDb : public QObject
{
    Q_OBJECT

private slots:
    void helpPrintsUsage_data();
    void helpPrintsUsage();
    void usageErrorExitsTwo_data();
    void usageErrorExitsTwo();
    void createMakesTheCardTable();
    void delDefaultsToLive();
    void createMakesMissingFoldersAndLeavesNoTemporaryFile();
    void createRefusesAnExistingPath_data();
    void createRefusesAnExistingPath();
    void demoHasLiveDeletedAndEmptyFlagCards();
    void demoValuesFitTheirColumns();
    void checkPassesACleanFile();
    void checkReportsEachBadValue_data();
    void checkReportsEachBadValue();
    void checkReportsADamagedPageWithoutWriting();
    void recoverCopiesEveryReadableCard_data();
    void recoverCopiesEveryReadableCard();
    void recoverRefusesAnExistingOut();
    void hotJournalIsLeftAlone();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
};

void TestNamecardsDb::helpPrintsUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("create --help") << QStringList{"create", "--help"};
    QTest::newRow("recover --help") << QStringList{"recover", "a.mdb", "--help"};
}

void TestNamecardsDb::helpPrintsUsage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith(QLatin1String("Usage: namecards-db create FILE [--demo]\n"
                                              "       namecards-db check FILE\n"
                                              "       namecards-db recover FILE OUT\n")),
             qPrintable(run.out));
    QCOMPARE(run.err, QString());
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestNamecardsDb::usageErrorExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"make", "crm.mdb"};
    QTest::newRow("create without FILE") << QStringList{"create"};
    QTest::newRow("create with --demo only") << QStringList{"create", "--demo"};
    QTest::newRow("unknown option") << QStringList{"create", "crm.mdb", "--force"};
    QTest::newRow("two files") << QStringList{"create", "a.mdb", "b.mdb"};
    QTest::newRow("empty FILE") << QStringList{"create", ""};
    QTest::newRow("check without FILE") << QStringList{"check"};
    QTest::newRow("check with an option") << QStringList{"check", "--demo", "crm.mdb"};
    QTest::newRow("recover without OUT") << QStringList{"recover", "crm.mdb"};
    QTest::newRow("recover with three files") << QStringList{"recover", "a.mdb", "b.mdb", "c.mdb"};
}

void TestNamecardsDb::usageErrorExitsTwo()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QLatin1String("Usage: namecards-db create FILE")),
             qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestNamecardsDb::createMakesTheCardTable()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    const Run run = runTool({"create", path}, folder.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());

    // cid, name, type, notnull, default, pk
    QList<QStringList> expected{{"0", "ID", "INTEGER", "0", null, "1"}};
    for (const Column &column : expectedColumns) {
        const QString type =
            QStringLiteral("%1(%2)")
                .arg(column.wide ? QStringLiteral("NVARCHAR") : QStringLiteral("VARCHAR"))
                .arg(column.size);
        const QString defaultValue =
            QLatin1String(column.name) == QLatin1String("Del") ? QStringLiteral("'否'") : null;
        expected.append({QString::number(expected.size()), QLatin1String(column.name), type, "0",
                         defaultValue, "0"});
    }
    QCOMPARE(rows(path, QStringLiteral("pragma table_info(Dept)")), expected);
    QCOMPARE(rows(path, QStringLiteral("select name from sqlite_master where type = 'table'")),
             (QList<QStringList>{{"Dept"}}));
    QCOMPARE(rows(path, QStringLiteral("select count(*) from Dept")), (QList<QStringList>{{"0"}}));
}

void TestNamecardsDb::delDefaultsToLive()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    QCOMPARE(runTool({"create", path}, folder.path()).exitCode, 0);
    testsupport::exec(path, QStringLiteral("insert into Dept (Name) values ('张三')"));
    QCOMPARE(rows(path, QStringLiteral("select ID, Name, Dept, Del from Dept")),
             (QList<QStringList>{{"1", "张三", null, "否"}}));
}

void TestNamecardsDb::createMakesMissingFoldersAndLeavesNoTemporaryFile()
{
    QTemporaryDir folder;
    const Run run = runTool({"create", "cards/Date/crm.mdb"}, folder.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QLatin1String("cards/Date/crm.mdb")), qPrintable(run.out));
    const QString date = folder.filePath(QStringLiteral("cards/Date"));
    QCOMPARE(QDir(date).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"crm.mdb"});
    QCOMPARE(rows(date + QStringLiteral("/crm.mdb"), QStringLiteral("select count(*) from Dept")),
             (QList<QStringList>{{"0"}}));
}

void TestNamecardsDb::createRefusesAnExistingPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("card file") << "card file";
    QTest::newRow("card file, --demo") << "card file, --demo";
    QTest::newRow("other file") << "other file";
    QTest::newRow("empty file") << "empty file";
    QTest::newRow("folder") << "folder";
}

void TestNamecardsDb::createRefusesAnExistingPath()
{
    QFETCH(QString, kind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    QStringList arguments{"create", path};
    if (kind.startsWith(QLatin1String("card file"))) {
        testsupport::TempCardFile source({testsupport::card({{"Name", "李四"}, {"Del", "否"}})});
        QVERIFY(QFile::copy(source.path(), path));
        if (kind.endsWith(QLatin1String("--demo")))
            arguments.append(QStringLiteral("--demo"));
    } else if (kind == QLatin1String("other file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a card file\n");
    } else if (kind == QLatin1String("empty file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("crm.mdb")));
    }
    const QFileInfo before(path);
    const QByteArray digest = fileDigest(path);
    const QStringList entries =
        QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);

    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("already exists")), qPrintable(run.err));
    QVERIFY2(run.err.contains(path), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(fileDigest(path), digest);
    QCOMPARE(QFileInfo(path).isDir(), before.isDir());
    QCOMPARE(QFileInfo(path).size(), before.size());
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             entries);
}

void TestNamecardsDb::demoHasLiveDeletedAndEmptyFlagCards()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Date/crm.mdb"));
    const Run run = runTool({"create", path, "--demo"}, folder.path());
    QCOMPARE(run.exitCode, 0);

    const QList<QStringList> flags =
        rows(path, QStringLiteral("select Del, count(*) from Dept group by Del order by Del"));
    QCOMPARE(flags.size(), 3);
    QCOMPARE(flags.at(0), (QStringList{"", "1"}));
    QCOMPARE(flags.at(1).at(0), QStringLiteral("否"));
    QCOMPARE(flags.at(2), (QStringList{"是", "2"}));
    const int live = flags.at(1).at(1).toInt();
    QVERIFY2(live >= 25 && live <= 40, qPrintable(flags.at(1).at(1)));
    QVERIFY(run.out.contains(QStringLiteral("%1 cards").arg(live + 3)));

    // Realistic variety: distinct names, several cities, the card's own key.
    QCOMPARE(
        rows(path, QStringLiteral("select count(distinct Name), count(*) from Dept")).at(0).at(0),
        QString::number(live + 3));
    QVERIFY(
        rows(path, QStringLiteral("select count(distinct City) from Dept")).at(0).at(0).toInt() >=
        6);
    QCOMPARE(rows(path, QStringLiteral("select min(ID), max(ID) from Dept")),
             (QList<QStringList>{{"1", QString::number(live + 3)}}));
}

void TestNamecardsDb::demoValuesFitTheirColumns()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    QCOMPARE(runTool({"create", path, "--demo"}, folder.path()).exitCode, 0);

    QStringList names;
    for (const Column &column : expectedColumns)
        names.append(QLatin1String(column.name));
    const QList<QStringList> cards =
        rows(path, QStringLiteral("select %1 from Dept").arg(names.join(QStringLiteral(", "))));
    QVERIFY(!cards.isEmpty());
    for (const QStringList &values : cards) {
        QCOMPARE(values.size(), int(std::size(expectedColumns)));
        QVERIFY2(values.at(0) != null, "every demo card has a name");
        for (int i = 0; i < values.size(); ++i) {
            if (values.at(i) == null)
                continue;
            const Column &column = expectedColumns[i];
            const int size = dataset::textSize(
                column.wide ? dataset::TextKind::Wide : dataset::TextKind::Narrow, values.at(i));
            QVERIFY2(size <= column.size,
                     qPrintable(QStringLiteral("%1 = \"%2\": size %3 > %4")
                                    .arg(QLatin1String(column.name), values.at(i))
                                    .arg(size)
                                    .arg(column.size)));
        }
    }
}

void TestNamecardsDb::checkPassesACleanFile()
{
    testsupport::TempCardFile file(
        {testsupport::card({{"Name", "张三"}, {"Part", "一二三四五"}, {"Del", "否"}}),
         testsupport::card({{"Name", "李四"}, {"Del", "是"}})});
    const QByteArray digest = fileDigest(file.path());
    const Run run = runTool({"check", file.path()}, file.folder());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("%1: no problems found.\n").arg(file.path()));
    QCOMPARE(run.err, QString());
    QCOMPARE(fileDigest(file.path()), digest);
}

void TestNamecardsDb::checkReportsEachBadValue_data()
{
    // Written by another program into a table whose columns have no declared
    // type, so that SQLite keeps every value's own storage type.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("problem");
    QTest::newRow("BLOB") << "update Dept set Name = x'e5bca0'"
                          << "ID 7: Name holds a BLOB, not text";
    QTest::newRow("integer") << "update Dept set Job = 42"
                             << "ID 7: Job holds an integer, not text";
    QTest::newRow("real") << "update Dept set City = 1.5"
                          << "ID 7: City holds a real number, not text";
    QTest::newRow("wide over size") << "update Dept set Name = '一二三四五六七八九十一二三'"
                                    << "ID 7: Name is 13 UTF-16 units long; the column holds 12";
    QTest::newRow("wide at size") << "update Dept set Name = '一二三四五六七八九十一二'"
                                  << "";
    QTest::newRow("narrow over size") << "update Dept set Part = '一二三四五六'"
                                      << "ID 7: Part is 12 GB18030 bytes long; the column holds 10";
    QTest::newRow("narrow, four-byte characters")
        << "update Dept set Job = '一二𠀀𠀀'"
        << "ID 7: Job is 12 GB18030 bytes long; the column holds 10";
    QTest::newRow("narrow at size") << "update Dept set Part = '一二三四五'"
                                    << "";
    QTest::newRow("invalid UTF-8") << "update Dept set City = cast(x'e4b8' as text)"
                                   << "ID 7: City is not valid UTF-8";
    QTest::newRow("odd Del") << "update Dept set Del = '删'"
                             << "ID 7: Del is \"删\", neither \"否\" nor \"是\"";
    QTest::newRow("empty Del") << "update Dept set Del = ''"
                               << "ID 7: Del is \"\", neither \"否\" nor \"是\"";
    QTest::newRow("NULL Del") << "update Dept set Del = null"
                              << "ID 7: Del is NULL, neither \"否\" nor \"是\"";
    QTest::newRow("deleted card") << "update Dept set Del = '是'"
                                  << "";
    QTest::newRow("missing column") << "alter table Dept drop column Moblio"
                                    << "column Moblio is missing";
    QTest::newRow("missing table") << "drop table Dept"
                                   << "table Dept is missing";
}

void TestNamecardsDb::checkReportsEachBadValue()
{
    QFETCH(QString, sql);
    QFETCH(QString, problem);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    testsupport::exec(path,
                      QStringLiteral("create table Dept (ID integer primary key, Name, Dept, "
                                     "Part, Job, JPhone, Fax, JAddress, City, WWW, E_Mail, HPhone, "
                                     "Moblio, HAddress, Des, Del); insert into Dept (ID, Name, "
                                     "Part, Del) values (7, '张三', 'ab', '否'); ") +
                          sql);
    const QByteArray digest = fileDigest(path);

    const Run run = runTool({"check", path}, folder.path());
    if (problem.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("%1: no problems found.\n").arg(path));
    } else {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QStringLiteral("%1\n%2: 1 problem found.\n").arg(problem, path));
    }
    QCOMPARE(run.err, QString());
    QCOMPARE(fileDigest(path), digest);
}

void TestNamecardsDb::checkReportsADamagedPageWithoutWriting()
{
    testsupport::TempCardFile file;
    addManyCards(file.path(), 2000);
    const int leaf = rows(file.path(), QStringLiteral("select max(pageno) from dbstat "
                                                      "where name = 'Dept' and pagetype = 'leaf'"))
                         .at(0)
                         .at(0)
                         .toInt();
    QVERIFY(damagePage(file.path(), leaf));
    const QByteArray digest = fileDigest(file.path());
    const QString date = QFileInfo(file.path()).path();
    const QStringList before = entries(date);

    const Run run = runTool({"check", file.path()}, file.folder());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(QStringLiteral("integrity check: ")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("ID 5: Name holds a BLOB, not text")),
             qPrintable(run.out));
    QVERIFY2(run.out.endsWith(QStringLiteral("problems found.\n")), qPrintable(run.out));
    QCOMPARE(fileDigest(file.path()), digest);
    QCOMPARE(entries(date), before);
}

void TestNamecardsDb::recoverCopiesEveryReadableCard_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("undamaged") << "none";
    QTest::newRow("first page (schema)") << "first";
    QTest::newRow("table root (inner page)") << "root";
    QTest::newRow("a leaf page") << "leaf";
}

void TestNamecardsDb::recoverCopiesEveryReadableCard()
{
    QFETCH(QString, page);
    testsupport::TempCardFile file;
    addManyCards(file.path(), 2000);
    const QList<QStringList> cards = rows(file.path(), everyColumn);
    // Cards on the damaged page are lost; every other card comes back whole.
    int lost = 0;
    int damaged = 0;
    if (page == QLatin1String("first")) {
        damaged = 1;
    } else if (page == QLatin1String("root")) {
        damaged = rows(file.path(), QStringLiteral("select rootpage from sqlite_master "
                                                   "where name = 'Dept'"))
                      .at(0)
                      .at(0)
                      .toInt();
        QCOMPARE(rows(file.path(),
                      QStringLiteral("select pagetype from dbstat where pageno = %1").arg(damaged)),
                 (QList<QStringList>{{"internal"}}));
    } else if (page == QLatin1String("leaf")) {
        const QStringList leaf =
            rows(file.path(), QStringLiteral("select pageno, ncell from dbstat where name = 'Dept' "
                                             "and pagetype = 'leaf' order by pageno limit 1 "
                                             "offset 10"))
                .at(0);
        damaged = leaf.at(0).toInt();
        lost = leaf.at(1).toInt();
        QVERIFY(lost > 0);
    }
    if (damaged)
        QVERIFY(damagePage(file.path(), damaged));
    const QByteArray digest = fileDigest(file.path());
    const QString out = file.folder() + QStringLiteral("/recovered/crm.mdb");

    const Run run = runTool({"recover", file.path(), out}, file.folder());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Recovered %1 cards from %2 into %3.\n")
                          .arg(cards.size() - lost)
                          .arg(file.path(), out));
    QCOMPARE(fileDigest(file.path()), digest);
    QCOMPARE(entries(QFileInfo(file.path()).path()), QStringList{"crm.mdb"});
    QCOMPARE(entries(QFileInfo(out).path()), QStringList{"crm.mdb"});

    const QList<QStringList> recovered = rows(out, everyColumn);
    QCOMPARE(recovered.size(), cards.size() - lost);
    for (const QStringList &card : recovered)
        QVERIFY2(cards.contains(card), qPrintable(card.join(QLatin1Char('|'))));
    QCOMPARE(rows(out, QStringLiteral("pragma integrity_check")), (QList<QStringList>{{"ok"}}));

    testsupport::TempCardFile created;
    const QString schema = QStringLiteral("select type, name, sql from sqlite_master");
    QCOMPARE(rows(out, schema), rows(created.path(), schema));
}

void TestNamecardsDb::recoverRefusesAnExistingOut()
{
    testsupport::TempCardFile source({testsupport::card({{"Name", "张三"}, {"Del", "否"}})});
    testsupport::TempCardFile existing({testsupport::card({{"Name", "李四"}, {"Del", "否"}})});
    const QByteArray sourceDigest = fileDigest(source.path());
    const QByteArray existingDigest = fileDigest(existing.path());

    const Run run = runTool({"recover", source.path(), existing.path()}, source.folder());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("'%1' already exists").arg(existing.path())),
             qPrintable(run.err));
    QCOMPARE(fileDigest(source.path()), sourceDigest);
    QCOMPARE(fileDigest(existing.path()), existingDigest);
    QCOMPARE(entries(QFileInfo(existing.path()).path()), QStringList{"crm.mdb"});
}

void TestNamecardsDb::hotJournalIsLeftAlone()
{
    testsupport::TempCardFile file;
    addManyCards(file.path(), 2000);
    const QList<QStringList> cards = rows(file.path(), everyColumn);

    // A save cut short: a copy taken while a change larger than the page
    // cache is half written, the original pages in the journal beside it.
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("crm.mdb"));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file.path()).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "PRAGMA cache_size = 10; BEGIN; UPDATE Dept SET City = '上海'",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    const bool copied =
        QFile::copy(file.path(), copy) &&
        QFile::copy(file.path() + QStringLiteral("-journal"), copy + QStringLiteral("-journal"));
    sqlite3_close_v2(db);
    QVERIFY(copied);
    QVERIFY(fileDigest(copy) != fileDigest(file.path()));
    const QByteArray digest = fileDigest(copy);
    const QByteArray journalDigest = fileDigest(copy + QStringLiteral("-journal"));

    const Run check = runTool({"check", copy}, folder.path());
    QCOMPARE(check.exitCode, 1);
    QCOMPARE(check.out,
             QStringLiteral("%1-journal holds a save that was cut short; it is undone "
                            "when the program or the sqlite3 shell next opens the file "
                            "for writing; check again after that\n%1: 1 problem found.\n")
                 .arg(copy));

    const QString out = folder.filePath(QStringLiteral("out.mdb"));
    const Run recover = runTool({"recover", copy, out}, folder.path());
    QCOMPARE(recover.exitCode, 0);
    QCOMPARE(rows(out, everyColumn), cards);

    QCOMPARE(fileDigest(copy), digest);
    QCOMPARE(fileDigest(copy + QStringLiteral("-journal")), journalDigest);
}

void TestNamecardsDb::refusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    for (const char *command : {"check", "recover"}) {
        const QString name = QLatin1String(command);
        QTest::addRow("%s, missing", command) << name << "missing"
                                              << "No such file or directory";
        QTest::addRow("%s, FIFO", command) << name << "FIFO"
                                           << "not a regular file";
        QTest::addRow("%s, folder", command) << name << "folder"
                                             << "not a regular file";
    }
}

void TestNamecardsDb::refusesWhatIsNoFile()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    if (kind == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("crm.mdb")));
    const QStringList before = entries(folder.path());

    QStringList arguments{command, path};
    if (command == QLatin1String("recover"))
        arguments.append(folder.filePath(QStringLiteral("out.mdb")));
    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("'%1': %2").arg(path, reason)), qPrintable(run.err));
    QCOMPARE(entries(folder.path()), before);
}

QTEST_GUILESS_MAIN(TestNamecardsDb)
#include "tst_namecards_db.moc"
