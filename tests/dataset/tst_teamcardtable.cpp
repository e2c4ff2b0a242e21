/*
 * Tests the server side of the team card table on the shared PostgreSQL test server.
 * store::createTeamCardTable must build Dept and CardImage with the expected columns and grant
 * readers and writers their rights. It must also refuse an existing Dept or an unknown role and
 * leave nothing behind. Other cases check that the table's trigger sends the expected notices (one
 * per changed card, or a single reload) on the card channel, and that store::parseCardChange
 * accepts exactly the payload forms tested. They also check that search and ordering on the server
 * give the same results as SQLite gives for a card file. Most tests make a temporary database of
 * their own, while m_searched is made once and shared by every search row.
 */
#include "PgTestServer.h"

#include "CardTable.h"
#include "DataSetError.h"
#include "PgConnection.h"
#include "PgError.h"
#include "TeamCardTable.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <sqlite3.h>

using dataset::PgConnection;

// Registers the change kind so it can be a QTest data column.
Q_DECLARE_METATYPE(store::CardChange::Kind)

namespace {

// A database whose own collation orders Chinese by pinyin and folds the case
// of every letter, as a server set up for Chinese users may: the table's
// columns must not follow it.
QString chineseDatabase()
{
    // Creation options for TempDatabase. PostgreSQL requires template0 when a new database's
    // locale differs from the template's, and ICU_LOCALE 'zh' makes the Chinese ICU collation the
    // database default.
    return QStringLiteral("TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8' "
                          "LOCALE_PROVIDER icu ICU_LOCALE 'zh'");
}

// Returns the DataSetError's message, or an empty string when action returns normally; any other
// exception passes through to the test.
QString errorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const dataset::DataSetError &error) {
        return error.message();
    }
    return QString();
}

// What SQLite answers for a statement with text parameters: the first column
// of every row.
QStringList sqliteColumn(sqlite3 *db, const char *sql, const QStringList &params = {})
{
    // A statement that fails to prepare throws std::runtime_error carrying SQLite's message.
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    // Parameters are bound as ?1, ?2, ... in list order; SQLITE_TRANSIENT makes SQLite copy each
    // value while it is bound.
    std::vector<QByteArray> bound;
    for (int i = 0; i < params.size(); ++i) {
        bound.push_back(params[i].toUtf8());
        sqlite3_bind_text(stmt, i + 1, bound.back().constData(), int(bound.back().size()),
                          SQLITE_TRANSIENT);
    }
    QStringList values;
    // Collects column 0 of each row as UTF-8 text until the step returns anything other than a
    // row.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        values.append(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    return values;
}

// The server's counterpart of sqliteColumn: the text of column 0 in every row of an executed
// result.
QStringList pgColumn(const dataset::PgResult &result)
{
    QStringList values;
    for (int r = 0; r < result.rowCount(); ++r)
        values.append(result.text(r, 0));
    return values;
}

} // namespace

class TestTeamCardTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void creates();
    void leavesAnExistingTable();
    void unknownRole();
    void grants();
    void notices_data();
    void notices();
    void parseCardChange_data();
    void parseCardChange();
    void searchMatchesAsOnSqlite_data();
    void searchMatchesAsOnSqlite();
    void ordersAsOnSqlite();

private:
    // Searched by searchMatchesAsOnSqlite, one card at a time.
    std::unique_ptr<pgtest::TempDatabase> m_searched;
};

// Creates the Chinese-collation database once and builds the card table in it with no roles.
// searchMatchesAsOnSqlite then empties Dept before each row instead of making a new database.
void TestTeamCardTable::initTestCase()
{
    m_searched = std::make_unique<pgtest::TempDatabase>(pgtest::sharedServer(), chineseDatabase());
    PgConnection pg;
    pg.ConnectionString = m_searched->conninfo();
    store::createTeamCardTable(pg);
}

void TestTeamCardTable::creates()
{
    // Built on the Chinese collation so the "C" collation checked below must come from the table's
    // own columns, not from the database default.
    const pgtest::TempDatabase database(pgtest::sharedServer(), chineseDatabase());
    PgConnection pg;
    pg.ConnectionString = database.conninfo();
    store::createTeamCardTable(pg);

    // The first column is id: bigint, with no length and no collation, generated ALWAYS as
    // identity.
    QList<QStringList> expected{{QStringLiteral("id"), QStringLiteral("bigint"),
                                 QStringLiteral("<NULL>"), QStringLiteral("<NULL>"),
                                 QStringLiteral("ALWAYS"), QStringLiteral("<NULL>")}};
    // Then one row per store::cardColumns entry, in that order. Each name is lower case because
    // unquoted names fold to lower case on the server; each type is varchar of the field's size
    // with collation "C". Only Del has a default, the '否' flag.
    for (const dataset::FieldDef &column : store::cardColumns())
        expected.append(
            {column.fieldName.toLower(), QStringLiteral("character varying"),
             QString::number(column.size), QStringLiteral("C"), QStringLiteral("<NULL>"),
             column.fieldName == QLatin1String("Del") ? QStringLiteral("'否'::character varying")
                                                      : QStringLiteral("<NULL>")});
    QCOMPARE(database.exec(QStringLiteral(
                 "select column_name, data_type, character_maximum_length, collation_name, "
                 "identity_generation, column_default from information_schema.columns "
                 "where table_name = 'dept' order by ordinal_position")),
             expected);

    // CardImage holds id, picture and stored, and none of them accepts NULL.
    QCOMPARE(database.exec(QStringLiteral(
                 "select column_name, data_type, is_nullable from information_schema.columns "
                 "where table_name = 'cardimage' order by ordinal_position")),
             (QList<QStringList>{
                 {QStringLiteral("id"), QStringLiteral("bigint"), QStringLiteral("NO")},
                 {QStringLiteral("picture"), QStringLiteral("bytea"), QStringLiteral("NO")},
                 {QStringLiteral("stored"), QStringLiteral("text"), QStringLiteral("NO")}}));

    // A card added as the program adds one, then listed by the base statement.
    pg.exec(QStringLiteral("insert into Dept (Name, Dept) values ($1, $2)"),
            {QStringLiteral("张三"), QStringLiteral("北京澄岚软件")});
    // The listing keeps only rows with del '否'. The new card gets ID 1 from the identity, and
    // column 15 must equal store::liveFlag.
    const dataset::PgResult listed = pg.exec(QStringLiteral("select * from Dept where del='否'"));
    QCOMPARE(listed.rowCount(), 1);
    QCOMPARE(listed.text(0, 0), QStringLiteral("1"));
    QCOMPARE(listed.text(0, 1), QStringLiteral("张三"));
    QCOMPARE(listed.text(0, 15), store::liveFlag);
}

// A table Dept that is already there stays exactly as it was, and nothing
// else of the card table is made.
void TestTeamCardTable::leavesAnExistingTable()
{
    const pgtest::TempDatabase database;
    // A pre-existing dept with other columns and one row, for createTeamCardTable to meet.
    database.exec(QStringLiteral("create table dept (name text, extra int);"
                                 "insert into dept values ('王五', 7)"));
    PgConnection pg;
    pg.ConnectionString = database.conninfo();
    // The refusal names the server with port 5432 and the database.
    QCOMPARE(
        errorText([&] { store::createTeamCardTable(pg); }),
        QStringLiteral("数据库里已经有表 Dept，没有做任何改动。服务器：'%1:5432'，数据库：'%2'")
            .arg(database.server(), database.name()));
    QCOMPARE(database.exec(QStringLiteral("select * from dept")),
             (QList<QStringList>{{QStringLiteral("王五"), QStringLiteral("7")}}));
    // No trigger on dept, no dept_notify_changes function, still only the two original columns,
    // and no cardimage table.
    QCOMPARE(database.exec(QStringLiteral(
                 "select (select count(*) from pg_trigger where tgrelid = 'dept'::regclass), "
                 "(select count(*) from pg_proc where proname = 'dept_notify_changes'), "
                 "(select count(*) from information_schema.columns where table_name = 'dept'), "
                 "to_regclass('cardimage') is null")),
             (QList<QStringList>{{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2"),
                                  QStringLiteral("t")}}));
    // The refusal leaves the connection open and usable.
    QVERIFY(pg.Connected());
    QCOMPARE(pg.exec(QStringLiteral("select 1")).text(0, 0), QStringLiteral("1"));
}

// A grant to a role that does not exist fails the whole creation.
void TestTeamCardTable::unknownRole()
{
    const pgtest::TempDatabase database;
    PgConnection pg;
    pg.ConnectionString = database.conninfo();
    store::TeamRoles roles;
    // A role name with a space and capitals, which the server does not have.
    roles.writers = QStringList{QStringLiteral("Sales Team")};
    QCOMPARE(errorText([&] { store::createTeamCardTable(pg, roles); }),
             QStringLiteral("数据库服务器上没有角色 'Sales Team'，表 Dept 没有建立。"
                            "请先建立这个角色，或者改正角色名后再试。"
                            "服务器：'%1:5432'，数据库：'%2'")
                 .arg(database.server(), database.name()));
    // After the failure neither Dept nor CardImage exists.
    QCOMPARE(database.exec(QStringLiteral(
                 "select to_regclass('dept') is null and to_regclass('cardimage') is null")),
             (QList<QStringList>{{QStringLiteral("t")}}));
}

// Readers read cards and pictures; writers also add, change and remove them.
// The reader's name holds quotes, a comma and a space, as a role's name may.
void TestTeamCardTable::grants()
{
    // Made on the shared server with this exact name, to check that the grants quote role names
    // correctly.
    const pgtest::TempRole reader(QString(), pgtest::sharedServer(),
                                  QStringLiteral("O'Brien \"销售\", r_"));
    const pgtest::TempRole writer;
    const pgtest::TempDatabase database;
    // A schema of the database owner's own, which the roles cannot use until
    // the creation grants it.
    database.exec(QStringLiteral("create schema team; revoke all on schema team from public"));
    PgConnection pg;
    // The owner connects as postgres with search_path set to team, so the tables are created in
    // that schema.
    pg.ConnectionString = database.conninfo(QStringLiteral("postgres"),
                                            QStringLiteral("options='-c search_path=team'"));
    store::TeamRoles roles;
    roles.readers = QStringList{reader.name()};
    roles.writers = QStringList{writer.name()};
    store::createTeamCardTable(pg, roles);
    // One card and one picture are made as owner, for the reader to read and the writer to change.
    pg.exec(QStringLiteral("insert into Dept (Name) values ('张三')"));
    pg.exec(
        QStringLiteral("insert into CardImage values (1, '\\xffd8ff', '2026-03-01T08:30:00Z')"));

    const QString searchPath = QStringLiteral("options='-c search_path=team'");
    // libpq's key=value form quotes a value with ' and escapes ' and \.
    const QString readerUser = QLatin1Char('\'') +
                               QString(reader.name())
                                   .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                   .replace(QLatin1Char('\''), QStringLiteral("\\'")) +
                               QLatin1Char('\'');
    PgConnection asReader;
    // For this reader the user value becomes 'O\'Brien "销售", r_', which libpq parses back to the
    // role's name.
    asReader.ConnectionString = database.conninfo(readerUser, searchPath);
    QCOMPARE(asReader.exec(QStringLiteral("select Name from Dept")).text(0, 0),
             QStringLiteral("张三"));
    QCOMPARE(asReader.exec(QStringLiteral("select ID from CardImage")).text(0, 0),
             QStringLiteral("1"));
    // Gives the PgError kind, or Statement when the statement succeeds. A statement the reader was
    // able to run therefore also fails the NoPermission comparison.
    const auto kindOf = [](PgConnection &connection, const QString &sql) {
        try {
            connection.exec(sql);
        } catch (const dataset::PgError &error) {
            return error.kind();
        }
        return dataset::PgError::Kind::Statement;
    };
    // Every write is refused to the reader, including moving Dept's ID sequence with setval.
    for (const QString &sql :
         {QStringLiteral("insert into Dept (Name) values ('李四')"),
          QStringLiteral("update Dept set Del = '是'"), QStringLiteral("delete from Dept"),
          QStringLiteral("delete from CardImage"),
          QStringLiteral("select setval(pg_get_serial_sequence('Dept', 'id'), 100)")})
        QCOMPARE(kindOf(asReader, sql), dataset::PgError::Kind::NoPermission);

    PgConnection asWriter;
    asWriter.ConnectionString = database.conninfo(writer.name(), searchPath);
    // The writer's card gets ID 2, following the owner's card 1 on the same identity.
    QCOMPARE(asWriter.exec(QStringLiteral("insert into Dept (Name) values ('李四') returning ID"))
                 .text(0, 0),
             QStringLiteral("2"));
    QCOMPARE(
        asWriter.exec(QStringLiteral("update Dept set Del = '是' where ID = 1")).affectedRows(), 1);
    // The writer can add to and delete from CardImage as well as Dept.
    asWriter.exec(QStringLiteral("insert into CardImage values (2, '\\xffd8ff', 'x')"));
    QCOMPARE(asWriter.exec(QStringLiteral("delete from Dept where ID = 2")).affectedRows(), 1);
    QCOMPARE(asWriter.exec(QStringLiteral("delete from CardImage where ID = 2")).affectedRows(), 1);
    // The writer may also move Dept's ID sequence, which the reader could not.
    asWriter.exec(QStringLiteral("select setval(pg_get_serial_sequence('Dept', 'id'), 10)"));
    // Checked as owner with the schema named: card 1 now carries deletedFlag and card 2 is gone.
    QCOMPARE(
        database.exec(QStringLiteral("select ID, Name, Del from team.dept order by ID")),
        (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("张三"), store::deletedFlag}}));
    // Only the owner's picture remains after the writer removed its own.
    QCOMPARE(database.exec(QStringLiteral("select ID from team.cardimage")),
             (QList<QStringList>{{QStringLiteral("1")}}));
}

void TestTeamCardTable::notices_data()
{
    // Each row holds SQL run on a second connection and the exact payloads expected, in order. The
    // three seed cards take IDs 1 to 3, so the first new card is 4.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("payloads");
    QTest::newRow("one card added") << QStringLiteral("insert into Dept (Name) values ('赵六')")
                                    << QStringList{QStringLiteral("insert 4")};
    QTest::newRow("cards added by one statement")
        << QStringLiteral("insert into Dept (Name) values ('赵六'), ('钱七')")
        << QStringList{QStringLiteral("insert 4"), QStringLiteral("insert 5")};
    QTest::newRow("one card changed")
        << QStringLiteral("update Dept set City = '北京' where ID = 2")
        << QStringList{QStringLiteral("update 2")};
    QTest::newRow("one card marked deleted")
        << QStringLiteral("update Dept set Del = '是' where ID = 3")
        << QStringList{QStringLiteral("update 3")};
    QTest::newRow("one card removed") << QStringLiteral("delete from Dept where ID = 1")
                                      << QStringList{QStringLiteral("delete 1")};
    // No row matches ID 99, so no notice is sent.
    QTest::newRow("nothing changed")
        << QStringLiteral("update Dept set City = 'x' where ID = 99") << QStringList();
    // Notices are delivered only on commit, so a rolled-back change sends none.
    QTest::newRow("rolled back") << QStringLiteral("begin; update Dept set City = 'x'; rollback")
                                 << QStringList();
    // One card over store::cardChangeNoticeLimit collapses the change into a single reload.
    QTest::newRow("many cards added")
        << QStringLiteral("insert into Dept (Name) select 'n' || x from generate_series(1, %1) x")
               .arg(store::cardChangeNoticeLimit + 1)
        << QStringList{QStringLiteral("reload")};
    // Exactly at the limit, each card still gets its own insert notice, for IDs 4 to 3 + limit.
    QTest::newRow("as many cards as get notices each")
        << QStringLiteral("insert into Dept (Name) select 'n' || x from generate_series(1, %1) x")
               .arg(store::cardChangeNoticeLimit)
        << [] {
               QStringList payloads;
               for (int id = 4; id < 4 + store::cardChangeNoticeLimit; ++id)
                   payloads.append(QStringLiteral("insert %1").arg(id));
               return payloads;
           }();
    // Truncate names no cards, so listeners are told to reload.
    QTest::newRow("table emptied")
        << QStringLiteral("truncate Dept") << QStringList{QStringLiteral("reload")};
}

// The trigger announces each committed change on the card channel, and the
// notices arrive through the connection's LISTEN.
void TestTeamCardTable::notices()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, payloads);
    const pgtest::TempDatabase database;
    PgConnection pg;
    pg.ConnectionString = database.conninfo();
    store::createTeamCardTable(pg);
    // Seeded before LISTEN, so the seed cards' own notices are not received.
    pg.exec(QStringLiteral("insert into Dept (Name) values ('张三'), ('李四'), ('王五')"));
    pg.listen(store::cardChangeChannel);
    // Each emission's argument 0 is the channel and argument 1 is the payload.
    QSignalSpy notified(&pg, &PgConnection::notified);

    // Runs on the database's own connection, not on pg, so pg only sees the change through
    // notices.
    database.exec(sql);
    // A last notice of its own shows that every notice of the change is in.
    database.exec(QStringLiteral("select pg_notify('%1', 'end')").arg(store::cardChangeChannel));
    // QTRY_VERIFY keeps running the event loop until the end marker arrives or its timeout fails
    // the test.
    QTRY_VERIFY(!notified.isEmpty() && notified.last().at(1).toString() == QLatin1String("end"));
    QStringList received;
    // Checks every notice except the closing end marker; each must be on the card channel and must
    // parse as a card change.
    for (int i = 0; i + 1 < notified.count(); ++i) {
        QCOMPARE(notified.at(i).at(0).toString(), store::cardChangeChannel);
        received.append(notified.at(i).at(1).toString());
        QVERIFY(store::parseCardChange(received.last()).has_value());
    }
    QCOMPARE(received, payloads);
}

void TestTeamCardTable::parseCardChange_data()
{
    // For invalid rows, kind Reload and id 0 are filler and are never compared.
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<store::CardChange::Kind>("kind");
    QTest::addColumn<qlonglong>("id");
    using Kind = store::CardChange::Kind;
    QTest::newRow("insert") << QStringLiteral("insert 7") << true << Kind::Added << 7LL;
    QTest::newRow("update") << QStringLiteral("update 12") << true << Kind::Changed << 12LL;
    QTest::newRow("delete") << QStringLiteral("delete 3") << true << Kind::Removed << 3LL;
    // reload carries no ID, so its id is 0.
    QTest::newRow("reload") << QStringLiteral("reload") << true << Kind::Reload << 0LL;
    QTest::newRow("no ID") << QStringLiteral("insert") << false << Kind::Reload << 0LL;
    // Zero is rejected as an ID.
    QTest::newRow("ID 0") << QStringLiteral("insert 0") << false << Kind::Reload << 0LL;
    QTest::newRow("other kind") << QStringLiteral("drop 7") << false << Kind::Reload << 0LL;
    // A trailing space is rejected: the whole payload must match, not just a prefix.
    QTest::newRow("trailing text") << QStringLiteral("update 7 ") << false << Kind::Reload << 0LL;
    // A number beyond qlonglong's range is rejected rather than wrapped.
    QTest::newRow("ID too large") << QStringLiteral("update 99999999999999999999") << false
                                  << Kind::Reload << 0LL;
}

void TestTeamCardTable::parseCardChange()
{
    QFETCH(QString, payload);
    QFETCH(bool, valid);
    QFETCH(store::CardChange::Kind, kind);
    QFETCH(qlonglong, id);
    const std::optional<store::CardChange> change = store::parseCardChange(payload);
    QCOMPARE(change.has_value(), valid);
    // kind and id exist only for a valid payload, so they are compared only then.
    if (valid) {
        QCOMPARE(change->kind, kind);
        QCOMPARE(change->id, id);
    }
}

void TestTeamCardTable::searchMatchesAsOnSqlite_data()
{
    // value is the stored Des, text is what the user searches for, and matches is the expected
    // answer on both stores.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    // SQLite's LIKE folds case for ASCII letters only, so only this case difference matches.
    QTest::newRow("ASCII in another case")
        << QStringLiteral("Apple Inc") << QStringLiteral("aPPLE") << true;
    QTest::newRow("Chinese") << QStringLiteral("北京澄岚软件") << QStringLiteral("澄岚") << true;
    // Non-ASCII letters in another case must not match, unlike the folding the server's Chinese
    // collation would do.
    QTest::newRow("accented letter in another case")
        << QStringLiteral("ÉCOLE") << QStringLiteral("école") << false;
    QTest::newRow("full-width letters in another case")
        << QStringLiteral("ＡＢＣ公司") << QStringLiteral("ａｂｃ") << false;
    QTest::newRow("Greek in another case")
        << QStringLiteral("ΩMEGA") << QStringLiteral("ωmega") << false;
    QTest::newRow("sharp s against SS")
        << QStringLiteral("STRASSE") << QStringLiteral("straße") << false;
    QTest::newRow("dotted capital I")
        << QStringLiteral("İstanbul") << QStringLiteral("istanbul") << false;
    // The search text's % and _ are not escaped: "50%off" matches "50 percent off".
    QTest::newRow("percent stays a wildcard")
        << QStringLiteral("50 percent off") << QStringLiteral("50%off") << true;
    QTest::newRow("underscore stays a wildcard")
        << QStringLiteral("a-b") << QStringLiteral("a_b") << true;
    // A backslash in the text is a plain character, not an escape.
    QTest::newRow("backslash is a character")
        << QStringLiteral("C:\\temp") << QStringLiteral("C:\\temp") << true;
    QTest::newRow("backslash escapes nothing")
        << QStringLiteral("C:temp") << QStringLiteral("C:\\temp") << false;
    QTest::newRow("backslash before a wildcard")
        << QStringLiteral("50\\ off") << QStringLiteral("50\\%off") << true;
    // The quote travels as a bound parameter and matches across case, as "o'b" finds "O'Brien".
    QTest::newRow("quote") << QStringLiteral("O'Brien") << QStringLiteral("o'b") << true;
}

// A search finds a card on the server exactly when SQLite's LIKE finds it in a
// card file.
void TestTeamCardTable::searchMatchesAsOnSqlite()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(bool, matches);

    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> owner(db, sqlite3_close);
    // SQLite is the reference: "select ?1 like ?2" with the pattern built from the text gives "1"
    // or "0".
    const QStringList sqlite =
        sqliteColumn(db, "select ?1 like ?2", {value, store::containsPattern(text)});
    QCOMPARE(sqlite, QStringList{matches ? QStringLiteral("1") : QStringLiteral("0")});

    PgConnection pg;
    pg.ConnectionString = m_searched->conninfo();
    // m_searched is shared by every row, so Dept is emptied before this row's single card is
    // inserted.
    pg.exec(QStringLiteral("truncate Dept"));
    pg.exec(QStringLiteral("insert into Dept (Des) values ($1)"), {value});
    // containsCondition builds the test on Des for parameter $1, which is bound to the same
    // pattern SQLite used; the count is 1 on a match.
    const dataset::PgResult found = pg.exec(QStringLiteral("select count(*) from Dept where ") +
                                                store::containsCondition(QStringLiteral("Des"), 1),
                                            {store::containsPattern(text)});
    QCOMPARE(found.text(0, 0), matches ? QStringLiteral("1") : QStringLiteral("0"));
}

// Cards ordered by a column come in the same order from the server as from
// SQLite: by code point, not by the server's language.
void TestTeamCardTable::ordersAsOnSqlite()
{
    // A mix of Chinese, cased Latin, full-width, accented, digit, empty, spaced and supplementary
    // values that a language-aware order would rank differently from code point order.
    const QStringList values{
        QStringLiteral("王五"),  QStringLiteral("张三"),  QStringLiteral("李四"),
        QStringLiteral("李"),    QStringLiteral("apple"), QStringLiteral("Apple"),
        QStringLiteral("APPLE"), QStringLiteral("Zoo"),   QStringLiteral("ｚ"),
        QStringLiteral("école"), QStringLiteral("Ecole"), QStringLiteral("10"),
        QStringLiteral("9"),     QStringLiteral(""),      QStringLiteral("a b"),
        QStringLiteral("ab"),    QStringLiteral("𠀀"),    QStringLiteral("\uFF5E")};

    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> owner(db, sqlite3_close);
    // The SQLite table comes from store::createTableStatement.
    sqlite3_exec(db, store::createTableStatement().toUtf8().constData(), nullptr, nullptr, nullptr);
    for (const QString &value : values)
        sqliteColumn(db, "insert into Dept (Name) values (?)", {value});
    // SQLite's default BINARY collation compares UTF-8 bytes, which orders by code point.
    const QStringList sqlite = sqliteColumn(db, "select Name from Dept order by Name");

    const pgtest::TempDatabase database(pgtest::sharedServer(), chineseDatabase());
    PgConnection pg;
    pg.ConnectionString = database.conninfo();
    store::createTeamCardTable(pg);
    for (const QString &value : values)
        pg.exec(QStringLiteral("insert into Dept (Name) values ($1)"), {value});
    // The server, whose database default is the Chinese collation, must give SQLite's order
    // through the columns' own collation.
    QCOMPARE(pgColumn(pg.exec(QStringLiteral("select Name from Dept order by Name"))), sqlite);
    // The server's own order for its language would differ: the test means
    // something.
    QVERIFY(pgColumn(pg.exec(QStringLiteral("select Name from Dept order by Name::text "
                                            "collate \"default\""))) != sqlite);
}

QTEST_GUILESS_MAIN(TestTeamCardTable)
#include "tst_teamcardtable.moc"
