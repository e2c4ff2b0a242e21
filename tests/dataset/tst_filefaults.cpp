// The card file as other programs and the system leave it: values of any
// storage type, a file replaced or deleted while it is open, a pipe in its
// place, a folder name that is not valid UTF-8.

#include "SqliteFile.h"

#include "CardTable.h"
#include "FileName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

using datasettest::CardQuery;
using datasettest::errorOf;
using datasettest::SqliteFile;

class TestFileFaults : public QObject
{
    Q_OBJECT
private slots:
    void valueOfAnyTypeSaves_data();
    void valueOfAnyTypeSaves();
    void replacedFileIsNoticed();
    void pipeIsRefusedAtOnce();
    void damagedFileListsWhatItCanRead();
    void fileNamesAreBytes_data();
    void fileNamesAreBytes();
    void folderNameThatIsNotUtf8();
    void executablePathIsTheRunningProgram();
};

void TestFileFaults::valueOfAnyTypeSaves_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("nameType");

    // Without a key the row is found by every column's value, the number
    // columns included.
    const QString keyed = store::createTableStatement();
    QString unkeyed = keyed;
    unkeyed.replace(QStringLiteral("ID INTEGER PRIMARY KEY"),
                    QStringLiteral("Num INTEGER, Ratio REAL"));
    QTest::newRow("key, another field") << keyed << "Dept"
                                        << "blob";
    QTest::newRow("key, the BLOB field") << keyed << "Name"
                                         << "text";
    QTest::newRow("no key, another field") << unkeyed << "Dept"
                                           << "blob";
    QTest::newRow("no key, the BLOB field") << unkeyed << "Name"
                                            << "text";
}

// A BLOB in a text column shows as text and is only replaced when its own
// field changes; an integer and a real in other columns still find the row.
void TestFileFaults::valueOfAnyTypeSaves()
{
    QFETCH(QString, table);
    QFETCH(QString, changed);
    QFETCH(QString, nameType);
    SqliteFile file(QStringList{table});
    const bool keyed = table.contains(QStringLiteral("PRIMARY KEY"));
    QVERIFY(file.exec(keyed ? QStringLiteral("insert into Dept (Name, Dept, Del) values "
                                             "(cast('张三' as blob), '甲公司', '否')")
                            : QStringLiteral("insert into Dept (Num, Ratio, Name, Dept, Del) "
                                             "values (7, 0.1 + 0.2, cast('张三' as blob), "
                                             "'甲公司', '否')"))
                .isEmpty());
    CardQuery cards(file.connectionString());
    cards->Open();
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("张三"));

    cards->Edit();
    cards.set(changed, QStringLiteral("新值"));
    QCOMPARE(errorOf([&] { cards->Post(); }), QString());

    QCOMPARE(file.select(QStringLiteral("select %1 from Dept").arg(changed)),
             QStringLiteral("新值"));
    QCOMPARE(file.select(QStringLiteral("select typeof(Name) from Dept")), nameType);
    if (!keyed)
        QCOMPARE(file.select(QStringLiteral("select Num, Ratio = 0.1 + 0.2 from Dept")),
                 QStringLiteral("7|1"));
}

// A file replaced by another program (written elsewhere and renamed over the
// card file) is noticed: a write to the old file is refused with a clear text,
// and the next load opens the new file.
void TestFileFaults::replacedFileIsNoticed()
{
    SqliteFile file;
    QVERIFY(file.exec(QStringLiteral("insert into Dept (Name) values ('旧')")).isEmpty());
    CardQuery cards(file.connectionString());
    cards->Open();
    const QString path = cards.connection.databasePath();
    const QString other = path + QStringLiteral(".new");
    SqliteFile::create(other, store::createTableStatement() +
                                  QStringLiteral("; insert into Dept (Name) values ('新')"));
    QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) ==
            0);

    cards->Edit();
    cards.set(QStringLiteral("Name"), QStringLiteral("改"));
    const QString error = errorOf([&] { cards->Post(); });
    QVERIFY2(error.contains(QStringLiteral("已被删除或被另一个文件替换")), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(cards->editing());

    cards->Cancel();
    cards.reload();
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("新"));
    QCOMPARE(file.select(QStringLiteral("select Name from Dept")), QStringLiteral("新"));
}

// Reading a pipe would wait for a writer; the open names the file and fails.
void TestFileFaults::pipeIsRefusedAtOnce()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    CardQuery cards(store::connectionString(path));

    const QString error = errorOf([&] { cards->Open(); });

    QVERIFY2(error.contains(QStringLiteral("不是普通文件")), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(!cards.connection.Connected());
}

// Text followed by lone surrogates, as a name shows its stray bytes.
static QString escaped(const char *text, std::initializer_list<char16_t> units)
{
    QString name = QString::fromUtf8(text);
    for (char16_t unit : units)
        name.append(QChar(unit));
    return name;
}

// A file whose last page is overwritten fails the check at open: it opens
// read-only, the cards before the damaged page are listed, and a change is
// refused with a text that names the file and the tool.
void TestFileFaults::damagedFileListsWhatItCanRead()
{
    SqliteFile file;
    QVERIFY(file.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < 400) INSERT INTO Dept (Name, Des) "
                                     "SELECT '名片' || i, printf('%.150c', 'x') FROM n"))
                .isEmpty());
    CardQuery probe(file.connectionString());
    const QString path = probe.connection.databasePath();
    {
        QFile bytes(path);
        QVERIFY(bytes.open(QIODevice::ReadWrite));
        QVERIFY(bytes.seek(bytes.size() - 4096));
        QVERIFY(bytes.write(QByteArray(4096, '\xA5')) == 4096);
    }
    CardQuery cards(file.connectionString());
    cards.connection.RepairAdvice = QStringLiteral("请用 namecards-db check 检查。");

    QCOMPARE(errorOf([&] { cards->Open(); }), QString());

    QVERIFY(cards.connection.Damaged());
    QVERIFY2(cards->RecordCount() > 0 && cards->RecordCount() < 400,
             qPrintable(QString::number(cards->RecordCount())));
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("名片1"));
    cards->Edit();
    cards.set(QStringLiteral("Name"), QStringLiteral("改"));
    const QString error = errorOf([&] { cards->Post(); });
    QVERIFY2(error.contains(QStringLiteral("已损坏")) && error.contains(path) &&
                 error.contains(QStringLiteral("namecards-db check")),
             qPrintable(error));
    QVERIFY(cards->editing());
}

void TestFileFaults::fileNamesAreBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QByteArray("/名片/Date") << QStringLiteral("/名片/Date");
    QTest::newRow("stray bytes") << QByteArray("/a\xff\xfe") << escaped("/a", {0xDCFF, 0xDCFE});
    QTest::newRow("cut sequence") << QByteArray("\xe5\x90") << escaped("", {0xDCE5, 0xDC90});
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << escaped("", {0xDCC0, 0xDCAF});
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xa0\x80") << escaped("", {0xDCED, 0xDCA0, 0xDC80});
    QTest::newRow("outside Unicode")
        << QByteArray("\xf4\x90\x80\x80") << escaped("", {0xDCF4, 0xDC90, 0xDC80, 0xDC80});
    QTest::newRow("four-byte character")
        << QByteArray("\xf0\x9f\x93\x87") << QString::fromUtf8("\xf0\x9f\x93\x87");
}

void TestFileFaults::fileNamesAreBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(dataset::decodeFileName(bytes), shown);
    QCOMPARE(dataset::encodeFileName(shown), bytes);
}

// The card file in a folder whose name is not valid UTF-8 opens, takes a
// change, and an error about it names the folder.
void TestFileFaults::folderNameThatIsNotUtf8()
{
    QTemporaryDir temp;
    const QByteArray folder = QFile::encodeName(temp.path()) + "/\xff\xfe";
    const QByteArray made = QFile::encodeName(temp.filePath(QStringLiteral("made")));
    QVERIFY(QDir(temp.path()).mkpath(QStringLiteral("made/Date")));
    SqliteFile::create(QFile::decodeName(made) + QStringLiteral("/Date/crm.mdb"),
                       store::createTableStatement() +
                           QStringLiteral("; insert into Dept (Name, Del) values ('甲', '否')"));
    QVERIFY(::rename(made.constData(), folder.constData()) == 0);
    const QString executable = dataset::decodeFileName(folder + "/namecards");
    const QString cardFile = store::cardFilePath(executable);
    QCOMPARE(dataset::encodeFileName(cardFile), folder + "/Date/crm.mdb");

    CardQuery cards(store::connectionString(cardFile));
    cards->Open();
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("甲"));
    cards->Edit();
    cards.set(QStringLiteral("Name"), QStringLiteral("乙"));
    QCOMPARE(errorOf([&] { cards->Post(); }), QString());
    cards.reload();
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("乙"));

    CardQuery missing(store::connectionString(dataset::decodeFileName(folder + "/Date/none.mdb")));
    QCOMPARE(
        errorOf([&] { missing->Open(); }),
        QStringLiteral("找不到文件 '%1'").arg(dataset::decodeFileName(folder + "/Date/none.mdb")));
}

void TestFileFaults::executablePathIsTheRunningProgram()
{
    QCOMPARE(store::executablePath(), QCoreApplication::applicationFilePath());
}

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_filefaults.moc"
