// Table Dept as store::createTableStatement() makes it in a card file; the
// server's table, which store::createTeamCardTable() makes, is checked column
// by column in the server's own test. A row added by another program is a live
// card on either store.

#include "CardStoreFixture.h"
#include "CardTable.h"

#include <QTest>
#include <memory>
#include <sqlite3.h>

namespace {

using Database = std::unique_ptr<sqlite3, int (*)(sqlite3 *)>;

Database createdTable()
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    Database database(db, sqlite3_close_v2);
    if (sqlite3_exec(db, store::createTableStatement().toUtf8().constData(), nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        qFatal("cannot make table Dept: %s", sqlite3_errmsg(db));
    return database;
}

// Every row of a select, values joined by "|"; NULL as <NULL>.
QStringList select(sqlite3 *db, const char *sql)
{
    QStringList result;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row.append(sqlite3_column_type(stmt, i) == SQLITE_NULL
                           ? QStringLiteral("<NULL>")
                           : QString::fromUtf8(
                                 reinterpret_cast<const char *>(sqlite3_column_text(stmt, i))));
        result.append(row.join(QLatin1Char('|')));
    }
    sqlite3_finalize(stmt);
    return result;
}

} // namespace

class TestCardTable : public QObject
{
    Q_OBJECT
private slots:
    void columnsAsTheProgramExpectsThem();
    void delDefaultsToLive_data() { storetest::addStoreRows(); }
    void delDefaultsToLive();
};

// The key, then the fifteen columns with their kinds and sizes: wide ones
// count UTF-16 units (NVARCHAR), narrow ones GB18030 bytes (VARCHAR).
void TestCardTable::columnsAsTheProgramExpectsThem()
{
    const Database db = createdTable();
    // cid, name, type, notnull, default, pk
    QCOMPARE(select(db.get(), "pragma table_info(Dept)"), (QStringList{
                                                              "0|ID|INTEGER|0|<NULL>|1",
                                                              "1|Name|NVARCHAR(12)|0|<NULL>|0",
                                                              "2|Dept|NVARCHAR(30)|0|<NULL>|0",
                                                              "3|Part|VARCHAR(10)|0|<NULL>|0",
                                                              "4|Job|VARCHAR(10)|0|<NULL>|0",
                                                              "5|JPhone|NVARCHAR(15)|0|<NULL>|0",
                                                              "6|Fax|VARCHAR(15)|0|<NULL>|0",
                                                              "7|JAddress|NVARCHAR(30)|0|<NULL>|0",
                                                              "8|City|VARCHAR(10)|0|<NULL>|0",
                                                              "9|WWW|NVARCHAR(30)|0|<NULL>|0",
                                                              "10|E_Mail|NVARCHAR(30)|0|<NULL>|0",
                                                              "11|HPhone|VARCHAR(15)|0|<NULL>|0",
                                                              "12|Moblio|VARCHAR(15)|0|<NULL>|0",
                                                              "13|HAddress|VARCHAR(30)|0|<NULL>|0",
                                                              "14|Des|NVARCHAR(200)|0|<NULL>|0",
                                                              "15|Del|NVARCHAR(2)|0|'否'|0",
                                                          }));
    QCOMPARE(select(db.get(), "select name from sqlite_master"), QStringList{"Dept"});
}

// A row added by another program without a flag is still a live card.
void TestCardTable::delDefaultsToLive()
{
    QFETCH(QString, store);
    const storetest::CardStoreFixture cards(store);
    cards.exec(QStringLiteral("insert into Dept (Name) values ('张三')"));
    QCOMPARE(cards.select(QStringLiteral("select ID, Name, Dept, Del from Dept")),
             QStringLiteral("1|张三|<NULL>|否"));
}

QTEST_GUILESS_MAIN(TestCardTable)
#include "tst_cardtable.moc"
