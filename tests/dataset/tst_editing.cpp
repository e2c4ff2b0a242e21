/*
 * Tests how the card list handles a pending edit or insert, on every store in storetest::stores
 * wherever the data allows. The cases cover what Close, each move, Post and Cancel do with the
 * change, and that updateRecord fires before a write and only with one. They check which fields a
 * new row writes, how NULLs and OnNewRecord values are treated, and when a save is refused:
 * because another program changed the row, because the store rejected it, or because
 * BeforeMovePost said no. Each test opens a CardQuery on a CardStoreFixture, drives it through
 * startChange() and move(), and compares file.dump() or file.select() before and after.
 */
#include "../support/StopOnFailure.h"
#include "CardStoreFixture.h"
#include "SqliteFile.h"

#include "Abort.h"
#include "CardTable.h"

#include <QSignalSpy>
#include <QTest>

using dataset::Query;
using datasettest::CardQuery;
using datasettest::errorOf;
using datasettest::nullText;
using datasettest::SqliteFile;
using storetest::CardStoreFixture;

namespace {

// Three live cards with keys 1, 2, 3.
void addThreeCards(const CardStoreFixture &file)
{
    // The tests rely on 乙 being row 1 with key 2, and on the next insert getting key 4.
    file.exec(QStringLiteral("insert into Dept (Name, Dept, City, Del) values "
                             "('甲', '甲公司', '北京', '否'), ('乙', '乙公司', '上海', '否'), "
                             "('丙', '丙公司', '广州', '否')"));
}

// The store column of a test that runs on both stores, with a row for each.
void addStores()
{
    // Row names are the store names, one row for each entry of storetest::stores.
    QTest::addColumn<QString>("store");
    for (const QString &store : storetest::stores)
        QTest::newRow(qPrintable(store)) << store;
}

// Puts the set into the named state on its middle row: "edit" edits it,
// "insert" appends a new row after it.
void startChange(CardQuery &cards, const QString &start)
{
    // MoveTo(1) lands on the middle row, 乙 when the set holds addThreeCards' rows.
    cards->MoveTo(1);
    if (start == QLatin1String("edit"))
        cards->Edit();
    else
        cards->Append();
}

// Every way of leaving a pending change, from an edit and from an insert,
// with the row changed or untouched.
void addMoveRows()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("changed");
    // Each store gets 2 starts times 6 moves times 2 changed states, so 24 rows.
    for (const QString &store : storetest::stores)
        for (const char *start : {"edit", "insert"})
            for (const char *how : {"First", "Prior", "Next", "Last", "MoveTo", "Append"})
                for (bool changed : {true, false})
                    QTest::addRow("%s: %s, %s, %s", qPrintable(store), start, how,
                                  changed ? "changed" : "untouched")
                        << store << QString::fromLatin1(start) << QString::fromLatin1(how)
                        << changed;
}

// Maps an operation name from a data row onto the Query call, and an unknown name fails the test.
// MoveTo always goes to row 0, away from the middle row that startChange picked.
void move(CardQuery &cards, const QString &how)
{
    if (how == QLatin1String("First"))
        cards->First();
    else if (how == QLatin1String("Prior"))
        cards->Prior();
    else if (how == QLatin1String("Next"))
        cards->Next();
    else if (how == QLatin1String("Last"))
        cards->Last();
    else if (how == QLatin1String("MoveTo"))
        cards->MoveTo(0);
    else if (how == QLatin1String("Append"))
        cards->Append();
    else if (how == QLatin1String("Post"))
        cards->Post();
    else if (how == QLatin1String("Cancel"))
        cards->Cancel();
    else if (how == QLatin1String("Close"))
        cards->Close();
    else
        QFAIL("unknown operation");
}

// Column names in the order that store::cardColumns gives them, built once;
// newRowWritesOnlyAssignedFields selects them in that order and uses it for the expected
// positions.
const QStringList cardColumnNames = [] {
    QStringList names;
    for (const dataset::FieldDef &column : store::cardColumns())
        names.append(column.fieldName);
    return names;
}();

// The card table without its key column: rows are then found by their values.
QString keylessTable()
{
    // Removes only the exact text "ID INTEGER PRIMARY KEY, ". If the create statement spells the
    // key otherwise, nothing is removed, which is why callers check that PRIMARY KEY is gone.
    QString create = store::createTableStatement();
    create.remove(QStringLiteral("ID INTEGER PRIMARY KEY, "));
    return create;
}

} // namespace

class TestEditing : public QObject
{
    Q_OBJECT
private slots:
    void closeDropsPendingChange_data();
    void closeDropsPendingChange();
    void moveSettlesPendingChange_data();
    void moveSettlesPendingChange();
    void updateRecordComesBeforeTheWrite_data();
    void updateRecordComesBeforeTheWrite();
    void newRowWritesOnlyAssignedFields_data();
    void newRowWritesOnlyAssignedFields();
    void postedRowStaysUntilNextLoad_data();
    void postedRowStaysUntilNextLoad();
    void onNewRecordValueIsNoChange_data();
    void onNewRecordValueIsNoChange();
    void onNewRecordValueIsWritten_data();
    void onNewRecordValueIsWritten();
    void nullStaysNullUnlessAssigned_data();
    void nullStaysNullUnlessAssigned();
    void conflictingChangeIsRefused_data();
    void conflictingChangeIsRefused();
    void tableWithoutKeyUpdatesOneRow();
    void storeRefusalKeepsTheChange_data();
    void storeRefusalKeepsTheChange();
    void refusedMoveKeepsTheChange_data();
    void refusedMoveKeepsTheChange();
};

void TestEditing::closeDropsPendingChange_data()
{
    // Two starts for each store; postedRowStaysUntilNextLoad reuses these rows.
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("start");
    for (const QString &store : storetest::stores)
        for (const char *start : {"edit", "insert"})
            QTest::addRow("%s: %s", qPrintable(store), start)
                << store << QString::fromLatin1(start);
}

void TestEditing::closeDropsPendingChange()
{
    QFETCH(QString, store);
    QFETCH(QString, start);
    const CardStoreFixture file(store);
    STOP_ON_FAILURE(addThreeCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    startChange(cards, start);
    cards.set(QStringLiteral("Name"), QStringLiteral("未存"));
    // The dump taken before Close is the baseline: Close must drop the change without writing it
    // and without emitting updateRecord.
    const QString before = file.dump();
    QSignalSpy updateRecord(&cards.query, &Query::updateRecord);

    QCOMPARE(errorOf([&] { cards->Close(); }), QString());

    QCOMPARE(cards->state(), Query::State::Inactive);
    QCOMPARE(updateRecord.count(), 0);
    QCOMPARE(file.dump(), before);
    // Reopening loads three rows again, because the dropped insert was never written and the
    // dropped edit left no extra row.
    cards->Open();
    QCOMPARE(cards->RecordCount(), 3);
}

void TestEditing::moveSettlesPendingChange_data()
{
    addMoveRows();
}

void TestEditing::moveSettlesPendingChange()
{
    QFETCH(QString, store);
    QFETCH(QString, start);
    QFETCH(QString, how);
    QFETCH(bool, changed);
    const CardStoreFixture file(store);
    STOP_ON_FAILURE(addThreeCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    startChange(cards, start);
    // Read after startChange, so for an insert it is the position of the new row.
    const int changedRow = cards->currentRow();
    if (changed)
        cards.set(QStringLiteral("Name"), QStringLiteral("改过"));
    const QString before = file.dump();

    STOP_ON_FAILURE(move(cards, how));

    const bool inserted = start == QLatin1String("insert");
    const bool appended = how == QLatin1String("Append");
    // Append from a pending change settles that change and starts a new insert, so only that case
    // ends in the Insert state.
    QCOMPARE(cards->state(), appended ? Query::State::Insert : Query::State::Browse);
    // Worked count: 3 rows, plus 1 when a changed insert was posted, plus 1 for the row that
    // Append adds. For example, insert, Append and changed gives 5, while an untouched insert is
    // dropped and adds nothing.
    QCOMPARE(cards->rowCount(), 3 + (inserted && changed ? 1 : 0) + (appended ? 1 : 0));
    const dataset::Field *name = cards->FieldByName(QStringLiteral("Name"));
    // An untouched row writes nothing. An untouched edit keeps 乙 at its row, but an untouched
    // insert is dropped, so its position is not checked.
    if (!changed) {
        QCOMPARE(file.dump(), before);
        if (!inserted)
            QCOMPARE(cards->cellText(changedRow, name), QStringLiteral("乙"));
        return;
    }
    QCOMPARE(cards->cellText(changedRow, name), QStringLiteral("改过"));
    // A posted insert takes key 4 and only its Name, so Dept is NULL; a posted edit keeps key 2
    // and its other columns.
    if (inserted)
        QCOMPARE(file.select(QStringLiteral("select ID, Name, Dept from Dept where ID > 3")),
                 QStringLiteral("4|改过|") + nullText);
    else
        QCOMPARE(file.select(QStringLiteral("select ID, Name, Dept from Dept where Name = '改过'")),
                 QStringLiteral("2|改过|乙公司"));
}

// A bound control hands its typed text over when the set asks for it; the
// text must reach the file with the write that follows, and never without one.
void TestEditing::updateRecordComesBeforeTheWrite_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("written");
    // Post, Next, Last and Append settle the change by writing it, so written is true; Cancel and
    // Close drop it.
    for (const QString &store : storetest::stores) {
        for (const char *start : {"edit", "insert"}) {
            for (const char *how : {"Post", "Next", "Last", "Append"})
                QTest::addRow("%s: %s, %s", qPrintable(store), start, how)
                    << store << QString::fromLatin1(start) << QString::fromLatin1(how) << true;
            for (const char *how : {"Cancel", "Close"})
                QTest::addRow("%s: %s, %s", qPrintable(store), start, how)
                    << store << QString::fromLatin1(start) << QString::fromLatin1(how) << false;
        }
    }
}

void TestEditing::updateRecordComesBeforeTheWrite()
{
    QFETCH(QString, store);
    QFETCH(QString, start);
    QFETCH(QString, how);
    QFETCH(bool, written);
    const CardStoreFixture file(store);
    STOP_ON_FAILURE(addThreeCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    startChange(cards, start);
    QSignalSpy updateRecord(&cards.query, &Query::updateRecord);
    // The handler stands in for a bound control: it sets Name only when the set emits
    // updateRecord, so a stored 控件 shows that the signal came before the write.
    QObject::connect(&cards.query, &Query::updateRecord, &cards.query,
                     [&] { cards.set(QStringLiteral("Name"), QStringLiteral("控件")); });
    const QString before = file.dump();

    STOP_ON_FAILURE(move(cards, how));

    QCOMPARE(updateRecord.count(), written ? 1 : 0);
    const QString stored =
        file.select(QStringLiteral("select count(*) from Dept where Name = '控件'"));
    // For Cancel and Close, the unchanged dump also shows that the handler never ran.
    if (written)
        QCOMPARE(stored, QStringLiteral("1"));
    else
        QCOMPARE(file.dump(), before);
}

void TestEditing::newRowWritesOnlyAssignedFields_data()
{
    addStores();
}

void TestEditing::newRowWritesOnlyAssignedFields()
{
    QFETCH(QString, store);
    const CardStoreFixture file(store);
    STOP_ON_FAILURE(addThreeCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    cards->Append();
    cards.set(QStringLiteral("Name"), QStringLiteral("新人"));
    cards.set(QStringLiteral("Moblio"), QStringLiteral("13900000000"));
    // Des is set to an empty string, which is stored as empty and not as NULL; City is never
    // assigned.
    cards.set(QStringLiteral("Des"), QString());

    cards->Post();

    // Every column is expected as nullText except the three assigned ones and Del, which the
    // table's default fills with store::liveFlag. Des expects an empty slot between two bars.
    QStringList expected(cardColumnNames.size(), nullText);
    expected[cardColumnNames.indexOf(QStringLiteral("Name"))] = QStringLiteral("新人");
    expected[cardColumnNames.indexOf(QStringLiteral("Moblio"))] = QStringLiteral("13900000000");
    expected[cardColumnNames.indexOf(QStringLiteral("Des"))] = QString();
    expected[cardColumnNames.indexOf(QStringLiteral("Del"))] = store::liveFlag;
    QCOMPARE(file.select(QStringLiteral("select %1 from Dept where ID = 4")
                             .arg(cardColumnNames.join(QLatin1Char(',')))),
             expected.join(QLatin1Char('|')));
    // The row shows what the file holds, the table's default included.
    QCOMPARE(cards->state(), Query::State::Browse);
    // Index 3 is the first position after the three loaded rows.
    QCOMPARE(cards->currentRow(), 3);
    // Del was never assigned, yet it reads liveFlag: after the post the row shows what the file
    // stored.
    QCOMPARE(cards.text(QStringLiteral("Del")), store::liveFlag);
    QVERIFY(cards->FieldByName(QStringLiteral("City"))->IsNull());
    QVERIFY(!cards->FieldByName(QStringLiteral("Des"))->IsNull());
}

void TestEditing::postedRowStaysUntilNextLoad_data()
{
    closeDropsPendingChange_data();
}

void TestEditing::postedRowStaysUntilNextLoad()
{
    QFETCH(QString, store);
    QFETCH(QString, start);
    const CardStoreFixture file(store);
    STOP_ON_FAILURE(addThreeCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    startChange(cards, start);
    const int row = cards->currentRow();
    const int count = cards->RecordCount();
    cards.set(QStringLiteral("Name"), QStringLiteral("已删"));
    // Marking the row deleted and posting it keeps the row in the set, at the same position and
    // with the same count; only the reload below leaves it out, as the count of one less shows.
    cards.set(QStringLiteral("Del"), store::deletedFlag);

    cards->Post();

    QCOMPARE(cards->RecordCount(), count);
    QCOMPARE(cards->currentRow(), row);
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("已删"));
    QCOMPARE(cards.text(QStringLiteral("Del")), store::deletedFlag);
    cards.reload();
    QCOMPARE(cards->RecordCount(), count - 1);
    QCOMPARE(file.select(QStringLiteral("select Del from Dept where Name = '已删'")),
             store::deletedFlag);
}

void TestEditing::onNewRecordValueIsNoChange_data()
{
    addStores();
}

void TestEditing::onNewRecordValueIsNoChange()
{
    QFETCH(QString, store);
    const CardStoreFixture file(store);
    STOP_ON_FAILURE(addThreeCards(file));
    CardQuery cards(file.connectionString());
    // Runs on every Append and sets City on the new row.
    cards->OnNewRecord = [&] { cards.set(QStringLiteral("City"), QStringLiteral("深圳")); };
    cards->Open();
    const QString before = file.dump();

    cards->Append();
    QCOMPARE(cards.text(QStringLiteral("City")), QStringLiteral("深圳"));
    // A value set by OnNewRecord does not count as a change, so leaving the row with First drops
    // it unwritten.
    QVERIFY(!cards->Modified());
    cards->First();

    QCOMPARE(cards->state(), Query::State::Browse);
    QCOMPARE(cards->RecordCount(), 3);
    QCOMPARE(file.dump(), before);
}

void TestEditing::onNewRecordValueIsWritten_data()
{
    addStores();
}

void TestEditing::onNewRecordValueIsWritten()
{
    QFETCH(QString, store);
    const CardStoreFixture file(store);
    // No rows are added beforehand, so the select returns only the posted row.
    CardQuery cards(file.connectionString());
    cards->OnNewRecord = [&] { cards.set(QStringLiteral("City"), QStringLiteral("深圳")); };
    cards->Open();

    cards->Append();
    cards.set(QStringLiteral("Name"), QStringLiteral("新人"));
    // Once Name is assigned the row is modified, and the City set by OnNewRecord is written with
    // it.
    cards->Post();

    QCOMPARE(file.select(QStringLiteral("select Name, City from Dept")),
             QStringLiteral("新人|深圳"));
}

void TestEditing::nullStaysNullUnlessAssigned_data()
{
    addStores();
}

void TestEditing::nullStaysNullUnlessAssigned()
{
    QFETCH(QString, store);
    const CardStoreFixture file(store);
    // Name, the first column after the key, is NULL too: on a server the
    // save finds the row only when it compares NULL with NULL as equal.
    file.exec(QStringLiteral("insert into Dept (Name, Dept, Part, Job, Del) "
                             "values (NULL, '甲公司', NULL, '', '否')"));
    CardQuery cards(file.connectionString());
    cards->Open();
    const dataset::Field *name = cards->FieldByName(QStringLiteral("Name"));
    const dataset::Field *part = cards->FieldByName(QStringLiteral("Part"));
    const dataset::Field *job = cards->FieldByName(QStringLiteral("Job"));
    // AsString gives an empty string for NULL as well; only IsNull tells the NULL Part apart from
    // the empty Job.
    QCOMPARE(part->AsString(), QString());
    QVERIFY(name->IsNull());
    QVERIFY(part->IsNull());
    QVERIFY(!job->IsNull());

    cards->Edit();
    // Only Dept changes: Name and Part must stay NULL in the file, and Job must stay an empty
    // string.
    cards.set(QStringLiteral("Dept"), QStringLiteral("乙公司"));
    QCOMPARE(errorOf([&] { cards->Post(); }), QString());

    QCOMPARE(file.select(QStringLiteral("select Name, Dept, Part, Job from Dept")),
             QStringLiteral("%1|乙公司|%1|").arg(nullText));
    QVERIFY(name->IsNull());
    QVERIFY(part->IsNull());
}

void TestEditing::conflictingChangeIsRefused_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QString>("otherChange");
    QTest::addColumn<bool>("refused");
    // keyed chooses the table with or without its ID key; refused is whether the post must fail;
    // stored is the row the file holds afterwards.
    QTest::addColumn<QString>("stored");
    // A file's row with a key is found by its key alone: a change by another
    // program to another column, or its deletion mark, is kept beside this
    // save's. On a server colleagues share the cards, so any change to the
    // card since it was read refuses the save, with or without a key.
    const struct
    {
        QString store;
        bool keyed;
    } tables[] = {
        {storetest::sqlite, true}, {storetest::sqlite, false}, {storetest::postgresql, true}};
    for (const auto &[store, keyed] : tables) {
        const QByteArray table =
            store.toLatin1() + (keyed ? QByteArray(" with key") : QByteArray(" without key"));
        // byKey is true only for the keyed SQLite table, the one case where a change by another
        // program to another column or to Del does not refuse the save.
        const bool byKey = keyed && store == storetest::sqlite;
        // A change to the same column is refused on every table, and the file keeps 别人|乙公司.
        QTest::addRow("%s: same column changed", table.constData())
            << store << keyed << QStringLiteral("update Dept set Name = '别人' where Name = '乙'")
            << true << QStringLiteral("别人|乙公司");
        // A removed row is refused everywhere, and stored is empty because no row matches the
        // select.
        QTest::addRow("%s: row removed", table.constData())
            << store << keyed << QStringLiteral("delete from Dept where Name = '乙'") << true
            << QString();
        QTest::addRow("%s: row deleted as a card", table.constData())
            << store << keyed << QStringLiteral("update Dept set Del = '是' where Name = '乙'")
            << !byKey << (byKey ? QStringLiteral("我的|乙公司") : QStringLiteral("乙|乙公司"));
        // The keyed SQLite table keeps both changes, giving 我的|新公司; the other tables refuse the
        // save and leave 乙|新公司.
        QTest::addRow("%s: other column changed", table.constData())
            << store << keyed << QStringLiteral("update Dept set Dept = '新公司' where Name = '乙'")
            << !byKey << (byKey ? QStringLiteral("我的|新公司") : QStringLiteral("乙|新公司"));
    }
}

// The row is written where it was read, and only while it still holds what this
// program read: another program's change is never overwritten.
void TestEditing::conflictingChangeIsRefused()
{
    QFETCH(QString, store);
    QFETCH(bool, keyed);
    QFETCH(QString, otherChange);
    QFETCH(bool, refused);
    QFETCH(QString, stored);
    const CardStoreFixture file(store);
    // The keyless table replaces Dept before any row is inserted.
    if (!keyed) {
        QVERIFY(!keylessTable().contains(QStringLiteral("PRIMARY KEY")));
        file.exec(QStringLiteral("drop table Dept; ") + keylessTable());
    }
    file.exec(QStringLiteral("insert into Dept (Name, Dept) values "
                             "('甲', '甲公司'), ('乙', '乙公司'), ('丙', '丙公司')"));
    CardQuery cards(file.connectionString());
    cards->Open();
    // Row 1 is 乙, loaded before the other program's change is applied.
    cards->MoveTo(1);
    file.exec(otherChange);
    const QString afterOther = file.dump();

    cards->Edit();
    cards.set(QStringLiteral("Name"), QStringLiteral("我的"));
    const QString error = errorOf([&] { cards->Post(); });

    QCOMPARE(!error.isEmpty(), refused);
    // The select skips 甲 and 丙, so it shows only the row that was 乙, or nothing once that row is
    // gone.
    QCOMPARE(file.select(QStringLiteral("select Name, Dept from Dept where Dept like '%公司' and "
                                        "Name not in ('甲', '丙')")),
             stored);
    if (!refused)
        return;
    QVERIFY2(!error.startsWith(QStringLiteral("ADOQuery1: ")), qPrintable(error));
    // A refused post writes nothing, and the set stays in Edit on row 1 still holding the
    // unwritten 我的.
    QCOMPARE(file.dump(), afterOther);
    QCOMPARE(cards->state(), Query::State::Edit);
    QCOMPARE(cards->currentRow(), 1);
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("我的"));
}

void TestEditing::tableWithoutKeyUpdatesOneRow()
{
    const QString create = keylessTable();
    QVERIFY(!create.contains(QStringLiteral("PRIMARY KEY")));
    // Two identical rows without a key: each post must change only the current row, taken in rowid
    // order.
    SqliteFile file({create});
    QVERIFY(file.exec(QStringLiteral("insert into Dept (Name, Dept, Part) values "
                                     "('甲', '公司', NULL), ('甲', '公司', NULL)"))
                .isEmpty());
    CardQuery cards(file.connectionString());
    cards->Open();
    const QString names = QStringLiteral("select Name from Dept order by rowid");

    cards->Edit();
    cards.set(QStringLiteral("Name"), QStringLiteral("一"));
    cards->Post();
    // 一 then 甲: the first post changed one row, although both rows matched on every column.
    QCOMPARE(file.select(names), QStringLiteral("一\n甲"));

    // The second row still holds 甲, 公司 and a NULL Part, and it must be found by those values with
    // the NULL included.
    cards->Next();
    cards->Edit();
    cards.set(QStringLiteral("Name"), QStringLiteral("二"));
    cards->Post();
    QCOMPARE(file.select(names), QStringLiteral("一\n二"));
}

void TestEditing::storeRefusalKeepsTheChange_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("how");
    for (const char *start : {"edit", "insert"})
        for (const char *how : {"Post", "Next", "Append"})
            QTest::addRow("%s, %s", start, how)
                << QString::fromLatin1(start) << QString::fromLatin1(how);
}

void TestEditing::storeRefusalKeepsTheChange()
{
    QFETCH(QString, start);
    QFETCH(QString, how);
    const CardStoreFixture file(storetest::sqlite);
    STOP_ON_FAILURE(addThreeCards(file));
    // The triggers make SQLite abort every update and insert with the text refused, which must
    // reach errorOf unchanged.
    file.exec(QStringLiteral("create trigger no_update before update on Dept "
                             "begin select raise(abort, 'refused'); end; "
                             "create trigger no_insert before insert on Dept "
                             "begin select raise(abort, 'refused'); end"));
    CardQuery cards(file.connectionString());
    cards->Open();
    startChange(cards, start);
    const Query::State state = cards->state();
    const int row = cards->currentRow();
    const int count = cards->rowCount();
    cards.set(QStringLiteral("Name"), QStringLiteral("拒绝"));
    const QString before = file.dump();

    QCOMPARE(errorOf([&] { move(cards, how); }), QStringLiteral("refused"));

    // State, row, row count and the typed Name stay as they were before the refused write, so
    // nothing of the pending change is lost.
    QCOMPARE(cards->state(), state);
    QCOMPARE(cards->currentRow(), row);
    QCOMPARE(cards->rowCount(), count);
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("拒绝"));
    QCOMPARE(file.dump(), before);
}

void TestEditing::refusedMoveKeepsTheChange_data()
{
    addMoveRows();
}

// A check that refuses every post by a move: a changed row stays as it was,
// unwritten and current; an untouched row is dropped without asking.
void TestEditing::refusedMoveKeepsTheChange()
{
    QFETCH(QString, store);
    QFETCH(QString, start);
    QFETCH(QString, how);
    QFETCH(bool, changed);
    const CardStoreFixture file(store);
    STOP_ON_FAILURE(addThreeCards(file));
    CardQuery cards(file.connectionString());
    cards->Open();
    int asked = 0;
    // The check counts its calls and refuses every time; it must be asked once when the row was
    // changed and never when it was untouched.
    cards->BeforeMovePost = [&asked] {
        ++asked;
        return false;
    };
    startChange(cards, start);
    const Query::State state = cards->state();
    const int row = cards->currentRow();
    const int count = cards->rowCount();
    if (changed)
        cards.set(QStringLiteral("Name"), QStringLiteral("未完"));
    const QString before = file.dump();

    // A refused move throws dataset::Abort, which is caught here so the checks below can run; an
    // untouched row is dropped without asking, and the move goes ahead.
    bool aborted = false;
    try {
        STOP_ON_FAILURE(move(cards, how));
    } catch (const dataset::Abort &) {
        aborted = true;
    }

    // Whether or not the move was refused, nothing reaches the file.
    QCOMPARE(file.dump(), before);
    QCOMPARE(asked, changed ? 1 : 0);
    QCOMPARE(aborted, changed);
    if (!changed)
        return;
    QCOMPARE(cards->state(), state);
    QCOMPARE(cards->currentRow(), row);
    QCOMPARE(cards->rowCount(), count);
    QCOMPARE(cards.text(QStringLiteral("Name")), QStringLiteral("未完"));
}

QTEST_GUILESS_MAIN(TestEditing)
#include "tst_editing.moc"
