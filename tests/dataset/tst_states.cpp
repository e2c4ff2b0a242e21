/*
 * Drives the card query through every pairing of a start state (closed, browse, edit, insert or
 * empty) with one operation, once per store in storetest::stores. For each pairing it checks the
 * error text, the state, the row count and the current row afterwards, whether the stored data
 * changed, and whether the query emitted any signal. operation_data builds the rows through one
 * lambda. operation sets up the fixture and moves the query into the start state. Only after that
 * does it take a dump of the store and attach the signal spies, so nothing done during setup is
 * counted against the operation.
 */
#include "CardStoreFixture.h"
#include "SqliteFile.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

using dataset::Query;
using datasettest::CardQuery;
using datasettest::errorOf;
using storetest::CardStoreFixture;

// Registers Query::State with the meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Query::State)

namespace {

// The test compares the query's thrown text with this verbatim, so any change to the query's
// wording must be matched here.
const QString closedError =
    QStringLiteral("ADOQuery1: Cannot perform this operation on a closed dataset");
// Expected for Post and Assign whenever no edit or insert is pending, even on a closed dataset,
// where it comes instead of closedError.
const QString modeError = QStringLiteral("ADOQuery1: Dataset not in edit or insert mode");

// Counts every signal the query emits.
class SignalCount
{
public:
    // Walks only from Query's methodOffset, so only signals declared by Query itself get a spy,
    // not those inherited from its bases. Each spy connects here, so emissions before construction
    // are never counted.
    explicit SignalCount(const Query &query)
    {
        const QMetaObject &meta = Query::staticMetaObject;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                m_spies.push_back(std::make_unique<QSignalSpy>(&query, meta.method(i)));
    }
    // Sums the spies' recorded emissions; zero means the query emitted none of its own signals
    // since this object was built.
    int total() const
    {
        int count = 0;
        for (const auto &spy : m_spies)
            count += int(spy->count());
        return count;
    }

private:
    // Held by unique_ptr because QSignalSpy is a QObject and cannot be copied or moved into the
    // vector.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

// Every operation the program uses on the card set, from every state the set
// can be in, with the pending change (if any) untouched; on a card file and on
// a server alike.
class TestStates : public QObject
{
    Q_OBJECT
private slots:
    void operation_data();
    void operation();
};

void TestStates::operation_data()
{
    // store picks the fixture; start and op pick the setup branch and the operation in
    // operation().
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Query::State>("after");
    // rows and current are the query's rowCount and currentRow afterwards; current -1 means no
    // current row.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    // written: the store's dump must differ from the one taken before the operation; otherwise it
    // must be identical.
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("quiet");

    using S = Query::State;
    // Adds one row per store, named "store: start: op". quiet is forced on whenever an error is
    // expected, so every failing operation must also emit no signal. For example, add("closed",
    // "Edit", closedError, ...) gets quiet true although its argument defaults to false.
    const auto add = [](const char *start, const char *op, const QString &error, S after, int rows,
                        int current, bool written = false, bool quiet = false) {
        for (const QString &store : storetest::stores)
            QTest::addRow("%s: %s: %s", qPrintable(store), start, op)
                << store << QString::fromLatin1(start) << QString::fromLatin1(op) << error << after
                << rows << current << written << (quiet || !error.isEmpty());
    };
    // Null text, which QString compares equal to empty, so these rows expect the operation to give
    // no error text.
    const QString none;

    // Close and Cancel on a closed set are silent no-ops.
    add("closed", "Close", none, S::Inactive, 0, -1, false, true);
    add("closed", "Edit", closedError, S::Inactive, 0, -1);
    add("closed", "Append", closedError, S::Inactive, 0, -1);
    add("closed", "RecordCount", closedError, S::Inactive, 0, -1);
    add("closed", "First", closedError, S::Inactive, 0, -1);
    add("closed", "Prior", closedError, S::Inactive, 0, -1);
    add("closed", "Next", closedError, S::Inactive, 0, -1);
    add("closed", "Last", closedError, S::Inactive, 0, -1);
    add("closed", "Post", modeError, S::Inactive, 0, -1);
    add("closed", "Cancel", none, S::Inactive, 0, -1, false, true);
    add("closed", "Assign", modeError, S::Inactive, 0, -1);

    // The browse, edit and insert cases start on the middle one of three rows.
    add("browse", "Close", none, S::Inactive, 0, -1);
    // Row 1 is the middle card; Edit keeps it current and adds no row.
    add("browse", "Edit", none, S::Edit, 3, 1);
    // Append puts the fourth row at index 3, the end, not next to the current row 1.
    add("browse", "Append", none, S::Insert, 4, 3);
    add("browse", "RecordCount", none, S::Browse, 3, 1, false, true);
    add("browse", "First", none, S::Browse, 3, 0);
    // Prior from row 1 lands on row 0, and Next lands on row 2, the last; neither is an error.
    add("browse", "Prior", none, S::Browse, 3, 0);
    add("browse", "Next", none, S::Browse, 3, 2);
    add("browse", "Last", none, S::Browse, 3, 2);
    add("browse", "Post", modeError, S::Browse, 3, 1);
    add("browse", "Cancel", none, S::Browse, 3, 1, false, true);
    add("browse", "Assign", modeError, S::Browse, 3, 1);

    add("edit", "Close", none, S::Inactive, 0, -1);
    // Edit while already editing changes nothing and emits nothing.
    add("edit", "Edit", none, S::Edit, 3, 1, false, true);
    add("edit", "Append", none, S::Insert, 4, 3);
    add("edit", "RecordCount", none, S::Edit, 3, 1, false, true);
    // Any move ends the edit, back to Browse, and leaves the store's dump unchanged.
    add("edit", "First", none, S::Browse, 3, 0);
    add("edit", "Prior", none, S::Browse, 3, 0);
    add("edit", "Next", none, S::Browse, 3, 2);
    add("edit", "Last", none, S::Browse, 3, 2);
    // Nothing was assigned, so Post leaves the dump as it was, but it still emits signals.
    add("edit", "Post", none, S::Browse, 3, 1);
    add("edit", "Cancel", none, S::Browse, 3, 1);
    add("edit", "Assign", none, S::Edit, 3, 1);

    // The new row is appended after the three, from the middle one.
    add("insert", "Close", none, S::Inactive, 0, -1);
    // Edit during an insert stays on the new row in Insert state, silently.
    add("insert", "Edit", none, S::Insert, 4, 3, false, true);
    add("insert", "Append", none, S::Insert, 4, 3);
    add("insert", "RecordCount", none, S::Insert, 4, 3, false, true);
    add("insert", "First", none, S::Browse, 3, 0);
    // Leaving the insert drops the new row; Prior then moves back from its position 3 to row 2,
    // not to row 1 where Append began.
    add("insert", "Prior", none, S::Browse, 3, 2);
    add("insert", "Next", none, S::Browse, 3, 2);
    add("insert", "Last", none, S::Browse, 3, 2);
    // The only case that writes: the new row stays current as row 3 of 4.
    add("insert", "Post", none, S::Browse, 4, 3, true);
    // Cancel drops the new row and returns to row 1, where Append started.
    add("insert", "Cancel", none, S::Browse, 3, 1);
    add("insert", "Assign", none, S::Insert, 4, 3);

    add("empty", "Close", none, S::Inactive, 0, -1);
    // On an empty set Edit starts an insert, giving one row at index 0.
    add("empty", "Edit", none, S::Insert, 1, 0);
    add("empty", "Append", none, S::Insert, 1, 0);
    // With no rows, counting and moving do nothing and emit nothing; current stays -1.
    add("empty", "RecordCount", none, S::Browse, 0, -1, false, true);
    add("empty", "First", none, S::Browse, 0, -1, false, true);
    add("empty", "Prior", none, S::Browse, 0, -1, false, true);
    add("empty", "Next", none, S::Browse, 0, -1, false, true);
    add("empty", "Last", none, S::Browse, 0, -1, false, true);
    add("empty", "Post", modeError, S::Browse, 0, -1);
    add("empty", "Cancel", none, S::Browse, 0, -1, false, true);
    add("empty", "Assign", modeError, S::Browse, 0, -1);
}

void TestStates::operation()
{
    QFETCH(QString, store);
    QFETCH(QString, start);
    QFETCH(QString, op);
    QFETCH(QString, error);
    QFETCH(Query::State, after);
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(bool, written);
    QFETCH(bool, quiet);

    // Builds the store named by the row, on a card file or a server.
    const CardStoreFixture file(store);
    // A deleted card is never listed: "empty" opens on it alone.
    file.exec(QStringLiteral("insert into Dept (Name, Del) values ('删', '是')"));
    // Three live cards for every start except empty, so opening lists rows 0 to 2.
    if (start != QLatin1String("empty"))
        file.exec(QStringLiteral("insert into Dept (Name) values ('甲'), ('乙'), ('丙')"));
    CardQuery cards(file.connectionString());
    // The closed start never opens the query, so every operation meets a closed dataset.
    if (start != QLatin1String("closed")) {
        cards->Open();
        if (start != QLatin1String("empty"))
            cards->MoveTo(1);
    }
    // The pending edit or insert is made through the query's own calls before the snapshot, so any
    // store write it made is already in the dump taken next.
    if (start == QLatin1String("edit"))
        cards->Edit();
    else if (start == QLatin1String("insert"))
        cards->Append();
    // Taken after setup, so only the operation itself can make the later dump differ.
    const QString before = file.dump();
    // Attached after setup, so signals from Open, MoveTo, Edit or Append are not counted.
    const SignalCount signalCount(cards.query);

    // Stays -1 unless RecordCount runs and returns.
    int counted = -1;
    // Every operation runs inside one lambda, so the text errorOf captures can be compared with
    // the expected error text.
    const QString thrown = errorOf([&] {
        if (op == QLatin1String("Close"))
            cards->Close();
        else if (op == QLatin1String("Edit"))
            cards->Edit();
        else if (op == QLatin1String("Append"))
            cards->Append();
        else if (op == QLatin1String("RecordCount"))
            counted = cards->RecordCount();
        else if (op == QLatin1String("First"))
            cards->First();
        else if (op == QLatin1String("Prior"))
            cards->Prior();
        else if (op == QLatin1String("Next"))
            cards->Next();
        else if (op == QLatin1String("Last"))
            cards->Last();
        else if (op == QLatin1String("Post"))
            cards->Post();
        else if (op == QLatin1String("Cancel"))
            cards->Cancel();
        else if (op == QLatin1String("Assign"))
            cards.set(QStringLiteral("City"), QStringLiteral("上海"));
        else
            QFAIL("unknown operation");
    });

    QCOMPARE(thrown, error);
    QCOMPARE(cards->state(), after);
    QCOMPARE(cards->rowCount(), rows);
    QCOMPARE(cards->currentRow(), current);
    // The count is checked only when no error is expected, because a throw leaves counted at -1.
    if (op == QLatin1String("RecordCount") && error.isEmpty())
        QCOMPARE(counted, rows);
    // Compares the whole dump of the store, not just the rows the query lists.
    if (written)
        QVERIFY(file.dump() != before);
    else
        QCOMPARE(file.dump(), before);
    if (quiet)
        QCOMPARE(signalCount.total(), 0);
    else
        QVERIFY(signalCount.total() > 0);
}

// A QCoreApplication main with no GUI; the moc include is needed because the Q_OBJECT class lives
// in this .cpp.
QTEST_GUILESS_MAIN(TestStates)
#include "tst_states.moc"
