// cardfile::checkCardFile: each problem of a card file found, by its kind,
// card and column, and the file never written; what it checks on a server.

#include "CardCheck.h"
#include "Error.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using cardfile::CheckProblem;
using cardfile::CheckResult;
using testsupport::entries;
using testsupport::fileDigest;
using testsupport::rows;

namespace {

// Converts the path with QFile::encodeName, because checkCardFile takes the file name as bytes;
// the server test passes a UTF-8 path instead.
CheckResult check(const QString &path)
{
    return cardfile::checkCardFile(QFile::encodeName(path));
}

// A problem in a few words, for comparing: its kind, then its card, column
// and data where it has them.
QString brief(const CheckProblem &problem)
{
    // Indexed by int(problem.kind), so the words must stay in the same order as the enumerators of
    // CheckProblem::Kind; a kind added there without a word here would be mislabelled or read past
    // the end.
    static const char *const kinds[] = {"unfinished save",
                                        "integrity",
                                        "integrity failed",
                                        "no table",
                                        "no column",
                                        "not text",
                                        "not UTF-8",
                                        "too long",
                                        "bad flag",
                                        "stopped",
                                        "failed",
                                        "image without card",
                                        "image not JPEG",
                                        "image too large",
                                        "images unreadable",
                                        "no key column",
                                        "column not text",
                                        "null key",
                                        "duplicate key",
                                        "group without card",
                                        "groups unreadable"};
    QStringList words{QLatin1String(kinds[int(problem.kind)])};
    // A key of 0 counts as "no card", so problems about the whole file or a column print no
    // number.
    if (problem.key)
        words.append(QString::number(problem.key));
    // A negative column means the problem concerns no column; columnName turns the index back into
    // its name, such as Name or Moblio.
    if (problem.column >= 0)
        words.append(cardfile::columnName(problem.column));
    // The storage type is printed as its number: the rows of eachBadValue expect 2 for a BLOB, 0
    // for an integer and 1 for a real.
    if (problem.kind == CheckProblem::Kind::NotText)
        words.append(QString::number(int(problem.storage)));
    // An empty value prints as two quotes and a missing one as NULL, so an empty Del and a NULL
    // Del stay apart in the comparison.
    if (problem.kind == CheckProblem::Kind::BadFlag)
        words.append(problem.value ? QLatin1Char('"') + *problem.value + QLatin1Char('"')
                                   : QStringLiteral("NULL"));
    // Printed as the measured size over the column's limit, e.g. 13>12 for a 13-character Name.
    if (problem.tooLong)
        words.append(
            QStringLiteral("%1>%2").arg(problem.tooLong->size).arg(problem.tooLong->limit));
    // Only these three kinds carry text; for a column of the wrong type it is the server's type
    // name, as in "column not text City integer".
    if (problem.kind == CheckProblem::Kind::ColumnNotText ||
        problem.kind == CheckProblem::Kind::NullKey ||
        problem.kind == CheckProblem::Kind::DuplicateKey)
        words.append(problem.text);
    return words.join(QLatin1Char(' '));
}

QStringList briefs(const CheckResult &result)
{
    // Problems keep the order the check reports them in, so each QCOMPARE on the list also checks
    // that order.
    QStringList found;
    for (const CheckProblem &problem : result.problems)
        found.append(brief(problem));
    return found;
}

} // namespace

class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    void cleanFile();
    void eachBadValue_data();
    void eachBadValue();
    void damagedPage();
    void unfinishedSave();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
    void server_data();
    void server();
};

// Two cards, one flagged as deleted: nothing is reported, the key column is found as ID, and the
// file's bytes are the same afterwards.
void TestCheck::cleanFile()
{
    // The Part value is the five-character case that eachBadValue's "narrow at size" row also
    // accepts.
    testsupport::TempCardFile file(
        {testsupport::card({{"Name", "张三"}, {"Part", "一二三四五"}, {"Del", "否"}}),
         testsupport::card({{"Name", "李四"}, {"Del", "是"}})});
    // The digest is taken before the check, so any write by it, even to the header, would show in
    // the last comparison.
    const QByteArray digest = fileDigest(file.path());
    const CheckResult result = check(file.path());
    QCOMPARE(briefs(result), QStringList());
    QCOMPARE(result.keyColumn, QStringLiteral("ID"));
    QCOMPARE(fileDigest(file.path()), digest);
}

void TestCheck::eachBadValue_data()
{
    // Written by another program into a table whose columns have no declared
    // type, so that SQLite keeps every value's own storage type.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("problem");
    // The table has card 7 with Name, Part and Del set; each row's statement then changes one
    // value, and the expected line names card 7 and the column.
    QTest::newRow("BLOB") << "update Dept set Name = x'e5bca0'"
                          << "not text 7 Name 2";
    QTest::newRow("integer") << "update Dept set Job = 42"
                             << "not text 7 Job 0";
    QTest::newRow("real") << "update Dept set City = 1.5"
                          << "not text 7 City 1";
    // Name is a wide column with a limit of 12 characters: 13 characters give 13>12, and the
    // 12-character row below passes.
    QTest::newRow("wide over size") << "update Dept set Name = '一二三四五六七八九十一二三'"
                                    << "too long 7 Name 13>12";
    QTest::newRow("wide at size") << "update Dept set Name = '一二三四五六七八九十一二'"
                                  << "";
    // Part and Job are narrow columns with a limit of 10 that count two per character here: six
    // characters measure 12, five measure 10 and pass.
    QTest::newRow("narrow over size") << "update Dept set Part = '一二三四五六'"
                                      << "too long 7 Part 12>10";
    // Each four-byte character counts 4 in a narrow column: 2 + 2 + 4 + 4 = 12, over the limit of
    // 10.
    QTest::newRow("narrow, four-byte characters") << "update Dept set Job = '一二𠀀𠀀'"
                                                  << "too long 7 Job 12>10";
    QTest::newRow("narrow at size") << "update Dept set Part = '一二三四五'"
                                    << "";
    // A truncated byte sequence cast to text is stored as text, so it fails as not UTF-8 rather
    // than as not text, and the brief has no extra data.
    QTest::newRow("invalid UTF-8") << "update Dept set City = cast(x'e4b8' as text)"
                                   << "not UTF-8 7 City";
    // Del values other than the two flags are reported; the empty string and NULL are both
    // reported and printed differently.
    QTest::newRow("odd Del") << "update Dept set Del = '删'"
                             << "bad flag 7 Del \"删\"";
    QTest::newRow("empty Del") << "update Dept set Del = ''"
                               << "bad flag 7 Del \"\"";
    QTest::newRow("NULL Del") << "update Dept set Del = null"
                              << "bad flag 7 Del NULL";
    // A card flagged as deleted is still a valid card and gives no problem.
    QTest::newRow("deleted card") << "update Dept set Del = '是'"
                                  << "";
    // A missing column is reported without a card, since no card is at fault.
    QTest::newRow("missing column") << "alter table Dept drop column Moblio"
                                    << "no column Moblio";
    // Without the table, "no table" is the only problem: no column or value is read.
    QTest::newRow("missing table") << "drop table Dept"
                                   << "no table";
}

void TestCheck::eachBadValue()
{
    QFETCH(QString, sql);
    QFETCH(QString, problem);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    // Creates the empty file that exec then fills with the schema.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    // Columns other than ID have no type, and card 7 leaves most of them NULL; those NULLs are not
    // reported, only a NULL Del is.
    testsupport::exec(path,
                      QStringLiteral("create table Dept (ID integer primary key, Name, Dept, "
                                     "Part, Job, JPhone, Fax, JAddress, City, WWW, E_Mail, HPhone, "
                                     "Moblio, HAddress, Des, Del); insert into Dept (ID, Name, "
                                     "Part, Del) values (7, '张三', 'ab', '否'); ") +
                          sql);
    const QByteArray digest = fileDigest(path);
    // An empty expected string stands for "no problem", otherwise exactly one problem is expected.
    QCOMPARE(briefs(check(path)), problem.isEmpty() ? QStringList() : QStringList{problem});
    QCOMPARE(fileDigest(path), digest);
}

void TestCheck::damagedPage()
{
    testsupport::TempCardFile file;
    // With 2000 cards Dept spans many leaf pages, so damaging the last one leaves most cards
    // readable.
    testsupport::addManyCards(file.path(), 2000);
    // SQLite's dbstat virtual table lists the pages of each table; the highest-numbered leaf page
    // of Dept is the one damaged.
    const int leaf = rows(file.path(), QStringLiteral("select max(pageno) from dbstat "
                                                      "where name = 'Dept' and pagetype = 'leaf'"))
                         .at(0)
                         .at(0)
                         .toInt();
    testsupport::damagePage(file.path(), leaf);
    const QByteArray digest = fileDigest(file.path());
    // The folder holding the file; its listing is compared afterwards to show that the check left
    // no journal or temporary file beside it.
    const QString date = QFileInfo(file.path()).path();
    const QStringList before = entries(date);

    const QStringList found = briefs(check(file.path()));
    // The integrity report comes first, but the check goes on reading cards: the damage is
    // expected to make card 5's Name read back as storage type 2.
    QVERIFY2(found.first().startsWith(QLatin1String("integrity")), qPrintable(found.join('\n')));
    QVERIFY2(found.contains(QStringLiteral("not text 5 Name 2")), qPrintable(found.join('\n')));
    QCOMPARE(fileDigest(file.path()), digest);
    QCOMPARE(entries(date), before);
}

// A save cut short leaves a journal that only a writer undoes: the check
// says so, reads nothing else and leaves both files as they are.
void TestCheck::unfinishedSave()
{
    testsupport::TempCardFile file;
    testsupport::addManyCards(file.path(), 2000);
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("crm.mdb"));
    // Leaves the copy with a "-journal" file beside it; both digests are taken so that neither may
    // change.
    testsupport::copyWithUnfinishedSave(file.path(), copy);
    const QByteArray digest = fileDigest(copy);
    const QByteArray journal = fileDigest(copy + QStringLiteral("-journal"));

    // The unfinished save is the only problem reported, because nothing else is read.
    QCOMPARE(briefs(check(copy)), QStringList{"unfinished save"});
    QCOMPARE(fileDigest(copy), digest);
    QCOMPARE(fileDigest(copy + QStringLiteral("-journal")), journal);
}

void TestCheck::refusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<cardfile::Error::Kind>("error");
    // A missing path cannot be opened, while a FIFO and a folder exist but are not regular files:
    // each raises an Error rather than returning problems.
    QTest::newRow("missing") << "missing" << cardfile::Error::Kind::CannotOpen;
    QTest::newRow("FIFO") << "FIFO" << cardfile::Error::Kind::NotRegularFile;
    QTest::newRow("folder") << "folder" << cardfile::Error::Kind::NotRegularFile;
}

void TestCheck::refusesWhatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(cardfile::Error::Kind, error);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    testsupport::makeOddEntry(path, kind);
    const QStringList before = entries(folder.path());
    // Any return from the check is a failure; only a thrown cardfile::Error with the expected kind
    // and the same path passes.
    try {
        check(path);
        QFAIL("no error");
    } catch (const cardfile::Error &raised) {
        QCOMPARE(raised.kind, error);
        QCOMPARE(raised.path, path);
    }
    // The folder's listing is unchanged, so refusing a path creates nothing in it, not even a
    // database for a missing one.
    QCOMPARE(entries(folder.path()), before);
}

void TestCheck::server_data()
{
    QTest::addColumn<QString>("setup"); // statements run on the server first
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("clean") << QString() << QStringList();
    // The two inserted rows get keys 3 and 4 after the two starting cards; six characters in Part
    // measure 12>10, and both Del values are bad flags.
    QTest::newRow("values and flags")
        << QStringLiteral("insert into Dept (Name, Part, Del) values ('王五', '一二三四五六', "
                          "NULL); insert into Dept (Name, Del) values ('赵六', 'x')")
        << QStringList{"too long 3 Part 12>10", "bad flag 3 Del NULL", "bad flag 4 Del \"x\""};
    // Dropping the key constraint, the identity and NOT NULL lets the inserts share key 2 with the
    // existing card (three rows hold 2) and add one row with no key, which the numbers in the two
    // briefs match.
    QTest::newRow("keys shared and missing")
        << QStringLiteral("alter table Dept drop constraint dept_pkey; "
                          "alter table Dept alter column ID drop identity; "
                          "alter table Dept alter column ID drop not null; "
                          "insert into Dept (ID, Name, Del) values (2, '李四', '否'), "
                          "(2, '李四', '否'), (NULL, '无名', '否')")
        << QStringList{"null key 1", "duplicate key 2 3"};
    QTest::newRow("no table") << QStringLiteral("drop table Dept") << QStringList{"no table"};
    // Converting City to integer sets every value to NULL, so the column's type is the only City
    // problem reported and no value is reported for it.
    QTest::newRow("columns missing or not text")
        << QStringLiteral("alter table Dept drop column Fax; "
                          "alter table Dept alter column City type integer using NULL")
        << QStringList{"no column Fax", "column not text City integer"};
    QTest::newRow("no key") << QStringLiteral("alter table Dept drop column ID")
                            << QStringList{"no key column"};
    // Pictures 1 and 9 start with the same bytes, while picture 2 is plain text and is reported as
    // not JPEG; picture 9 has no card with that key.
    QTest::newRow("pictures") << QStringLiteral(
                                     "insert into CardImage (ID, Picture, Stored) values "
                                     "(1, '\\xffd8ff00', 'now'), (2, 'GIF89a', 'now'), "
                                     "(9, '\\xffd8ff00', 'now')")
                              << QStringList{"image not JPEG 2", "image without card 9"};
}

// A server keeps its files whole: what can go wrong is in the table, its
// columns and its keys, and in the values, as in a file.
void TestCheck::server()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, problems);
    // The server store starts with the same two cards as cleanFile, with keys 1 and 2.
    testsupport::TempCardStore cards(
        QStringLiteral("postgresql"),
        {testsupport::card({{"Name", "张三"}, {"Part", "一二三四五"}, {"Del", "否"}}),
         testsupport::card({{"Name", "李四"}, {"Del", "是"}})});
    if (!setup.isEmpty())
        cards.exec(setup);
    const QByteArray before = cards.digest();
    // The store's path is handed over as UTF-8 in place of a file name; checkCardFile recognises
    // it as a server and reports it in result.server.
    const CheckResult result = cardfile::checkCardFile(cards.path().toUtf8());
    QCOMPARE(briefs(result), problems);
    QCOMPARE(result.keyColumn, QStringLiteral("ID"));
    QVERIFY(!result.server.isEmpty());
    // The server description is shown to users, so it must not contain the password from the
    // connection settings.
    QVERIFY(!result.server.contains(QLatin1String("password")));
    // The store's digest is unchanged, so the check wrote nothing on the server either.
    QCOMPARE(cards.digest(), before);
}

QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
