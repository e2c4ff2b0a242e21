/*
 * Tests how a card list's connection opens the file that a connection string names. The cases
 * cover which broken layouts fail and with what message, and that a failed open can be retried
 * once the file is repaired. They also check that one connection serves every later load until the
 * string names another file, and how the file's read-only state is reported. layOut() builds each
 * broken folder from a problem name. Every test drives the code under test through CardQuery and
 * checks the file through SqliteFile's own connections.
 */
#include "SqliteFile.h"

#include "CardTable.h"
#include "DataSetError.h"
#include "FaultVfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using datasettest::CardQuery;
using datasettest::errorOf;
using datasettest::SqliteFile;

namespace {

// True only when the file opened for writing and took every byte; QFile's WriteOnly mode truncates
// a file that already exists.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Bytes that are no database of any kind, the same in every run.
QByteArray noise()
{
    // 4096 bytes from a 32-bit xorshift sequence, each byte the low eight bits of the state after
    // three shift steps.
    QByteArray bytes(4096, '\0');
    quint32 x = 2463534242u;
    for (char &byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = char(x);
    }
    return bytes;
}

// How the file behind the connection string is broken. Each case lays out the
// folder, and names the path the connection string gives and a text the error
// must contain besides that path.
struct Layout
{
    QString path;
    // Every case keeps this provider except the one that tests a wrong provider.
    QString provider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");
    // Empty by default, and every string contains the empty string, so a case that sets nothing
    // here checks only the path.
    QString mentions;
};

Layout layOut(const QString &problem, const QString &folder)
{
    Layout layout;
    // The connection string always names Date/crm.mdb under folder, and the cases differ in what
    // they leave there. "file missing" matches no branch below, so it only makes the Date folder.
    layout.path = folder + QStringLiteral("/Date/crm.mdb");
    if (problem != QLatin1String("folder missing"))
        QDir(folder).mkdir(QStringLiteral("Date"));
    if (problem == QLatin1String("path is a folder")) {
        // mkpath makes a folder at the very path the file should take.
        QDir(folder).mkpath(QStringLiteral("Date/crm.mdb"));
    } else if (problem == QLatin1String("not an SQLite file")) {
        writeBytes(layout.path, noise());
    } else if (problem == QLatin1String("old Access file")) {
        QByteArray bytes(4096, '\0');
        // The text goes at offset 4 of an otherwise zeroed block, and the error must name Access.
        bytes.replace(4, 15, "Standard Jet DB");
        writeBytes(layout.path, bytes);
        layout.mentions = QStringLiteral("Access");
    } else if (problem == QLatin1String("empty SQLite file")) {
        // A zero-byte file: the data rows expect the connection to open, and the load to fail with
        // a message naming Dept.
        writeBytes(layout.path, QByteArray());
        layout.mentions = QStringLiteral("Dept");
    } else if (problem == QLatin1String("no table Dept")) {
        SqliteFile::create(layout.path, QStringLiteral("create table Cards (Name text)"));
        layout.mentions = QStringLiteral("Dept");
    } else if (problem == QLatin1String("wrong provider")) {
        SqliteFile::create(layout.path, store::createTableStatement());
        // A sound card file behind another provider name; the error must quote that provider.
        layout.provider = QStringLiteral("SQLOLEDB.1");
        layout.mentions = layout.provider;
    }
    return layout;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    void openFailure_data();
    void openFailure();
    void failedConnectionIsRetried_data();
    void failedConnectionIsRetried();
    void firstOpenConnectsAndLoadsReuseIt();
    void anotherFileNamedReplacesTheOpenOne();
    void fileReadOnly_data();
    void fileReadOnly();
};

// connects tells whether the connection is still open after the failed load, which the data
// expects only for the empty SQLite file and the file without table Dept.
void TestConnection::openFailure_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<bool>("connects");
    QTest::newRow("file missing") << QStringLiteral("file missing") << false;
    QTest::newRow("folder missing") << QStringLiteral("folder missing") << false;
    QTest::newRow("path is a folder") << QStringLiteral("path is a folder") << false;
    QTest::newRow("not an SQLite file") << QStringLiteral("not an SQLite file") << false;
    QTest::newRow("old Access file") << QStringLiteral("old Access file") << false;
    QTest::newRow("wrong provider") << QStringLiteral("wrong provider") << false;
    QTest::newRow("empty SQLite file") << QStringLiteral("empty SQLite file") << true;
    QTest::newRow("no table Dept") << QStringLiteral("no table Dept") << true;
}

void TestConnection::openFailure()
{
    QFETCH(QString, problem);
    QFETCH(bool, connects);
    QTemporaryDir folder;
    const Layout layout = layOut(problem, folder.path());
    // The file's existence and bytes before the open are compared at the end, to show that a
    // failed open neither creates nor rewrites the file.
    const bool existed = QFileInfo(layout.path).isFile();
    // A missing path, or one that is a folder, reads as no bytes; the bytes are compared only when
    // existed is true.
    const QByteArray bytes = [&] {
        QFile file(layout.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    CardQuery cards(QStringLiteral("Provider=%1;Data Source=%2").arg(layout.provider, layout.path));

    const QString error = errorOf([&] { cards->Open(); });

    // The error must name the file, and layout.mentions adds the cause for the cases that set one.
    QVERIFY2(error.contains(layout.path), qPrintable(error));
    QVERIFY2(error.contains(layout.mentions), qPrintable(error));
    QVERIFY(!cards->Active());
    QCOMPARE(cards.connection.Connected(), connects);
    // The file is never made or touched.
    QCOMPARE(QFileInfo(layout.path).isFile(), existed);
    if (existed) {
        QFile file(layout.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
}

// Cases whose file can be repaired in place between a failed open and a second open on the same
// CardQuery.
void TestConnection::failedConnectionIsRetried_data()
{
    QTest::addColumn<QString>("problem");
    for (const char *problem : {"file missing", "folder missing", "not an SQLite file",
                                "wrong provider", "no table Dept"})
        QTest::newRow(problem) << QString::fromLatin1(problem);
}

void TestConnection::failedConnectionIsRetried()
{
    QFETCH(QString, problem);
    QTemporaryDir folder;
    const Layout layout = layOut(problem, folder.path());
    CardQuery cards(QStringLiteral("Provider=%1;Data Source=%2").arg(layout.provider, layout.path));
    QVERIFY(!errorOf([&] { cards->Open(); }).isEmpty());

    // A file that is a database gets its table; anything else is replaced.
    QDir(folder.path()).mkpath(QStringLiteral("Date"));
    // A failed open that left no connection means the path holds no database, or nothing at all,
    // so it is removed before create() writes a fresh card file; for "file missing" remove just
    // returns false. When the open did connect ("no table Dept"), create() adds Dept to the
    // existing file.
    if (!cards.connection.Connected())
        QFile::remove(layout.path);
    SqliteFile::create(layout.path, store::createTableStatement() +
                                        QStringLiteral("; insert into Dept (Name) values ('甲')"));
    // The new string always names the standard provider, which the wrong-provider case needs; the
    // same connection object is kept, so the test shows that the failure left it able to open
    // again.
    cards.connection.ConnectionString = store::connectionString(layout.path);

    QCOMPARE(errorOf([&] { cards->Open(); }), QString());
    QVERIFY(cards.connection.Connected());
    QCOMPARE(cards->RecordCount(), 1);
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("甲"));
}

// The connection opens with the first load and stays open: later loads reuse
// it and see what other programs wrote meanwhile.
void TestConnection::firstOpenConnectsAndLoadsReuseIt()
{
    SqliteFile file;
    CardQuery cards(file.connectionString());
    QVERIFY(!cards.connection.Connected());

    cards->Open();
    QVERIFY(cards.connection.Connected());
    QCOMPARE(cards->RecordCount(), 0);
    // The native handle is kept so the test can show that the reload below reuses this connection
    // rather than opening another.
    const auto *handle = cards.connection.handle();
    // Written through a separate connection while the card list holds its empty load.
    QVERIFY(file.exec(QStringLiteral("insert into Dept (Name) values ('甲'), ('乙')")).isEmpty());
    cards->Close();
    QVERIFY(cards.connection.Connected());
    cards.reload();

    QCOMPARE(cards.connection.handle(), handle);
    // Two rows after the reload show that a fresh load through the same handle sees what the other
    // connection wrote.
    QCOMPARE(cards->RecordCount(), 2);
}

// A connection string that names another file opens that file at the next
// load; one that cannot be opened leaves the open file open.
void TestConnection::anotherFileNamedReplacesTheOpenOne()
{
    SqliteFile first;
    SqliteFile second;
    // One row in the first file and two in the second, so RecordCount tells which file was loaded.
    QVERIFY(first.exec(QStringLiteral("insert into Dept (Name) values ('甲')")).isEmpty());
    QVERIFY(second.exec(QStringLiteral("insert into Dept (Name) values ('乙'), ('丙')")).isEmpty());
    CardQuery cards(first.connectionString());
    cards->Open();
    const auto *firstHandle = cards.connection.handle();

    // Only the string changes; the next load opens the file it names.
    cards.connection.ConnectionString = second.connectionString();
    cards.reload();
    QCOMPARE(cards->RecordCount(), 2);
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("乙"));
    QVERIFY(cards.connection.handle() != firstHandle);
    const auto *secondHandle = cards.connection.handle();

    // A missing file in an empty folder, so opening it fails with its path in the error.
    QTemporaryDir empty;
    const QString missing = empty.filePath(QStringLiteral("crm.mdb"));
    cards.connection.ConnectionString = store::connectionString(missing);
    // The connection is opened directly, not through a load; after the failure the second file's
    // handle is still the one in use.
    QVERIFY(errorOf([&] { cards.connection.Open(); }).contains(missing));
    QCOMPARE(cards.connection.handle(), secondHandle);

    // Setting back the string of the file that is already open keeps the same handle on the next
    // load.
    cards.connection.ConnectionString = second.connectionString();
    cards.reload();
    QCOMPARE(cards.connection.handle(), secondHandle);
    QCOMPARE(cards->RecordCount(), 2);
}

// Whether the open file takes writes, as a command that writes asks before it
// starts; a write to a file reported read-only fails with the same text.
void TestConnection::fileReadOnly_data()
{
    // systemReadOnly makes the fault layer report the file read-only at open, reader makes the
    // connection ask for reading only, and readOnly is the expected FileReadOnly().
    QTest::addColumn<bool>("systemReadOnly");
    QTest::addColumn<bool>("reader");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable") << false << false << false;
    QTest::newRow("read-only to the system") << true << false << true;
    QTest::newRow("opened for reading only") << false << true << true;
}

void TestConnection::fileReadOnly()
{
    QFETCH(bool, systemReadOnly);
    QFETCH(bool, reader);
    QFETCH(bool, readOnly);
    // The fault is set just before the card list's Open and cleared just after it, so it is in
    // force only for that open.
    faultvfs::install();
    SqliteFile file;
    CardQuery cards(file.connectionString());
    // Before any open, the connection reports the file as writable.
    QVERIFY(!cards.connection.FileReadOnly());
    cards.connection.ReadOnly = reader;
    faultvfs::openReadOnly(systemReadOnly);
    cards->Open();
    faultvfs::clear();

    QCOMPARE(cards.connection.FileReadOnly(), readOnly);
    // Only the system case tries a write: it must fail with the text of the connection's
    // readOnlyError(), and an empty dump shows that Dept still has no rows.
    if (systemReadOnly) {
        const QString error = errorOf([&] {
            cards->Append();
            cards.set(QStringLiteral("Name"), QStringLiteral("甲"));
            cards->Post();
        });
        QCOMPARE(error, cards.connection.readOnlyError().message());
        QCOMPARE(file.dump(), QString());
    }
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
