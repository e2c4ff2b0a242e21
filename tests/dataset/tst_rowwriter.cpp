// The row writer on its own: which row of the table a changed row of a result
// lands on, which columns it writes, what a new row reads back, and that a row
// another program changed or removed is refused with nothing written.

#include "SqliteFile.h"

#include "Connection.h"
#include "DataSetError.h"
#include "RowStore.h"
#include "SqliteRowWriter.h"
#include "SqliteValues.h"
#include "Statement.h"

#include <QTest>
#include <map>

using datasettest::nullText;
using datasettest::SqliteFile;

namespace {

const QString keyed = QStringLiteral(
    "create table T (ID integer primary key, Name text, Dept text, Del text default '否')");
// Untyped columns keep the numbers as numbers.
const QString keyless = QStringLiteral("create table T (Name text, Dept text, Num, Ratio)");

// A result loaded the way a dataset loads it, and the writer for it.
struct Result
{
    explicit Result(const SqliteFile &file, const QString &sql)
    {
        connection.ConnectionString = file.connectionString();
        connection.Open();
        const dataset::Statement stmt(connection, sql);
        writer.describe(stmt);
        for (const dataset::ResultColumn &column : dataset::resultColumns(stmt))
            columns.append(column.name);
        rows.clear(int(columns.size()));
        dataset::readRows(stmt, rows);
    }

    // The row as text, the way SqliteFile::select shows it.
    QString row(int row) const
    {
        std::vector<dataset::RawValue> values;
        rows.values(row, values);
        QStringList texts;
        for (const dataset::RawValue &value : values)
            texts.append(value.isNull
                             ? nullText
                             : QString::fromUtf8(value.text.data(), qsizetype(value.text.size())));
        return texts.join(QLatin1Char('|'));
    }

    // Writes the row with the named result columns assigned values (nullText
    // for NULL), the other columns as loaded and not assigned; returns the
    // error's text, empty when there was none.
    QString write(int row, const std::map<QString, QString> &values, bool newRow = false)
    {
        std::vector<dataset::RawValue> edited;
        rows.values(row, edited);
        std::vector<bool> assigned(edited.size(), false);
        std::vector<QByteArray> texts;
        texts.reserve(values.size());
        for (const auto &[name, value] : values) {
            const std::size_t column = std::size_t(columns.indexOf(name));
            texts.push_back(value.toUtf8());
            edited[column] = {
                std::string_view(texts.back().constData(), std::size_t(texts.back().size())),
                value == nullText};
            assigned[column] = true;
        }
        return datasettest::errorOf([&] { writer.write(rows, row, edited, assigned, newRow); });
    }

    dataset::Connection connection;
    dataset::SqliteRowWriter writer{connection};
    dataset::RowStore rows;
    QStringList columns;
};

} // namespace

class TestRowWriter : public QObject
{
    Q_OBJECT
private slots:
    void describesResult_data();
    void describesResult();
    void update_data();
    void update();
    void refusesRowChangedMeanwhile_data();
    void refusesRowChangedMeanwhile();
    void insert_data();
    void insert();
};

void TestRowWriter::describesResult_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("canWrite");
    QTest::addColumn<QString>("soleTable");

    QTest::newRow("every column") << "select * from T" << true << "T";
    QTest::newRow("some columns") << "select Name, Dept from T where Del = '否'" << true << "T";
    QTest::newRow("with an expression") << "select Name, Name || '!' from T" << true << "";
    QTest::newRow("a join") << "select T.Name, O.Name from T join O on O.ID = T.ID" << true << "";
    QTest::newRow("no table") << "select 1 as Name" << false << "";
}

// Whether the rows can be written, and whether the result reads one table
// only, column for column: only such a result is read in rowid ranges.
void TestRowWriter::describesResult()
{
    QFETCH(QString, sql);
    QFETCH(bool, canWrite);
    QFETCH(QString, soleTable);
    const SqliteFile file({keyed, QStringLiteral("create table O (ID integer primary key, Name)")});

    const Result result(file, sql);

    QCOMPARE(result.writer.canWrite(), canWrite);
    QCOMPARE(result.writer.soleTable(), soleTable);
}

void TestRowWriter::update_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    const QString twins = QStringLiteral("insert into T (Name, Dept) values ('甲', '公司'), "
                                         "('甲', '公司')");
    QTest::newRow("by key among equal rows") << keyed << twins << "select * from T" << 1 << "乙"
                                             << "甲\n乙"
                                             << "2|乙|公司|否";
    QTest::newRow("without a key, the first of equal rows")
        << keyless << twins << "select * from T" << 1 << "乙"
        << "乙\n甲"
        << "乙|公司|<NULL>|<NULL>";
    QTest::newRow("key not in the result: by every column read")
        << keyed << "insert into T (Name, Dept) values ('甲', '一部'), ('甲', '二部')"
        << "select Name, Dept from T" << 1 << "乙"
        << "甲\n乙"
        << "乙|二部";
    QTest::newRow("an integer, a real and a BLOB find their row")
        << keyless
        << "insert into T values ('甲', '公司', 7, 0.1), ('甲', '公司', 7, 0.1 + 0.2), "
           "(cast('甲' as blob), '公司', 7, 0.1 + 0.2)"
        << "select * from T" << 2 << "乙"
        << "甲\n甲\n乙"
        << "乙|公司|7|0.30000000000000004";
    QTest::newRow("NULL written") << keyed << "insert into T (Name) values ('甲')"
                                  << "select * from T" << 0 << nullText << nullText
                                  << "1|<NULL>|<NULL>|否";
}

// The changed column of one row is written, found by its key or, without one,
// by the values it was read with, whatever type they are stored with; the
// store then shows the row as the table holds it.
void TestRowWriter::update()
{
    QFETCH(QString, create);
    QFETCH(QString, fill);
    QFETCH(QString, sql);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const SqliteFile file({create, fill});
    Result result(file, sql);

    QCOMPARE(result.write(row, {{QStringLiteral("Name"), name}}), QString());

    QCOMPARE(file.select(QStringLiteral("select Name from T order by rowid")), stored);
    QCOMPARE(result.row(row), shown);
}

void TestRowWriter::refusesRowChangedMeanwhile_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("otherChange");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("stored");

    for (const QString &create : {keyed, keyless}) {
        const char *table = create == keyed ? "with key" : "without key";
        QTest::addRow("%s: the written column changed", table)
            << create << "update T set Dept = '别人' where Dept = '乙公司'" << true << "乙|别人";
        QTest::addRow("%s: row removed", table)
            << create << "delete from T where Dept = '乙公司'" << true << "";
        // A column assigned the value it was read with is neither written nor
        // compared; without a key, every column finds the row.
        QTest::addRow("%s: the column kept changed", table)
            << create << "update T set Name = '别人' where Dept = '乙公司'" << (create == keyless)
            << (create == keyless ? "别人|乙公司" : "别人|新");
    }
}

// A row that another program changed in a column the write replaces, or
// removed, is refused: nothing is written and the store keeps the row.
void TestRowWriter::refusesRowChangedMeanwhile()
{
    QFETCH(QString, create);
    QFETCH(QString, otherChange);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    const SqliteFile file(
        {create, QStringLiteral("insert into T (Name, Dept) values ('甲', '甲公司'), "
                                "('乙', '乙公司')")});
    Result result(file, QStringLiteral("select * from T"));
    QVERIFY(file.exec(otherChange).isEmpty());
    const QString loaded = result.row(1);

    const QString error = result.write(1, {{QStringLiteral("Name"), QStringLiteral("乙")},
                                           {QStringLiteral("Dept"), QStringLiteral("新")}});

    QCOMPARE(file.select(QStringLiteral("select Name, Dept from T where rowid = 2")), stored);
    if (!refused) {
        QCOMPARE(error, QString());
        return;
    }
    QCOMPARE(error, QStringLiteral("The row cannot be saved: another program changed or removed "
                                   "it since the list was loaded. Nothing was written; cancel "
                                   "and load the list again"));
    QCOMPARE(result.row(1), loaded);
}

void TestRowWriter::insert_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("assigned columns") << "" << true << "2|新|<NULL>|否"
                                      << "2|新|<NULL>|否|<NULL>";
    QTest::newRow("nothing assigned: the table's defaults") << "" << false << "2|<NULL>|<NULL>|否"
                                                            << "2|<NULL>|<NULL>|否|<NULL>";
    // A row the table does not keep shows the values it was written with.
    QTest::newRow("removed by a trigger")
        << "create trigger gone after insert on T begin delete from T where ID = new.ID; end"
        << true << ""
        << "<NULL>|新|<NULL>|<NULL>|长";
}

// A new row is inserted with its assigned columns (a column from no table is
// not written) and read back: its key and the table's defaults show as stored.
void TestRowWriter::insert()
{
    QFETCH(QString, trigger);
    QFETCH(bool, assigned);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    const SqliteFile file({keyed, QStringLiteral("insert into T (Name) values ('甲')")});
    if (!trigger.isEmpty())
        QVERIFY(file.exec(trigger).isEmpty());
    Result result(file, QStringLiteral("select *, 'x' as Extra from T"));
    result.rows.appendNulls();

    std::map<QString, QString> values;
    if (assigned)
        values = {{QStringLiteral("Name"), QStringLiteral("新")},
                  {QStringLiteral("Extra"), QStringLiteral("长")}};
    QCOMPARE(result.write(1, values, true), QString());

    QCOMPARE(file.select(QStringLiteral("select * from T where ID > 1")), stored);
    QCOMPARE(result.row(1), shown);
}

QTEST_GUILESS_MAIN(TestRowWriter)
#include "tst_rowwriter.moc"
