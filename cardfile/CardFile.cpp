/*
 * Writes new card files. createCardFile checks every card first, then passes buildCardFile a fill
 * that inserts them. buildCardFile makes the database at a NewFile's temporary path, creates table
 * Dept and runs the fill in one transaction, closes the database, and only then commits the
 * NewFile to its path. A DataSetError inside the transaction becomes Error CannotWrite.
 */
#include "CardFile.h"

#include "CardTable.h"
#include "DataSetError.h"
#include "DatabaseFile.h"
#include "Error.h"
#include "NewFile.h"
#include "Statement.h"
#include "Transaction.h"

#include <QFile>
#include <sqlite3.h>

namespace cardfile {

namespace {

void execute(sqlite3 *db, const QString &sql)
{
    // Runs a statement that returns no rows, so one step carries it out.
    dataset::Statement statement(db, sql.toUtf8());
    statement.step();
}

// Adds the cards to table Dept in their order, with bound parameters.
void insertCards(sqlite3 *db, const std::vector<Card> &cards)
{
    dataset::Statement insert(db, insertStatement(cardColumnNames()));
    for (const Card &card : cards) {
        for (std::size_t i = 0; i < card.size(); ++i) {
            const int index = int(i) + 1;
            // text is kept until the bind, and SQLITE_TRANSIENT makes SQLite copy it.
            const QByteArray text = card[i] ? card[i]->toUtf8() : QByteArray();
            const int rc = card[i] ? sqlite3_bind_text(insert, index, text.constData(),
                                                       int(text.size()), SQLITE_TRANSIENT)
                                   : sqlite3_bind_null(insert, index);
            if (rc != SQLITE_OK)
                throw dataset::DataSetError(QString::fromUtf8(sqlite3_errmsg(db)));
        }
        insert.step();
        // reset lets the one prepared statement serve every card; each card binds all its
        // positions again.
        insert.reset();
    }
}

} // namespace

void createCardFile(const QString &path, const std::vector<Card> &cards)
{
    createCardFile(QFile::encodeName(path), cards);
}

void createCardFile(const QByteArray &path, const std::vector<Card> &cards)
{
    for (std::size_t i = 0; i < cards.size(); ++i) {
        std::optional<Error> fault;
        if (cards[i].size() != std::size_t(column::Count)) {
            fault.emplace(Error::Kind::WrongValueCount, QString());
            fault->values = qint64(cards[i].size());
        }
        // The values are checked only when the count is right, and a NULL never exceeds its
        // column.
        for (std::size_t c = 0; !fault && c < cards[i].size(); ++c) {
            if (!cards[i][c])
                continue;
            if (std::optional<TooLong> excess = tooLong(int(c), *cards[i][c])) {
                fault.emplace(Error::Kind::CardTooLong, QString());
                fault->tooLong = std::move(excess);
            }
        }
        if (fault) {
            // number is one-based, so the third card of ten gives number 3, count 10.
            fault->number = qint64(i) + 1;
            fault->count = qint64(cards.size());
            throw *fault;
        }
    }
    // Reached only when every card passed, so no file is started for bad input.
    buildCardFile(path, [&cards](sqlite3 *db) { insertCards(db, cards); });
}

void buildCardFile(const QByteArray &path, const std::function<void(sqlite3 *)> &fill)
{
    NewFile file(path, NewFile::Replace::Never, NewFile::Folders::Make);
    {
        DatabaseFile db(file.temporaryPath(), SQLITE_OPEN_READWRITE);
        try {
            dataset::Transaction transaction(db.handle());
            execute(db.handle(), store::createTableStatement());
            fill(db.handle());
            transaction.commit();
        } catch (const dataset::DataSetError &error) {
            throw Error(Error::Kind::CannotWrite, displayName(file.temporaryPath()),
                        error.message());
        }
        // Closing is checked before the commit, so a file that failed to close is never moved to
        // path.
        const int rc = db.close();
        if (rc != SQLITE_OK)
            throw Error(Error::Kind::CannotClose, displayName(file.temporaryPath()),
                        QString::fromUtf8(sqlite3_errstr(rc)));
    }
    file.commit();
}

} // namespace cardfile
