// namecards-db import and convert of Access files, run as a process on the
// Jet 3 sample nwind.mdb and the Jet 4 sample DateTestDatabase.mdb: exit
// statuses, the report's counts and what is written.

#include "AccessSamples.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestAccessCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void command_data();
    void command();
};

void TestAccessCommands::initTestCase()
{
    REQUIRE_ACCESS_SAMPLE(QStringLiteral("nwind.mdb"));
    REQUIRE_ACCESS_SAMPLE(QStringLiteral("DateTestDatabase.mdb"));
}

void TestAccessCommands::command_data()
{
    // In the arguments, FILE is a card file with three cards, NEW a name in
    // the same folder, MDB a copy of nwind.mdb, MDB4 one of
    // DateTestDatabase.mdb, CSV a CSV file.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // A line that standard output or standard error holds.
    QTest::addColumn<QString>("said");
    // The cards FILE and NEW hold afterwards (-1: NEW does not exist).
    QTest::addColumn<int>("fileCards");
    QTest::addColumn<int>("newCards");

    QTest::newRow("import, cut") << QStringList{"import",  "FILE",      "MDB",
                                                "--table", "Customers", "--cut"}
                                 << 0 << "Read: 91, imported: 91, refused: 0" << 94 << -1;
    QTest::newRow("import, a table name in another case")
        << QStringList{"import", "FILE", "MDB", "--table=customers", "--cut"} << 0
        << "Format: Access, table customers" << 94 << -1;
    QTest::newRow("import, too long")
        << QStringList{"import", "FILE", "MDB", "--table", "Customers"} << 1
        << "nothing was imported. --cut cuts them" << 3 << -1;
    QTest::newRow("import, dry run")
        << QStringList{"import", "FILE", "MDB", "--table", "Customers", "--cut", "--dry-run"} << 0
        << "  row 1: Maria Anders" << 3 << -1;
    QTest::newRow("import, no table Dept")
        << QStringList{"import", "FILE", "MDB", "--all"} << 1 << "has no table 'Dept'" << 3 << -1;
    QTest::newRow("import, --table of a CSV file")
        << QStringList{"import", "FILE", "CSV", "--table", "Customers"} << 2
        << "--table and --all are for Access files only" << 3 << -1;
    QTest::newRow("import, names joined from FirstName and LastName")
        << QStringList{"import", "FILE", "MDB", "--table", "Employees", "--cut", "--dry-run"} << 0
        << "  row 1: Nancy Davolio" << 3 << -1;
    QTest::newRow("import, --map of an Access table") << QStringList{"import",
                                                                     "FILE",
                                                                     "MDB",
                                                                     "--table",
                                                                     "Customers",
                                                                     "--map",
                                                                     "customer_id=Name",
                                                                     "--map",
                                                                     "ContactName=Des",
                                                                     "--cut"}
                                                      << 0 << "  CustomerID -> Name" << 94 << -1;
    QTest::newRow("import, a table without a name column")
        << QStringList{"import", "FILE", "MDB4", "--table", "DateTest"} << 1
        << "Table DateTest has no name column (such as 姓名, Name, FirstName); nothing was "
           "imported. Map one with --map COLUMN=Name"
        << 3 << -1;
    QTest::newRow("import, the name mapped with --map") << QStringList{"import",
                                                                       "FILE",
                                                                       "MDB4",
                                                                       "--table",
                                                                       "DateTest",
                                                                       "--map",
                                                                       "ShortTextCol=姓名",
                                                                       "--cut"}
                                                        << 0 << "  ShortTextCol -> Name" << 9 << -1;
    QTest::newRow("import, --encoding of an Access 97 file")
        << QStringList{"import",    "FILE",       "MDB",     "--table",
                       "Customers", "--encoding", "gb18030", "--cut"}
        << 0 << "Text: GB18030 (given; the file declares code page 1252)" << 94 << -1;
    QTest::newRow("import, --encoding of a later Access file")
        << QStringList{"import", "FILE", "MDB4", "--table", "DateTest", "--encoding", "big5"} << 2
        << "--encoding is for text files and Access 97 (Jet 3) files" << 3 << -1;
    QTest::newRow("convert") << QStringList{"convert", "MDB",       "NEW",
                                            "--table", "Customers", "--cut"}
                             << 0 << "Converted 91 cards from table Customers" << 3 << 91;
    QTest::newRow("convert, too long")
        << QStringList{"convert", "MDB", "NEW", "--table", "Customers"} << 1
        << "no card file was made. --cut cuts them" << 3 << -1;
    QTest::newRow("convert over a file")
        << QStringList{"convert", "MDB", "FILE", "--table", "Customers", "--cut"} << 1
        << "already exists; it was left as it is" << 3 << -1;
    QTest::newRow("convert, not an Access file")
        << QStringList{"convert", "CSV", "NEW"} << 1 << "is not an Access" << 3 << -1;
    QTest::newRow("convert, no table name") << QStringList{"convert", "MDB", "NEW", "--table"} << 2
                                            << "--table needs a table name" << 3 << -1;
    QTest::newRow("convert, one file")
        << QStringList{"convert", "MDB"} << 2 << "convert takes OLD.mdb and NEW, not 1 operands"
        << 3 << -1;
}

void TestAccessCommands::command()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(int, fileCards);
    QFETCH(int, newCards);

    testsupport::TempCardFile file(testsupport::threeLiveCards());
    const QString folder = QFileInfo(file.path()).absolutePath();
    const QString mdb = folder + QStringLiteral("/old.mdb");
    const QString mdb4 = folder + QStringLiteral("/dates.mdb");
    const QString csv = folder + QStringLiteral("/cards.csv");
    const QString target = folder + QStringLiteral("/new.mdb");
    const QString nwind = testsupport::accessSample(QStringLiteral("nwind.mdb"));
    QVERIFY(QFile::copy(nwind, mdb));
    QVERIFY(QFile::copy(testsupport::accessSample(QStringLiteral("DateTestDatabase.mdb")), mdb4));
    testsupport::writeFile(csv, "Name,JPhone\n张三,010-1\n");
    for (QString &argument : arguments) {
        if (argument == QLatin1String("FILE"))
            argument = file.path();
        else if (argument == QLatin1String("MDB"))
            argument = mdb;
        else if (argument == QLatin1String("MDB4"))
            argument = mdb4;
        else if (argument == QLatin1String("CSV"))
            argument = csv;
        else if (argument == QLatin1String("NEW"))
            argument = target;
    }

    const testsupport::Run run =
        testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments);
    QVERIFY2(run.out.contains(said) || run.err.contains(said), qPrintable(run.out + run.err));
    QCOMPARE(run.exitCode, exitCode);
    const auto count = [](const QString &path) {
        return testsupport::rows(path, QStringLiteral("SELECT count(*) FROM Dept"))
            .at(0)
            .at(0)
            .toInt();
    };
    QCOMPARE(count(file.path()), fileCards);
    QCOMPARE(QFile::exists(target), newCards >= 0);
    if (newCards >= 0)
        QCOMPARE(count(target), newCards);
    QCOMPARE(testsupport::fileDigest(mdb), testsupport::fileDigest(nwind));
}

QTEST_GUILESS_MAIN(TestAccessCommands)
#include "tst_access.moc"
