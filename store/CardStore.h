#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace dataset {
class Connection;
class Query;
} // namespace dataset

namespace store {

class CardChangeFollower;

// Lists every live card with all its columns.
inline const QString baseStatement = QStringLiteral("select * from Dept where del='否'");

// Why a command that reloads or replaces the card list waits while a card is
// being added or modified: the change would be lost.
inline const QString cardBeingEditedMessage =
    QStringLiteral("主窗口中有正在编辑的名片，请先保存或取消，再查询。");

// The running executable's full path, read from the system as bytes (a folder
// name that is not valid UTF-8 survives, see dataset::decodeFileName); the
// current folder plays no part.
QString executablePath();

// The card file lies in the folder "Date" beside the executable, whatever the
// working directory.
QString cardFilePath(const QString &executablePath);

// True when the card file named is a connection to a PostgreSQL server.
bool isServerCardFile(const QString &cardFile);

// The condition of a search: column contains the pattern in parameter
// $parameter (see containsPattern). Letter case counts as in SQLite's LIKE on
// either store: A to Z match a to z, every other letter only itself.
QString searchCondition(const dataset::Connection &connection, const QString &column,
                        int parameter);

// The order of a search's cards: by column, and cards of equal values in the
// order they were stored. A card file's sort keeps that order by itself; a
// server's sort leaves equal values in any order, so there the key follows.
QString searchOrder(const dataset::Connection &connection, const QString &column);

// The statement that lists the cards of sql on the connection's store. A card
// file gives rows without an order in the order they were stored; a server
// gives them in the order its pages hold them, where a changed row has moved
// to the end. There a statement that names no order is listed by the key,
// which numbers the cards in the order they were stored.
QString listStatement(const dataset::Connection &connection, const QString &sql);

// What a failed opening of another card store says after its reason: that the
// store tried was not opened, and that the one listed before still is. A team
// store is named by its server and database, never by its connection string,
// which may hold a password. Asked before the connection leaves the store
// listed, whose path listedCardFile names.
QString notOpenedText(const QString &attemptedCardFile, const dataset::Connection &listed,
                      const QString &listedCardFile);

// How the user checks a damaged card file and saves what can be read from it.
QString repairAdvice(const QString &cardFilePath);
QString connectionString(const QString &cardFilePath);

// Declares the fifteen card fields on a query.
void declareCardFields(dataset::Query &query);

// The card list as every user of the cards sets it up: a connection to one
// card file, and ADOQuery1 over it with the fifteen card fields, giving every
// new row the live flag, loaded by the statement in CurrentSQL.
class CardList : public QObject
{
    Q_OBJECT
public:
    explicit CardList(QObject *parent = nullptr);

    // Points the connection at the card file; nothing is opened yet.
    void setCardFile(const QString &cardFilePath);

    // Sets CurrentSQL and the values of its parameters $1, $2, ...; a
    // statement put into CurrentSQL directly has none.
    void setStatement(const QString &sql, const QStringList &parameters = QStringList());

    // Close, replace the statement by CurrentSQL, Open. On a server, the list
    // first subscribes to the notices of colleagues' changes. A load that fails
    // leaves the list as it was: the previous statement is opened again (when
    // that fails too, the rows that were listed come back from memory), on the
    // card that was current where it is still listed, and then the error is
    // raised. Only a list that was not open stays closed.
    void ReloadCards();
    // Runs a reading on another thread and returns once it has ended (see
    // dataset::Query::reopenApart); the reading stops early once stopped
    // answers true.
    using ReadApart =
        std::function<void(const std::function<void(const std::function<bool()> &stopped)> &read)>;
    // As ReloadCards, with the rows of a file read off the thread through
    // readApart: while they are read the list stays as it was, and a cancel
    // (an exception of readApart's) leaves it so. Where the rows cannot be
    // read apart (a list not open yet, a card being edited, a server, a
    // damaged file, a failed read) the list is loaded as ReloadCards loads
    // it, which reports a failure.
    void ReloadCards(const ReadApart &readApart);

    dataset::Connection *const ADOConnection1;
    dataset::Query *const ADOQuery1;
    // The statement with which the list was last loaded; every load sets it
    // first and then calls ReloadCards.
    QString CurrentSQL = baseStatement;
    // Follows colleagues' changes when the cards are on a server.
    CardChangeFollower *const Changes;

private:
    // The statement that m_parameters belong to.
    QString m_parameterized;
    QStringList m_parameters;
};

// The record count as plain decimal digits.
QString cardCountText(const dataset::Query &query);

} // namespace store
