// The card-file tool namecards-db, run as a process.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::entries;
using testsupport::fileDigest;
using testsupport::rows;

namespace {

using testsupport::Run;

Run runTool(const QStringList &arguments, const QString &workingFolder)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments, workingFolder);
}

} // namespace

// Each slot ending in _data fills the rows that its partner slot of the same name runs once each.
class TestNamecardsDb : public QObject
{
    Q_OBJECT

private slots:
    void helpPrintsUsage_data();
    void helpPrintsUsage();
    void usageErrorExitsTwo_data();
    void usageErrorExitsTwo();
    void createMakesMissingFoldersAndLeavesNoTemporaryFile();
    void createRefusesAnExistingPath_data();
    void createRefusesAnExistingPath();
    void createWithDemoCards();
    void checkPassesACleanFile();
    void checkWordsEachProblem();
    void checkNamesAnUnfinishedSave();
    void recover();
    void recoverRefusesAnExistingOut();
    void refusesWhatIsNoFile_data();
    void refusesWhatIsNoFile();
};

void TestNamecardsDb::helpPrintsUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("create --help") << QStringList{"create", "--help"};
    // --help wins wherever it stands, even after a command and its operands, and prints the full
    // usage.
    QTest::newRow("recover --help") << QStringList{"recover", "a.mdb", "--help"};
}

void TestNamecardsDb::helpPrintsUsage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 0);
    // Only the start of the usage is compared: the create, check and recover lines, in that order.
    QVERIFY2(run.out.startsWith(QLatin1String("Usage: namecards-db create FILE [--demo]\n"
                                              "       namecards-db check FILE\n"
                                              "       namecards-db recover FILE OUT\n")),
             qPrintable(run.out));
    QCOMPARE(run.err, QString());
    // Asking for help must leave the working folder empty.
    QCOMPARE(entries(folder.path()), QStringList());
}

// Every command's usage errors come out the same way: the problem, the
// command's synopsis and where to read more; with no command to name, the
// whole usage. Nothing is written.
void TestNamecardsDb::usageErrorExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    // When the synopsis is empty, the test checks only that the usage begins with its first line.
    QTest::addColumn<QString>("synopsis"); // empty: the whole usage follows

    // These are the synopses exactly as each command prints them after its problem line.
    const QString create = QStringLiteral(
        "create FILE [--demo] | create SERVER [--readers ROLE]... [--writers ROLE]...");
    const QString recover = QStringLiteral("recover FILE OUT");
    const QString import = QStringLiteral(
        "import FILE SOURCE [--format csv|vcard|access] [--encoding "
        "auto|utf-8|gb18030|big5|utf-16] [--map HEADER=COLUMN]... [--table NAME] [--all] "
        "[--dry-run] [--cut] [--group NAME]");
    const QString exportSynopsis =
        QStringLiteral("export FILE OUT [--format csv|vcard] [--encoding utf-8|gb18030] [--all] "
                       "[--force] [--group NAME]");
    const QString deleted = QStringLiteral("deleted FILE [--format table|csv]");
    const QString restore = QStringLiteral("restore FILE ID... | restore FILE --all");
    QTest::newRow("no command") << QStringList{} << "no command given" << QString();
    QTest::newRow("unknown command")
        << QStringList{"make", "crm.mdb"} << "unknown command 'make'" << QString();
    QTest::newRow("create without FILE")
        << QStringList{"create"} << "create needs a FILE" << create;
    QTest::newRow("create with --demo only")
        << QStringList{"create", "--demo"} << "create needs a FILE" << create;
    // --force is known to export but not to create, so here it is an unknown option.
    QTest::newRow("create, unknown option")
        << QStringList{"create", "crm.mdb", "--force"} << "unknown option '--force'" << create;
    // The message counts the operands it got.
    QTest::newRow("create, two files") << QStringList{"create", "a.mdb", "b.mdb"}
                                       << "create takes one FILE, not 2 operands" << create;
    QTest::newRow("create, empty FILE")
        << QStringList{"create", ""} << "a file name is empty" << create;
    QTest::newRow("check with an option")
        << QStringList{"check", "--demo", "crm.mdb"} << "unknown option '--demo'"
        << "check FILE";
    QTest::newRow("recover without OUT") << QStringList{"recover", "crm.mdb"}
                                         << "recover takes FILE and OUT, not 1 operands" << recover;
    QTest::newRow("import without SOURCE")
        << QStringList{"import", "FILE"} << "import needs a card FILE and a SOURCE file" << import;
    QTest::newRow("import, unknown option")
        << QStringList{"import", "FILE", "SRC", "--fast"} << "Unknown option 'fast'." << import;
    QTest::newRow("import, unknown encoding")
        << QStringList{"import", "FILE", "SRC", "--encoding", "latin1"}
        << "unknown encoding 'latin1'" << import;
    QTest::newRow("import, --map without a column")
        << QStringList{"import", "FILE", "SRC", "--map", "客户=生日"}
        << "--map '客户=生日' names no card column after '='" << import;
    QTest::newRow("export without OUT")
        << QStringList{"export", "FILE"} << "export needs a card FILE and an OUT file"
        << exportSynopsis;
    // OUT ends in .vcf and no --format is given, so the vCard format is taken from the name.
    // GB18030 is then refused as a usage error.
    QTest::newRow("export, vCard in GB18030")
        << QStringList{"export", "FILE", "OUT.vcf", "--encoding", "gb18030"}
        << "a vCard file is always UTF-8" << exportSynopsis;
    QTest::newRow("deleted, two files")
        << QStringList{"deleted", "a.mdb", "b.mdb"} << "deleted takes one FILE" << deleted;
    QTest::newRow("deleted, --format without value")
        << QStringList{"deleted", "a.mdb", "--format"} << "Missing value after '--format'."
        << deleted;
    QTest::newRow("restore, IDs and --all") << QStringList{"restore", "a.mdb", "1", "--all"}
                                            << "restore takes either IDs or --all" << restore;
    QTest::newRow("duplicates, unknown format")
        << QStringList{"duplicates", "a.mdb", "--format", "json"} << "unknown format 'json'"
        << "duplicates FILE [--format table|csv]";
}

void TestNamecardsDb::usageErrorExitsTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QFETCH(QString, synopsis);
    QTemporaryDir folder;
    const Run run = runTool(arguments, folder.path());
    // Exit code 2 marks a usage error and nothing goes to stdout. The problem line always comes
    // first on stderr, prefixed with the program name.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    const QString first = QStringLiteral("namecards-db: %1\n").arg(problem);
    if (synopsis.isEmpty())
        QVERIFY2(run.err.startsWith(first +
                                    QStringLiteral("Usage: namecards-db create FILE [--demo]\n")),
                 qPrintable(run.err));
    else
        QCOMPARE(run.err, first + QStringLiteral("Usage: namecards-db %1\nTry 'namecards-db "
                                                 "--help'.\n")
                                      .arg(synopsis));
    // A usage error must write nothing into the working folder.
    QCOMPARE(entries(folder.path()), QStringList());
}

void TestNamecardsDb::createMakesMissingFoldersAndLeavesNoTemporaryFile()
{
    QTemporaryDir folder;
    // The relative path needs two folders that do not exist yet; create must make them.
    const Run run = runTool({"create", "cards/Date/crm.mdb"}, folder.path());
    QCOMPARE(run.exitCode, 0);
    // The report names the path as it was given, relative to the working folder.
    QVERIFY2(run.out.contains(QLatin1String("cards/Date/crm.mdb")), qPrintable(run.out));
    const QString date = folder.filePath(QStringLiteral("cards/Date"));
    // The Date folder must hold crm.mdb alone: no temporary or journal file left from creating it.
    QCOMPARE(QDir(date).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"crm.mdb"});
    // A plain create makes an empty Dept table.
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
        // The source lives only in this block. The copy is made before the source's temporary file
        // goes away, and the copy stays.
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
    // The path's kind, size, digest and the folder listing are taken now, so the refusal can be
    // shown to have changed none of them.
    const QFileInfo before(path);
    const QByteArray digest = fileDigest(path);
    const QStringList entries =
        QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);

    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("already exists")), qPrintable(run.err));
    // The error names the full path that was refused.
    QVERIFY2(run.err.contains(path), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(fileDigest(path), digest);
    QCOMPARE(QFileInfo(path).isDir(), before.isDir());
    QCOMPARE(QFileInfo(path).size(), before.size());
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             entries);
}

void TestNamecardsDb::createWithDemoCards()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Date/crm.mdb"));
    const Run run = runTool({"create", path, "--demo"}, folder.path());
    QCOMPARE(run.exitCode, 0);
    // The demo card count is read from the file itself. The report must give exactly that number,
    // and there must be at least 25 cards.
    const QString count = rows(path, QStringLiteral("select count(*) from Dept")).at(0).at(0);
    QVERIFY(count.toInt() >= 25);
    QCOMPARE(run.out, QStringLiteral("Created %1 with %2 cards.\n").arg(path, count));
    QCOMPARE(run.err, QString());
}

void TestNamecardsDb::checkPassesACleanFile()
{
    // 一二三四五 is five characters, exactly 10 GB18030 bytes, so it fills Part to its limit without
    // exceeding it. The second card is deleted with the 是 value.
    testsupport::TempCardFile file(
        {testsupport::card({{"Name", "张三"}, {"Part", "一二三四五"}, {"Del", "否"}}),
         testsupport::card({{"Name", "李四"}, {"Del", "是"}})});
    const QByteArray digest = fileDigest(file.path());
    const Run run = runTool({"check", file.path()}, file.folder());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("%1: no problems found.\n").arg(file.path()));
    QCOMPARE(run.err, QString());
    // check only reads: the digest must be unchanged.
    QCOMPARE(fileDigest(file.path()), digest);
}

// One line per problem, the card by its key, then the count.
void TestNamecardsDb::checkWordsEachProblem()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    // Opening the file for writing creates it empty. exec then builds a Dept table with no column
    // types, so SQLite keeps each value in the storage class it was given.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    testsupport::exec(
        path, QStringLiteral(
                  "create table Dept (ID integer primary key, Name, Dept, Part, Job, JPhone, Fax, "
                  "JAddress, City, WWW, E_Mail, HPhone, Moblio, HAddress, Des, Del); "
                  "insert into Dept (ID, Name, Part, Job, City, Del) values "
                  "(3, x'e5bca0', '一二三四五六', 42, 1.5, '删'), "
                  "(7, '一二三四五六七八九十一二三', 'ab', 'x', cast(x'e4b8' as text), null), "
                  "(9, '王五', null, null, null, ''); "
                  "alter table Dept drop column Moblio"));
    const Run run = runTool({"check", path}, folder.path());
    QCOMPARE(run.exitCode, 1);
    // Problems come in order: the missing column first, then by ID in column order. The numbers
    // work out as follows. Part 一二三四五六 is six characters, 12 bytes, over 10. Name 一…十一二三 is 13
    // characters, 13 units, over 12. Del NULL and Del empty are both refused. The NULL Part, Job
    // and City of ID 9 pass. The total is 1 + 5 + 3 + 1 = 10.
    QCOMPARE(run.out, QStringLiteral("column Moblio is missing\n"
                                     "ID 3: Name holds a BLOB, not text\n"
                                     "ID 3: Part is 12 GB18030 bytes long; the column holds 10\n"
                                     "ID 3: Job holds an integer, not text\n"
                                     "ID 3: City holds a real number, not text\n"
                                     "ID 3: Del is \"删\", neither \"否\" nor \"是\"\n"
                                     "ID 7: Name is 13 UTF-16 units long; the column holds 12\n"
                                     "ID 7: City is not valid UTF-8\n"
                                     "ID 7: Del is NULL, neither \"否\" nor \"是\"\n"
                                     "ID 9: Del is \"\", neither \"否\" nor \"是\"\n"
                                     "%1: 10 problems found.\n")
                          .arg(path));
    QCOMPARE(run.err, QString());
}

void TestNamecardsDb::checkNamesAnUnfinishedSave()
{
    testsupport::TempCardFile file;
    // The copy gets a journal beside it from a save that did not finish. That leftover journal is
    // reported as a problem and gives exit code 1.
    testsupport::addManyCards(file.path(), 2000);
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("crm.mdb"));
    testsupport::copyWithUnfinishedSave(file.path(), copy);

    const Run check = runTool({"check", copy}, folder.path());
    QCOMPARE(check.exitCode, 1);
    // A single problem uses the singular "1 problem". The message names the journal file by the
    // card path with -journal appended.
    QCOMPARE(check.out,
             QStringLiteral("%1-journal holds a save that was cut short; it is undone "
                            "when the program or the sqlite3 shell next opens the file "
                            "for writing; check again after that\n%1: 1 problem found.\n")
                 .arg(copy));
}

void TestNamecardsDb::recover()
{
    testsupport::TempCardFile file(
        {testsupport::card({{"Name", "张三"}}), testsupport::card({{"Name", "李四"}})});
    // The recovered subfolder does not exist yet; recover must create it.
    const QString out = file.folder() + QStringLiteral("/recovered/crm.mdb");
    const Run run = runTool({"recover", file.path(), out}, file.folder());
    // stderr is compared before the exit code, so a failing run shows its error message in the
    // test log.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("Recovered 2 cards from %1 into %2.\n").arg(file.path(), out));
    // IDs 1 and 2 come back with their names, in the order of the source.
    QCOMPARE(rows(out, QStringLiteral("select ID, Name from Dept")),
             (QList<QStringList>{{"1", "张三"}, {"2", "李四"}}));
}

void TestNamecardsDb::recoverRefusesAnExistingOut()
{
    testsupport::TempCardFile source({testsupport::card({{"Name", "张三"}, {"Del", "否"}})});
    testsupport::TempCardFile existing({testsupport::card({{"Name", "李四"}, {"Del", "否"}})});
    const QByteArray existingDigest = fileDigest(existing.path());

    const Run run = runTool({"recover", source.path(), existing.path()}, source.folder());
    QCOMPARE(run.exitCode, 1);
    // The whole stderr is one exact line that names OUT and says it was left alone.
    QCOMPARE(run.err, QStringLiteral("namecards-db: '%1' already exists; it was left as it is\n")
                          .arg(existing.path()));
    QCOMPARE(fileDigest(existing.path()), existingDigest);
    // The folder of the existing file must still hold only crm.mdb: recover left no file beside
    // it.
    QCOMPARE(entries(QFileInfo(existing.path()).path()), QStringList{"crm.mdb"});
}

void TestNamecardsDb::refusesWhatIsNoFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // This makes six rows: a missing path, a FIFO and a folder, each for check and for recover.
    // addRow builds the row name printf-style from the command.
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
    // makeOddEntry puts the given kind of entry at the card path.
    testsupport::makeOddEntry(path, kind);
    const QStringList before = entries(folder.path());

    QStringList arguments{command, path};
    // recover needs an OUT operand. out.mdb must not be created, which the listing compared at the
    // end shows.
    if (command == QLatin1String("recover"))
        arguments.append(folder.filePath(QStringLiteral("out.mdb")));
    const Run run = runTool(arguments, folder.path());
    QCOMPARE(run.exitCode, 1);
    // The error quotes the path and then the reason, as in 'path': reason.
    QVERIFY2(run.err.contains(QStringLiteral("'%1': %2").arg(path, reason)), qPrintable(run.err));
    QCOMPARE(entries(folder.path()), before);
}

// Builds a main() that runs the test class without a GUI application. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestNamecardsDb)
#include "tst_namecards_db.moc"
