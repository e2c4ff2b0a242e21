// The Access (Jet) reader on real files another program wrote, each table
// compared with what MDB Tools' mdb-export prints of it, and on files it must
// refuse.

#include "AccessSamples.h"
#include "CardHeaders.h"
#include "JetReader.h"

#include "AccessSamples.h"
#include "CardTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>

using cardfile::JetError;
using cardfile::JetReader;
using cardfile::JetVersion;

namespace {

QString accessFile(const QString &name)
{
    return testsupport::accessSample(name);
}

QByteArray path(const QString &name)
{
    return QFile::encodeName(name);
}

// Runs an MDB Tools program; its standard output. mdb-export and mdb-tables
// run without the variables that would make libmdb decode text otherwise
// than by default.
QByteArray runMdbTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"MDBICONV", "MDB_JET3_CHARSET", "MDBOPTS"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(QStringLiteral("%1 %2 failed: %3")
                                     .arg(program, arguments.join(QLatin1Char(' ')),
                                          QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    return process.readAllStandardOutput();
}

// A table as mdb-export prints it: the column names and each row's values as
// bytes, a NULL as a null QByteArray. mdb-export writes a NULL and an empty
// text alike.
struct Exported
{
    QList<QByteArray> columns;
    QList<QList<QByteArray>> rows;
};

Exported mdbExport(const QString &file, const QString &table)
{
    // Separators that no text of these files holds, no quoting: each value
    // stands as mdb-export prints it.
    const char field = '\x1f';
    const char record = '\x1e';
    const QByteArray null("\x1d");
    const QByteArray output =
        runMdbTool(QStringLiteral(MDB_EXPORT),
                   {QStringLiteral("-Q"), QStringLiteral("-d"), QString(QLatin1Char(field)),
                    QStringLiteral("-R"), QString(QLatin1Char(record)), QStringLiteral("-0"),
                    QString::fromLatin1(null), file, table});
    QList<QByteArray> records = output.split(record);
    if (records.isEmpty() || !records.last().isEmpty())
        throw std::runtime_error("mdb-export's output does not end with a record separator");
    records.removeLast();
    Exported exported;
    exported.columns = records.takeFirst().split(field);
    for (const QByteArray &line : records) {
        QList<QByteArray> values = line.split(field);
        if (values.size() != exported.columns.size())
            throw std::runtime_error("a value of mdb-export's output holds a separator");
        for (QByteArray &value : values)
            if (value == null)
                value = QByteArray();
        exported.rows.append(values);
    }
    return exported;
}

// mdb-tables' list of the user tables, in its order.
QStringList mdbTables(const QString &file)
{
    QStringList tables;
    const QByteArray output = runMdbTool(QStringLiteral(MDB_TABLES), {QStringLiteral("-1"), file});
    for (const QByteArray &line : output.split('\n'))
        if (!line.isEmpty())
            tables.append(QString::fromUtf8(line));
    return tables;
}

struct Read
{
    QList<cardfile::JetColumn> columns;
    QList<QStringList> rows;
    cardfile::JetReadResult result;
};

Read readTable(JetReader &reader, const QString &table)
{
    Read read;
    read.columns = reader.columns(table);
    read.result =
        reader.read(table, [&read](const QStringList &values) { read.rows.append(values); });
    return read;
}

// Compares a table as the reader reads it with mdb-export's output, byte for
// byte: names, row count, and every value but those of binary columns (the
// reader reads them as NULL, mdb-export prints their raw bytes). Returns the
// number of values compared that are not ASCII.
int compareWithMdbExport(const QString &file, const QString &table)
{
    JetReader reader(path(file));
    const Read read = readTable(reader, table);
    const Exported exported = mdbExport(file, table);

    QList<QByteArray> names;
    for (const cardfile::JetColumn &column : read.columns)
        names.append(column.name.toUtf8());
    if (names != exported.columns) {
        qWarning() << names << exported.columns;
        return -1;
    }
    if (read.rows.size() != exported.rows.size() || read.result.rows != read.rows.size() ||
        read.result.expectedRows != read.rows.size() || read.result.cancelled) {
        qWarning("%s: the reader read %lld rows (%lld expected), mdb-export %lld",
                 qPrintable(table), qlonglong(read.rows.size()),
                 qlonglong(read.result.expectedRows), qlonglong(exported.rows.size()));
        return -1;
    }
    int nonAscii = 0;
    for (qsizetype r = 0; r < read.rows.size(); ++r) {
        for (qsizetype c = 0; c < read.columns.size(); ++c) {
            if (read.columns[c].binary) {
                if (!read.rows[r][c].isNull())
                    return -1;
                continue;
            }
            const QString &value = read.rows[r][c];
            const QByteArray &expected = exported.rows[r][c];
            if (value.isNull() != expected.isNull() || value.toUtf8() != expected) {
                qWarning() << table << "row" << r << "column" << names[c] << "reads" << value
                           << (value.isNull() ? "(NULL)" : "") << "mdb-export" << expected;
                return -1;
            }
            const QByteArray bytes = value.toUtf8();
            if (std::any_of(bytes.begin(), bytes.end(), [](char b) { return b & 0x80; }))
                ++nonAscii;
        }
    }
    return nonAscii;
}

QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a test file");
    return file.readAll();
}

void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture");
}

// Sets an environment variable for one test, and restores it.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TestJetReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsTables_data();
    void listsTables();
    void readsTableAsMdbExport_data();
    void readsTableAsMdbExport();
    void customersMapToCardColumns();
    void textIsUtf8WhateverTheEnvironment_data();
    void textIsUtf8WhateverTheEnvironment();
    void findsTableInAnyCase();
    void refusesMissingTable();
    void cancels();
    void refusesFile_data();
    void refusesFile();
    void cutFileNeverReadsShort();
};

void TestJetReader::initTestCase()
{
    REQUIRE_ACCESS_SAMPLE(QStringLiteral("nwind.mdb"));
    REQUIRE_ACCESS_SAMPLE(QStringLiteral("DateTestDatabase.mdb"));
}

void TestJetReader::listsTables_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<JetVersion>("version");
    QTest::newRow("Jet 3") << "nwind.mdb" << JetVersion::Jet3;
    QTest::newRow("Jet 4") << "DateTestDatabase.mdb" << JetVersion::Jet4;
}

void TestJetReader::listsTables()
{
    QFETCH(QString, file);
    QFETCH(JetVersion, version);
    QVERIFY(JetReader::isJetFile(path(accessFile(file))));
    const JetReader reader(path(accessFile(file)));
    QCOMPARE(reader.version(), version);
    QCOMPARE(reader.tables(), mdbTables(accessFile(file)));
}

void TestJetReader::readsTableAsMdbExport_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    for (const QString &file :
         {QStringLiteral("nwind.mdb"), QStringLiteral("DateTestDatabase.mdb")})
        for (const QString &table : mdbTables(accessFile(file)))
            QTest::addRow("%s %s", qPrintable(file), qPrintable(table)) << file << table;
}

void TestJetReader::readsTableAsMdbExport()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QVERIFY(compareWithMdbExport(accessFile(file), table) >= 0);
}

// Each customer's company, contact, title, address, city, phone and fax land
// in their card columns, as mdb-export shows them, accented names included.
void TestJetReader::customersMapToCardColumns()
{
    const QString file = accessFile(QStringLiteral("nwind.mdb"));
    JetReader reader(path(file));
    const Read read = readTable(reader, QStringLiteral("Customers"));
    const Exported exported = mdbExport(file, QStringLiteral("Customers"));

    const QList<std::pair<QByteArray, QString>> expectedMapping = {
        {"CompanyName", "Dept"}, {"ContactName", "Name"}, {"ContactTitle", "Job"},
        {"Address", "JAddress"}, {"City", "City"},        {"Phone", "JPhone"},
        {"Fax", "Fax"}};
    QMap<QByteArray, QString> mapping;
    QMap<QString, qsizetype> columnOf;
    for (qsizetype c = 0; c < read.columns.size(); ++c) {
        const int card = cardfile::columnForAccessColumn(read.columns[c].name);
        if (card >= 0) {
            const QString cardName = store::cardColumns().at(std::size_t(card)).fieldName;
            mapping.insert(read.columns[c].name.toUtf8(), cardName);
            columnOf.insert(cardName, c);
        }
    }
    QMap<QByteArray, QString> expectedMap;
    for (const auto &[jetName, cardName] : expectedMapping)
        expectedMap.insert(jetName, cardName);
    QCOMPARE(mapping, expectedMap);

    QCOMPARE(read.rows.size(), exported.rows.size());
    QCOMPARE(read.rows.size(), 91);
    int accented = 0;
    for (qsizetype r = 0; r < read.rows.size(); ++r) {
        for (const auto &[jetName, cardName] : expectedMapping) {
            const QString &value = read.rows[r][columnOf.value(cardName)];
            const QByteArray &expected = exported.rows[r][exported.columns.indexOf(jetName)];
            QCOMPARE(value.toUtf8(), expected);
            QCOMPARE(value.isNull(), expected.isNull());
            if (value.toUtf8() != value.toLatin1())
                ++accented;
        }
    }
    QVERIFY2(accented > 10, "the comparison must cover accented names");
}

void TestJetReader::textIsUtf8WhateverTheEnvironment_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::newRow("Jet 3") << "nwind.mdb"
                           << "Customers";
    QTest::newRow("Jet 3, a table name not ASCII") << "nwind.mdb"
                                                   << "Umsätze";
    QTest::newRow("Jet 4") << "DateTestDatabase.mdb"
                           << "DateTest";
}

// libmdb decodes text into the charset MDBICONV names, and Jet 3 text from
// the one MDB_JET3_CHARSET names.
void TestJetReader::textIsUtf8WhateverTheEnvironment()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    const ScopedVariable target("MDBICONV", "ISO-8859-15");
    const ScopedVariable source("MDB_JET3_CHARSET", "KOI8-R");
    QVERIFY(compareWithMdbExport(accessFile(file), table) >= 0);
}

void TestJetReader::findsTableInAnyCase()
{
    JetReader reader(path(accessFile(QStringLiteral("nwind.mdb"))));
    const Read read = readTable(reader, QStringLiteral("CUSTOMERS"));
    QCOMPARE(read.rows.size(), 91);
    QCOMPARE(read.columns.first().name, QStringLiteral("CustomerID"));
}

void TestJetReader::refusesMissingTable()
{
    JetReader reader(path(accessFile(QStringLiteral("nwind.mdb"))));
    for (const bool reading : {false, true}) {
        try {
            if (reading)
                reader.read(QStringLiteral("Dept"), [](const QStringList &) {});
            else
                reader.columns(QStringLiteral("Dept"));
            QFAIL("no error for a missing table");
        } catch (const JetError &error) {
            QCOMPARE(error.kind(), JetError::Kind::NoSuchTable);
            QCOMPARE(error.table(), QStringLiteral("Dept"));
            QCOMPARE(error.tables(), reader.tables());
            QVERIFY(error.tables().contains(QStringLiteral("Customers")));
        }
    }
}

void TestJetReader::cancels()
{
    JetReader reader(path(accessFile(QStringLiteral("nwind.mdb"))));
    QList<QStringList> rows;
    QList<std::pair<qint64, qint64>> calls;
    const cardfile::JetReadResult result = reader.read(
        QStringLiteral("Customers"), [&rows](const QStringList &values) { rows.append(values); },
        [&calls](qint64 done, qint64 total) {
            calls.append({done, total});
            return done < 10;
        });
    QVERIFY(result.cancelled);
    QCOMPARE(result.rows, 10);
    QCOMPARE(rows.size(), 10);
    QCOMPARE(result.expectedRows, 91);
    QCOMPARE(calls.size(), 10);
    for (qsizetype i = 0; i < calls.size(); ++i)
        QCOMPARE(calls[i], (std::pair<qint64, qint64>(i + 1, 91)));
    QCOMPARE(rows.first().first(), QStringLiteral("ALFKI"));

    // The reader stays usable: a whole read after a cancelled one.
    QCOMPARE(reader.read(QStringLiteral("Customers"), [](const QStringList &) {}).rows, 91);
}

void TestJetReader::refusesFile_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<JetError::Kind>("kind");
    QTest::addColumn<bool>("jetHeader");
    QTest::newRow("missing") << "missing" << JetError::Kind::CannotOpen << false;
    QTest::newRow("folder") << "folder" << JetError::Kind::NotAFile << false;
    QTest::newRow("pipe") << "pipe" << JetError::Kind::NotAFile << false;
    QTest::newRow("empty") << "empty" << JetError::Kind::NotJet << false;
    QTest::newRow("text") << "text" << JetError::Kind::NotJet << false;
    QTest::newRow("SQLite card file") << "sqlite" << JetError::Kind::NotJet << false;
    QTest::newRow("Jet 3 cut within a page")
        << "cut nwind.mdb 100000" << JetError::Kind::Damaged << true;
    QTest::newRow("Jet 3 cut after its first page")
        << "cut nwind.mdb 2048" << JetError::Kind::Damaged << true;
    QTest::newRow("Jet 4 cut within a page")
        << "cut DateTestDatabase.mdb 150000" << JetError::Kind::Damaged << true;
    QTest::newRow("Jet 4 header only")
        << "cut DateTestDatabase.mdb 100" << JetError::Kind::Damaged << true;
}

void TestJetReader::refusesFile()
{
    QFETCH(QString, fixture);
    QFETCH(JetError::Kind, kind);
    QFETCH(bool, jetHeader);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString name = folder.filePath(QStringLiteral("crm.mdb"));
    if (fixture == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("crm.mdb")));
    } else if (fixture == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (fixture == QLatin1String("empty")) {
        writeFile(name, {});
    } else if (fixture == QLatin1String("text")) {
        writeFile(name, "姓名,单位名称\n张三,南方电子厂\n");
    } else if (fixture == QLatin1String("sqlite")) {
        writeFile(name, QByteArray("SQLite format 3", 16) + QByteArray(4096 - 16, '\0'));
    } else if (fixture.startsWith(QLatin1String("cut "))) {
        const QStringList parts = fixture.split(QLatin1Char(' '));
        writeFile(name, fileBytes(accessFile(parts[1])).left(parts[2].toInt()));
    }

    QCOMPARE(JetReader::isJetFile(path(name)), jetHeader);
    try {
        JetReader reader(path(name));
        QFAIL("the file was opened");
    } catch (const JetError &error) {
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.path(), path(name));
        if (kind == JetError::Kind::CannotOpen)
            QCOMPARE(error.systemError(), ENOENT);
        if (kind == JetError::Kind::Damaged)
            QVERIFY(!error.detail().isEmpty());
    }
}

// nwind.mdb cut at page boundaries, from whole down to one page: either it
// does not open, or reading Umsätze fails before passing a row, or it reads
// every row as the whole file does; never fewer rows without a word. The
// pages of Umsätze lie past the last page of the catalog, so that all three
// happen. Cut to 736, 744, 747 or 842 pages, the file makes libmdb's own
// catalog reader (mdb-tables, mdb-export) allocate until memory runs out.
void TestJetReader::cutFileNeverReadsShort()
{
    const QString whole = accessFile(QStringLiteral("nwind.mdb"));
    const QString table = QStringLiteral("Umsätze");
    QList<QStringList> expected;
    {
        JetReader reader(path(whole));
        expected = readTable(reader, table).rows;
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString name = folder.filePath(QStringLiteral("cut.mdb"));
    QVERIFY(QFile::copy(whole, name));
    QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner));
    const int wholePages = int(QFileInfo(whole).size() / 2048);
    int failedToOpen = 0;
    int failedToRead = 0;
    int read = 0;
    for (int pages = wholePages - 1; pages >= 1; --pages) {
        if (pages > 16 && pages % 7 != 0 && !QList{736, 744, 747, 842}.contains(pages))
            continue;
        QVERIFY(QFile::resize(name, qint64(pages) * 2048));
        std::unique_ptr<JetReader> reader;
        try {
            reader = std::make_unique<JetReader>(path(name));
        } catch (const JetError &error) {
            QCOMPARE(error.kind(), JetError::Kind::Damaged);
            ++failedToOpen;
            continue;
        }
        QList<QStringList> rows;
        try {
            reader->read(table, [&rows](const QStringList &values) { rows.append(values); });
        } catch (const JetError &error) {
            QVERIFY2(error.kind() == JetError::Kind::Damaged, qPrintable(error.message()));
            QVERIFY2(rows.isEmpty(), qPrintable(QStringLiteral("%1 pages").arg(pages)));
            ++failedToRead;
            continue;
        }
        QCOMPARE(rows, expected);
        ++read;
    }
    QVERIFY(failedToOpen > 0);
    QVERIFY(failedToRead > 0);
    QVERIFY(read > 0);
}

QTEST_GUILESS_MAIN(TestJetReader)
#include "tst_jetreader.moc"
