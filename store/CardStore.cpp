/*
 * Finds the card file beside the executable and shapes connection strings, search conditions and
 * list statements to suit a card file or a PostgreSQL server. CardList owns the connection, the
 * query over it and the change follower. Callers point it at a store with setCardFile, choose the
 * cards with setStatement or CurrentSQL, then load them with ReloadCards.
 */
#include "CardStore.h"

#include "CardChangeFollower.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "FileName.h"
#include "PgConnection.h"
#include "Query.h"
#include "TeamCardTable.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

namespace store {

QString executablePath()
{
    QByteArray path(4096, '\0');
    for (;;) {
        // readlink writes no terminating zero and returns how many bytes it wrote, so the path is
        // cut to that length below.
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), std::size_t(path.size()));
        if (length < 0)
            throw dataset::DataSetError(
                QStringLiteral("无法确定程序所在的文件夹：读不出 /proc/self/exe"));
        // A result that fills the whole buffer may have been cut short, so only a shorter one is
        // taken; otherwise the buffer doubles (4096, then 8192) and the link is read again.
        if (length < path.size())
            return dataset::decodeFileName(path.left(length));
        path.resize(path.size() * 2);
    }
}

QString cardFilePath(const QString &executablePath)
{
    // For an executable at /opt/app/namecards this gives /opt/app/Date/crm.mdb.
    return QFileInfo(executablePath).dir().filePath(QStringLiteral("Date/crm.mdb"));
}

QString repairAdvice(const QString &cardFilePath)
{
    return QStringLiteral("请退出程序，用 namecards-db check '%1' 检查文件，"
                          "用 namecards-db recover 把能读出的名片复制到新的名片文件。")
        .arg(cardFilePath);
}

bool isServerCardFile(const QString &cardFile)
{
    return dataset::Connection::isServerString(cardFile);
}

QString searchCondition(const dataset::Connection &connection, const QString &column, int parameter)
{
    if (connection.isServer())
        return containsCondition(column, parameter);
    // On a card file, column Name with parameter 2 gives "Name like $2".
    return QStringLiteral("%1 like $%2").arg(column).arg(parameter);
}

QString searchOrder(const dataset::Connection &connection, const QString &column)
{
    // For column Name, a server gets "Name, ID" and a card file just "Name".
    return connection.isServer() ? column + QStringLiteral(", ID") : column;
}

QString listStatement(const dataset::Connection &connection, const QString &sql)
{
    // The pattern is case-insensitive and matches on word boundaries anywhere in sql, so any
    // "ORDER  BY" leaves the statement as it is.
    static const QRegularExpression ordered(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!connection.isServer() || ordered.match(sql).hasMatch())
        return sql;
    return sql + QStringLiteral(" order by ID");
}

QString notOpenedText(const QString &attemptedCardFile, const dataset::Connection &listed,
                      const QString &listedCardFile)
{
    const QString attempted = isServerCardFile(attemptedCardFile)
                                  ? QStringLiteral("没有连接这个团队名片库")
                                  : QStringLiteral("没有打开这个名片文件");
    // A null server means the listed store is a card file, which is named by its path.
    const dataset::PgConnection *server = listed.server();
    if (!server)
        return attempted + QStringLiteral("，仍然打开着原来的名片文件 '%1'").arg(listedCardFile);
    // A team store that never connected has no names to give.
    if (server->serverName().isEmpty())
        return attempted + QStringLiteral("，仍然打开着原来的团队名片库");
    return attempted + QStringLiteral("，仍然打开着原来的团队名片库：服务器 '%1'，数据库 '%2'")
                           .arg(server->serverName(), server->databaseName());
}

QString connectionString(const QString &cardFilePath)
{
    if (isServerCardFile(cardFilePath))
        return cardFilePath;
    // A server string passes through as it is; a file path gets the provider prefix.
    return QStringLiteral("Provider=%1;Data Source=").arg(dataset::Connection::providerName()) +
           cardFilePath;
}

void declareCardFields(dataset::Query &query)
{
    for (const dataset::FieldDef &column : cardColumns())
        query.AddField(column);
}

// Changes is built after ADOConnection1 and ADOQuery1 because the follower's constructor connects
// to both; member declaration order makes sure they exist first.
CardList::CardList(QObject *parent)
    : QObject(parent), ADOConnection1(new dataset::Connection(this)),
      ADOQuery1(new dataset::Query(QStringLiteral("ADOQuery1"), ADOConnection1, this)),
      Changes(new CardChangeFollower(*this))
{
    ADOConnection1->setObjectName(QStringLiteral("ADOConnection1"));
    // This statement only stands until the first ReloadCards, which replaces it with the
    // listStatement of CurrentSQL.
    ADOQuery1->SQL->Add(QStringLiteral("select * from Dept"));
    declareCardFields(*ADOQuery1);
    // Every new card starts live: no path writes a card that no list shows.
    ADOQuery1->OnNewRecord = [this] {
        ADOQuery1->FieldByName(QStringLiteral("Del"))->SetAsString(liveFlag);
    };
}

void CardList::setCardFile(const QString &cardFilePath)
{
    ADOConnection1->ConnectionString = connectionString(cardFilePath);
    ADOConnection1->RepairAdvice = repairAdvice(cardFilePath);
}

void CardList::setStatement(const QString &sql, const QStringList &parameters)
{
    CurrentSQL = sql;
    // Remembers which statement the parameters belong to. If CurrentSQL is later assigned
    // directly, the two no longer match and the reload runs it without parameters.
    m_parameterized = sql;
    m_parameters = parameters;
}

namespace {

// The values of a row's fields, to find the row again after a reload.
QStringList rowValues(const dataset::Query &query, int row)
{
    QStringList values;
    for (const auto &field : query.Fields())
        values.append(query.cellText(row, field.get()));
    return values;
}

} // namespace

void CardList::ReloadCards()
{
    dataset::Query &query = *ADOQuery1;
    const bool wasOpen = query.Active();
    const QString previous = query.SQL->Text();
    const QStringList previousParameters = query.Parameters;
    // The current card is kept by its values and not by its row number, because the statement run
    // again may list the rows in another order.
    const QStringList current =
        query.currentRow() >= 0 ? rowValues(query, query.currentRow()) : QStringList();
    query.Close();
    query.SQL->Clear();
    query.SQL->Add(listStatement(*ADOConnection1, CurrentSQL));
    // For example, after setStatement(s, {"%x%"}), the statement s gets "%x%" as $1. Any other
    // statement in CurrentSQL gets no values.
    query.Parameters = CurrentSQL == m_parameterized ? m_parameters : QStringList();
    try {
        // Subscribed before reading: no change made after the read is missed.
        ADOConnection1->listen(cardChangeChannel);
        query.Open();
    } catch (const dataset::DataSetError &) {
        // A list that was not open has nothing to restore, so the error simply passes on.
        if (!wasOpen)
            throw;
        query.SQL->Clear();
        query.SQL->Add(previous);
        query.Parameters = previousParameters;
        // The previous statement is run again, so that the list shows the
        // file as it is now; when the file cannot be read at all, the rows
        // that were listed come back as they were.
        try {
            query.Open();
        } catch (const dataset::DataSetError &) {
            // Brings back the rows that were listed before the Close, since the store itself
            // cannot be read.
            query.restoreClosed();
        }
        // Moves to the first row whose values all equal the saved ones. If a duplicate card comes
        // earlier, that one is chosen; if no row matches, the query stays where Open left it.
        for (int row = 0; !current.isEmpty() && row < query.rowCount(); ++row) {
            if (rowValues(query, row) == current) {
                query.MoveTo(row);
                break;
            }
        }
        // The load's first error is what the caller sees, even when the old list was restored.
        throw;
    }
}

void CardList::ReloadCards(const ReadApart &readApart)
{
    const QStringList parameters = CurrentSQL == m_parameterized ? m_parameters : QStringList();
    // When reopenApart cannot read the rows apart and returns false, the list is loaded on this
    // thread, so any failure is still reported.
    if (!ADOQuery1->reopenApart(CurrentSQL, parameters, readApart))
        ReloadCards();
}

QString cardCountText(const dataset::Query &query)
{
    return QString::number(query.RecordCount());
}

} // namespace store
