// Access files as a source of cards: the import of a table into a card file,
// the new card file made from one, and the one put in place of the Access
// file, on real Jet files that another program wrote, compared with what MDB
// Tools' mdb-export prints of them.

#include "AccessSamples.h"
#include "CardTable.h"
#include "Convert.h"
#include "Error.h"
#include "Import.h"
#include "JetReader.h"
#include "TestSupport.h"
#include "TextSize.h"

#include <QProcess>
#include <QtTest>

using cardfile::ImportResult;
using cardfile::JetError;
using testsupport::TempCardFile;

namespace {

QString accessFile(const QString &name)
{
    return testsupport::accessSample(name);
}

// A table as mdb-export prints it: its column names and its rows, a NULL as
// a null QString (mdb-export writes a NULL and an empty text alike).
struct Exported
{
    QStringList columns;
    QList<QStringList> rows;
};

Exported mdbExport(const QString &file, const QString &table)
{
    // Separators that no text of these files holds, no quoting.
    const QString field(QChar(0x1f));
    const QString record(QChar(0x1e));
    const QString null(QChar(0x1d));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"MDBICONV", "MDB_JET3_CHARSET", "MDBOPTS"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MDB_EXPORT),
                  {QStringLiteral("-Q"), QStringLiteral("-d"), field, QStringLiteral("-R"), record,
                   QStringLiteral("-0"), null, file, table});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("mdb-export failed");
    QStringList records = QString::fromUtf8(process.readAllStandardOutput()).split(record);
    records.removeLast();
    Exported exported;
    exported.columns = records.takeFirst().split(field);
    for (const QString &line : records) {
        QStringList values = line.split(field);
        for (QString &value : values)
            if (value == null)
                value = QString();
        exported.rows.append(values);
    }
    return exported;
}

int cardCount(const QString &path)
{
    return testsupport::rows(path, QStringLiteral("SELECT count(*) FROM Dept")).at(0).at(0).toInt();
}

// Northwind's customer columns and the card columns they fill.
const QList<std::pair<QString, QString>> customerColumns = {
    {"CompanyName", "Dept"}, {"ContactName", "Name"}, {"ContactTitle", "Job"},
    {"Address", "JAddress"}, {"City", "City"},        {"Phone", "JPhone"},
    {"Fax", "Fax"}};

// Checks that the card file holds exactly Northwind's customers after cards
// it held before (first keys), each value as mdb-export shows it, cut to its
// column, the other columns NULL and each card live.
void verifyCustomers(const QString &cardFile, int before)
{
    const Exported exported =
        mdbExport(accessFile(QStringLiteral("nwind.mdb")), QStringLiteral("Customers"));
    QCOMPARE(exported.rows.size(), 91);
    QStringList names;
    for (const dataset::FieldDef &column : store::cardColumns())
        names.append(column.fieldName);
    const QList<QStringList> cards =
        testsupport::rows(cardFile, QStringLiteral("SELECT %1 FROM Dept WHERE ID > %2 ORDER BY ID")
                                        .arg(names.join(QLatin1Char(',')))
                                        .arg(before));
    QCOMPARE(cards.size(), exported.rows.size());
    for (qsizetype r = 0; r < cards.size(); ++r) {
        QStringList expected(names.size(), testsupport::null);
        expected[cardfile::column::Del] = store::liveFlag;
        for (const auto &[jet, card] : customerColumns) {
            const QString &value = exported.rows[r][exported.columns.indexOf(jet)];
            const int c = int(names.indexOf(card));
            const dataset::FieldDef &column = store::cardColumns()[std::size_t(c)];
            // mdb-export prints a NULL and an empty text alike; Northwind has
            // no empty texts.
            expected[c] = value.isNull() ? testsupport::null
                                         : dataset::cutToSize(column.kind, value, column.size);
        }
        QCOMPARE(cards[r], expected);
    }
}

// Column names of a table's definition and the names they become.
using Renames = QList<std::pair<QByteArray, QByteArray>>;

cardfile::ImportOptions customersOptions()
{
    cardfile::ImportOptions options;
    options.table = QStringLiteral("Customers");
    options.cut = true;
    return options;
}

} // namespace

class TestJetImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void customersImportIntoTheirColumns();
    void nameParts_data();
    void nameParts();
    void tableWithoutNameColumnRefused();
    void userMapsTheName();
    void jetThreeTextInTheEncodingGiven();
    void previewReadsTheFirstRows();
    void tooLongValuesRefuseTheImport();
    void deletedMarks_data();
    void deletedMarks();
    void failingSourceWritesNothing_data();
    void failingSourceWritesNothing();
    void convertMakesNewFile();
    void convertKeepsEveryMark();
    void convertNeverReplaces();
    void cancelledConvertLeavesNothing();
    void replaceKeepsOldFileAsBackup();
    void replaceFailureLeavesOldFile_data();
    void replaceFailureLeavesOldFile();
};

void TestJetImport::initTestCase()
{
    REQUIRE_ACCESS_SAMPLE(QStringLiteral("nwind.mdb"));
    REQUIRE_ACCESS_SAMPLE(QStringLiteral("DateTestDatabase.mdb"));
}

// The Jet 3 sample's customers, added after the cards the file held, found
// an Access file by its first bytes whatever its name.
void TestJetImport::customersImportIntoTheirColumns()
{
    TempCardFile file(testsupport::threeLiveCards());
    const QString copy = file.folder() + QStringLiteral("/customers.dat");
    QVERIFY(QFile::copy(accessFile(QStringLiteral("nwind.mdb")), copy));
    const ImportResult result = cardfile::importCards(file.path(), {copy}, customersOptions());
    QVERIFY(result.imported);
    const cardfile::SourceResult &source = result.sources.front();
    QCOMPARE(source.format, cardfile::SourceFormat::Access);
    QCOMPARE(source.table, QStringLiteral("Customers"));
    QCOMPARE(source.read, 91);
    QCOMPARE(source.accepted, 91);
    QCOMPARE(source.refused, 0);
    QCOMPARE(source.leftOut, 0);
    QVERIFY(!source.cuts.empty());
    QCOMPARE(cardCount(file.path()), 3 + 91);
    verifyCustomers(file.path(), 3);
}

// As in the CSV import: each value too long is reported, and nothing is
// written.
void TestJetImport::tooLongValuesRefuseTheImport()
{
    TempCardFile file(testsupport::threeLiveCards());
    const QByteArray before = testsupport::fileDigest(file.path());
    cardfile::ImportOptions options = customersOptions();
    options.cut = false;
    const ImportResult result =
        cardfile::importCards(file.path(), {accessFile(QStringLiteral("nwind.mdb"))}, options);
    QVERIFY(!result.imported);
    const cardfile::SourceResult &source = result.sources.front();
    QCOMPARE(source.read, 91);
    QCOMPARE(source.accepted + source.refused, 91);
    // Christina Berglund, Order Administrator.
    const auto christina =
        std::find_if(source.tooLong.begin(), source.tooLong.end(),
                     [](const cardfile::ValueProblem &problem) { return problem.number == 5; });
    QVERIFY(christina != source.tooLong.end());
    QCOMPARE(christina->tooLong.value, QStringLiteral("Christina Berglund"));
    QCOMPARE(testsupport::fileDigest(file.path()), before);
}

void TestJetImport::deletedMarks_data()
{
    QTest::addColumn<bool>("allCards");
    QTest::newRow("live cards only") << false;
    QTest::newRow("all cards") << true;
}

// A table with a Del column keeps each card's mark as it stands, a NULL
// included, and without allCards takes only the cards marked 否. No program
// here writes an Access file, so a copy of the sample has its column Region
// renamed Del___ (a name that maps to Del) in the tables' definitions: its
// values, state codes or NULL, are then marks other than 否.
void TestJetImport::deletedMarks()
{
    QFETCH(bool, allCards);
    TempCardFile file;
    const QString marked = file.folder() + QStringLiteral("/marked.mdb");
    QByteArray bytes = testsupport::fileBytes(accessFile(QStringLiteral("nwind.mdb")));
    // Column names are stored after their length in bytes.
    QVERIFY(bytes.count("\x06Region") >= 2);
    testsupport::writeFile(marked, bytes.replace("\x06Region", "\x06"
                                                               "Del___"));
    const Exported exported = mdbExport(marked, QStringLiteral("Customers"));
    const qsizetype del = exported.columns.indexOf(QStringLiteral("Del___"));
    QVERIFY(del >= 0);

    cardfile::ImportOptions options = customersOptions();
    options.allCards = allCards;
    const ImportResult result = cardfile::importCards(file.path(), {marked}, options);
    const cardfile::SourceResult &source = result.sources.front();
    QCOMPARE(source.read, 91);
    QCOMPARE(source.leftOut, allCards ? 0 : 91);
    QCOMPARE(source.accepted, allCards ? 91 : 0);
    QStringList expected;
    if (allCards)
        for (const QStringList &row : exported.rows)
            expected.append(row[del].isNull() ? testsupport::null : row[del]);
    QStringList marks;
    for (const QStringList &row :
         testsupport::rows(file.path(), QStringLiteral("SELECT Del FROM Dept ORDER BY ID")))
        marks.append(row.first());
    QCOMPARE(marks, expected);
    QVERIFY(marks.count(testsupport::null) > 10 || !allCards);
}

// Northwind's Employees name each person by FirstName and LastName; copies
// of the sample spell these columns other ways (renamed in the tables'
// definitions, at the same length, as deletedMarks does). Each card's name
// is the given and the family name joined, from the columns mdb-export
// shows under the new names; the columns renamed away map nowhere.
void TestJetImport::nameParts_data()
{
    QTest::addColumn<Renames>("renames");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("family");
    QTest::newRow("FirstName, LastName") << Renames{} << "FirstName"
                                         << "LastName";
    QTest::newRow("GivenName, Sur_name")
        << Renames{{"FirstName", "GivenName"}, {"LastName", "Sur_name"}} << "GivenName"
        << "Sur_name";
    QTest::newRow("first_name, FamilyName") << Renames{{"EmployeeID", "first_name"},
                                                       {"PostalCode", "FamilyName"},
                                                       {"FirstName", "Nicknames"},
                                                       {"LastName", "Initials"}}
                                            << "first_name"
                                            << "FamilyName";
    QTest::newRow("First Name, SURNAME") << Renames{{"EmployeeID", "First Name"},
                                                    {"FirstName", "Nicknames"},
                                                    {"LastName", "SURNAME_"}}
                                         << "First Name"
                                         << "SURNAME_";
}

void TestJetImport::nameParts()
{
    QFETCH(Renames, renames);
    QFETCH(QString, given);
    QFETCH(QString, family);
    TempCardFile file;
    const QString copy = file.folder() + QStringLiteral("/employees.mdb");
    QByteArray bytes = testsupport::fileBytes(accessFile(QStringLiteral("nwind.mdb")));
    for (const auto &[from, to] : renames) {
        QCOMPARE(from.size(), to.size());
        const QByteArray length(1, char(from.size()));
        QVERIFY(bytes.count(length + from) >= 1);
        bytes.replace(length + from, length + to);
    }
    testsupport::writeFile(copy, bytes);
    const Exported exported = mdbExport(copy, QStringLiteral("Employees"));
    const qsizetype givenColumn = exported.columns.indexOf(given);
    const qsizetype familyColumn = exported.columns.indexOf(family);
    QVERIFY(givenColumn >= 0 && familyColumn >= 0);
    const dataset::FieldDef &name = store::cardColumns()[cardfile::column::Name];
    QStringList expected;
    for (const QStringList &row : exported.rows)
        expected.append(dataset::cutToSize(
            name.kind, cardfile::joinName(row[givenColumn], row[familyColumn]), name.size));

    cardfile::ImportOptions options;
    options.table = QStringLiteral("Employees");
    options.cut = true;
    const ImportResult result = cardfile::importCards(file.path(), {copy}, options);
    QVERIFY(result.imported);
    QStringList names;
    for (const QStringList &row :
         testsupport::rows(file.path(), QStringLiteral("SELECT Name FROM Dept ORDER BY ID")))
        names.append(row.first());
    QCOMPARE(names, expected);
    if (renames.isEmpty())
        QCOMPARE(names.first(), QStringLiteral("Nancy Davoli"));
    using Target = cardfile::SourceColumn::Target;
    for (const cardfile::SourceColumn &column : result.sources.front().columns) {
        if (column.source == given)
            QCOMPARE(column.target, Target::GivenName);
        else if (column.source == family)
            QCOMPARE(column.target, Target::FamilyName);
        else if (column.source == QLatin1String("Nicknames") ||
                 column.source == QLatin1String("Initials"))
            QCOMPARE(column.target, Target::None);
    }
}

// The Jet 4 sample's one table has no column that gives a name: it is
// refused as a CSV header without one is, once its columns are known, and
// nothing is written.
void TestJetImport::tableWithoutNameColumnRefused()
{
    TempCardFile file(testsupport::threeLiveCards());
    const QByteArray before = testsupport::fileDigest(file.path());
    cardfile::ImportOptions options;
    options.table = QStringLiteral("DateTest");
    std::vector<cardfile::SourceColumn> columns;
    options.sourceFailed = [&columns](const cardfile::SourceResult &source) {
        columns = source.columns;
    };
    try {
        cardfile::importCards(file.path(), {accessFile(QStringLiteral("DateTestDatabase.mdb"))},
                              options);
        QFAIL("a table without a name column was imported");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::NoNameColumn);
        QCOMPARE(error.reason, QStringLiteral("DateTest"));
        QCOMPARE(error.path, accessFile(QStringLiteral("DateTestDatabase.mdb")));
    }
    QCOMPARE(columns.size(), std::size_t(6));
    QCOMPARE(columns[5].source, QStringLiteral("ShortTextCol"));
    QCOMPARE(testsupport::fileDigest(file.path()), before);
}

// A column the user maps, by header or by place, goes where the user says,
// ahead of what its name says.
void TestJetImport::userMapsTheName()
{
    const QString dateTest = accessFile(QStringLiteral("DateTestDatabase.mdb"));
    const Exported exported = mdbExport(dateTest, QStringLiteral("DateTest"));
    const qsizetype text = exported.columns.indexOf(QStringLiteral("ShortTextCol"));
    const dataset::FieldDef &name = store::cardColumns()[cardfile::column::Name];
    QStringList expected;
    for (const QStringList &row : exported.rows)
        if (!row[text].isEmpty())
            expected.append(dataset::cutToSize(name.kind, row[text], name.size));
    QVERIFY(!expected.isEmpty());

    TempCardFile file;
    cardfile::ImportOptions options;
    options.table = QStringLiteral("DateTest");
    options.cut = true;
    options.mapping.byHeader.insert(cardfile::headerKey(QStringLiteral("shorttextcol")),
                                    cardfile::column::Name);
    QVERIFY(cardfile::importCards(file.path(), {dateTest}, options).imported);
    QStringList names;
    for (const QStringList &row :
         testsupport::rows(file.path(), QStringLiteral("SELECT Name FROM Dept ORDER BY ID")))
        names.append(row.first());
    QCOMPARE(names, expected);

    // By place: Customers' contact goes into the notes, its company name
    // becomes the name.
    TempCardFile customers;
    cardfile::ImportOptions byPlace = customersOptions();
    byPlace.indexedFormat = cardfile::SourceFormat::Access;
    byPlace.mapping.byIndex = {{1, cardfile::column::Name}, {2, cardfile::column::Des}};
    QVERIFY(
        cardfile::importCards(customers.path(), {accessFile(QStringLiteral("nwind.mdb"))}, byPlace)
            .imported);
    QCOMPARE(testsupport::rows(customers.path(),
                               QStringLiteral("SELECT Name, Des FROM Dept WHERE ID = 1")),
             (QList<QStringList>{{"Alfreds Futt", "Maria Anders"}}));
}

// An Access 97 file's text reads in the encoding given instead of the code
// page it declares, and the result says which was used.
void TestJetImport::jetThreeTextInTheEncodingGiven()
{
    TempCardFile file;
    cardfile::ImportOptions options = customersOptions();
    options.dryRun = true;
    options.firstCards = 91;
    const ImportResult declared =
        cardfile::importCards(file.path(), {accessFile(QStringLiteral("nwind.mdb"))}, options);
    QCOMPARE(declared.sources.front().declaredCodePage, 1252);
    QCOMPARE(declared.sources.front().textCharset, QStringLiteral("CP1252"));
    options.encoding = cardfile::TextEncoding::Gb18030;
    const ImportResult given =
        cardfile::importCards(file.path(), {accessFile(QStringLiteral("nwind.mdb"))}, options);
    QCOMPARE(given.sources.front().declaredCodePage, 1252);
    QCOMPARE(given.sources.front().textCharset, QStringLiteral("GB18030"));
    // Antonio Moreno Taquería, the third customer: ASCII reads alike, its
    // í (0xED in code page 1252) begins a GB18030 character.
    const auto company = [](const ImportResult &result) {
        return result.sources.front().firstCards.at(2).read[cardfile::column::Dept].value_or(
            QString());
    };
    QCOMPARE(company(declared), QStringLiteral("Antonio Moreno Taquería"));
    QVERIFY(company(given).startsWith(QStringLiteral("Antonio Moreno Taquer")));
    QVERIFY(company(given) != company(declared));
}

// A preview reads only the first rows of a table, and says it did.
void TestJetImport::previewReadsTheFirstRows()
{
    TempCardFile file;
    cardfile::ImportOptions options = customersOptions();
    options.dryRun = true;
    options.readLimit = 10;
    options.firstCards = 10;
    const ImportResult result =
        cardfile::importCards(file.path(), {accessFile(QStringLiteral("nwind.mdb"))}, options);
    const cardfile::SourceResult &source = result.sources.front();
    QCOMPARE(source.read, 10);
    QVERIFY(!source.complete);
    QCOMPARE(source.columns.at(2).sample, QStringLiteral("Maria Anders"));
    QVERIFY(source.tables.contains(QStringLiteral("Customers")));
    QVERIFY(source.tables.contains(QStringLiteral("Employees")));
}

void TestJetImport::failingSourceWritesNothing_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("kind");
    QTest::newRow("no table Dept") << "nwind.mdb" << QString() << int(JetError::Kind::NoSuchTable);
    QTest::newRow("no such table") << "nwind.mdb"
                                   << "Kunden" << int(JetError::Kind::NoSuchTable);
    // Cut short at a page boundary: the customers cannot be read whole.
    QTest::newRow("cut short") << "cut"
                               << "Customers" << int(JetError::Kind::Damaged);
}

// A source that fails, even after some of its rows were read, leaves the
// card file as it was, after another source read whole in the same import.
void TestJetImport::failingSourceWritesNothing()
{
    QFETCH(QString, source);
    QFETCH(QString, table);
    QFETCH(int, kind);
    TempCardFile file(testsupport::threeLiveCards());
    if (source == QLatin1String("cut")) {
        source = file.folder() + QStringLiteral("/cut.mdb");
        QByteArray bytes = testsupport::fileBytes(accessFile(QStringLiteral("nwind.mdb")));
        testsupport::writeFile(source, bytes.left(2048 * 300));
    } else {
        source = accessFile(source);
    }
    const QByteArray before = testsupport::fileDigest(file.path());
    cardfile::ImportOptions options = customersOptions();
    options.table = table;
    try {
        cardfile::importCards(file.path(), {accessFile(QStringLiteral("nwind.mdb")), source},
                              options);
        QFAIL("the import did not fail");
    } catch (const JetError &error) {
        QCOMPARE(int(error.kind()), kind);
    }
    QCOMPARE(testsupport::fileDigest(file.path()), before);
}

void TestJetImport::convertMakesNewFile()
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("new.mdb"));
    cardfile::ConvertOptions options;
    options.table = QStringLiteral("Customers");
    options.cut = true;
    const ImportResult result =
        cardfile::convertAccessFile(QFile::encodeName(accessFile(QStringLiteral("nwind.mdb"))),
                                    QFile::encodeName(target), options);
    QVERIFY(result.imported);
    QCOMPARE(result.sources.front().accepted, 91);
    verifyCustomers(target, 0);
    QCOMPARE(testsupport::entries(folder.path()), QStringList{QStringLiteral("new.mdb")});
}

// The start-up conversion of the old program's file, made on a Chinese
// system, takes every card with its mark as it stands: 是, 否, NULL or any
// other; the program then lists only the cards marked 否.
void TestJetImport::convertKeepsEveryMark()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    const testsupport::Marks marks = testsupport::writeMarkedCopy(path);
    QVERIFY(marks.deleted > 0 && marks.live > 0 && marks.none > 0);
    cardfile::ConvertOptions options;
    options.table = QStringLiteral("Customers");
    options.cut = true;
    const ImportResult result = cardfile::replaceAccessFile(
        QFile::encodeName(path), QFile::encodeName(path + QStringLiteral(".access-backup")),
        options);
    QVERIFY(result.imported);
    QCOMPARE(result.sources.front().declaredCodePage, 936);
    const auto count = [&path](const QString &where) {
        return testsupport::rows(path, QStringLiteral("SELECT count(*) FROM Dept WHERE ") + where)
            .at(0)
            .at(0)
            .toInt();
    };
    QCOMPARE(cardCount(path), marks.total);
    QCOMPARE(count(QStringLiteral("Del = '是'")), marks.deleted);
    QCOMPARE(count(QStringLiteral("Del = '否'")), marks.live);
    QCOMPARE(count(QStringLiteral("Del IS NULL")), marks.none);
    QCOMPARE(testsupport::rows(path, QStringLiteral("SELECT Name FROM Dept WHERE ID = 1")),
             (QList<QStringList>{{"Maria Anders"}}));
}

void TestJetImport::convertNeverReplaces()
{
    TempCardFile file(testsupport::threeLiveCards());
    const QByteArray before = testsupport::fileDigest(file.path());
    cardfile::ConvertOptions options;
    options.table = QStringLiteral("Customers");
    options.cut = true;
    try {
        cardfile::convertAccessFile(QFile::encodeName(accessFile(QStringLiteral("nwind.mdb"))),
                                    QFile::encodeName(file.path()), options);
        QFAIL("the conversion replaced a file");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::AlreadyExists);
    }
    QCOMPARE(testsupport::fileDigest(file.path()), before);
}

void TestJetImport::cancelledConvertLeavesNothing()
{
    QTemporaryDir folder;
    cardfile::ConvertOptions options;
    options.table = QStringLiteral("Customers");
    options.cut = true;
    qint64 reports = 0;
    QVERIFY_THROWS_EXCEPTION(
        cardfile::Cancelled,
        cardfile::convertAccessFile(
            QFile::encodeName(accessFile(QStringLiteral("nwind.mdb"))),
            QFile::encodeName(folder.filePath(QStringLiteral("new.mdb"))), options,
            [&reports](qint64 done, qint64 total) { return ++reports < 20 && done < total; }));
    QCOMPARE(reports, 20);
    QVERIFY(testsupport::entries(folder.path()).isEmpty());
}

void TestJetImport::replaceKeepsOldFileAsBackup()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    const QString backup = path + QStringLiteral(".access-backup");
    QVERIFY(QFile::copy(accessFile(QStringLiteral("nwind.mdb")), path));
    cardfile::ConvertOptions options;
    options.table = QStringLiteral("Customers");
    options.cut = true;
    const ImportResult result =
        cardfile::replaceAccessFile(QFile::encodeName(path), QFile::encodeName(backup), options);
    QVERIFY(result.imported);
    verifyCustomers(path, 0);
    QCOMPARE(testsupport::fileDigest(backup),
             testsupport::fileDigest(accessFile(QStringLiteral("nwind.mdb"))));
    QCOMPARE(testsupport::entries(folder.path()),
             (QStringList{QStringLiteral("crm.mdb"), QStringLiteral("crm.mdb.access-backup")}));
}

void TestJetImport::replaceFailureLeavesOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("backup name taken") << "backup name taken";
    QTest::newRow("no such table") << "no such table";
    QTest::newRow("values too long") << "values too long";
    QTest::newRow("cancelled") << "cancelled";
}

// Whatever fails, the Access file stays at its path byte for byte, and
// nothing else is left beside it.
void TestJetImport::replaceFailureLeavesOldFile()
{
    QFETCH(QString, fault);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    const QString backup = path + QStringLiteral(".access-backup");
    QVERIFY(QFile::copy(accessFile(QStringLiteral("nwind.mdb")), path));
    QStringList entries{QStringLiteral("crm.mdb")};
    cardfile::ConvertOptions options;
    options.table = QStringLiteral("Customers");
    options.cut = true;
    if (fault == QLatin1String("backup name taken")) {
        testsupport::writeFile(backup, "an earlier backup");
        entries.append(QStringLiteral("crm.mdb.access-backup"));
    } else if (fault == QLatin1String("no such table")) {
        options.table.clear();
    } else if (fault == QLatin1String("values too long")) {
        options.cut = false;
    }
    const QByteArray before = testsupport::fileDigest(path);
    std::optional<testsupport::ReadOnlyFolder> readOnly;
    if (fault == QLatin1String("read-only folder"))
        readOnly.emplace(folder.path());
    const cardfile::Progress cancel = [](qint64 done, qint64) { return done == 0; };
    bool failed = false;
    try {
        failed = !cardfile::replaceAccessFile(
                      QFile::encodeName(path), QFile::encodeName(backup), options,
                      fault == QLatin1String("cancelled") ? cancel : cardfile::Progress())
                      .imported;
    } catch (const cardfile::Error &) {
        failed = true;
    } catch (const JetError &) {
        failed = true;
    } catch (const cardfile::Cancelled &) {
        failed = true;
    }
    readOnly.reset();
    QVERIFY(failed);
    QCOMPARE(testsupport::fileDigest(path), before);
    QCOMPARE(testsupport::entries(folder.path()), entries);
}

QTEST_GUILESS_MAIN(TestJetImport)
#include "tst_jetimport.moc"
