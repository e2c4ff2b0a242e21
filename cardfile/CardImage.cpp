/*
 * Keeps one JPEG image per card in table CardImage of a SQLite card file, keyed by the card's ID
 * in Dept. storeCardImage and loadCardImage open the file directly with a busy timeout, and turn a
 * DataSetError into an Error that carries the file's display name. addPicturedCards checks every
 * card first, then inserts each card and its image in one immediate transaction and returns the
 * new keys. putCardImage makes the table when needed and replaces any image the card already has.
 */
#include "CardImage.h"

#include "Connection.h"
#include "DataSetError.h"
#include "DatabaseFile.h"
#include "Error.h"
#include "OpenCardFile.h"
#include "Statement.h"
#include "Transaction.h"

#include <QFile>
#include <sqlite3.h>

namespace cardfile {

namespace {

// A second program saving a card holds the file for a moment.
constexpr int busyTimeoutMs = 2000;

// The name is matched exactly, in this letter case.
bool hasCardImageTable(sqlite3 *db)
{
    dataset::Statement table(
        db, QByteArrayLiteral(
                "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'CardImage'"));
    return table.step();
}

} // namespace

bool looksLikeJpeg(const QByteArray &bytes)
{
    // Only the first three bytes are compared with a fixed prefix; nothing after them is examined.
    return bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"));
}

void makeCardImageTable(sqlite3 *db)
{
    // ID is the key of the card in table Dept; Stored is the UTC time in ISO
    // 8601 form.
    dataset::Statement make(db, QByteArrayLiteral("CREATE TABLE IF NOT EXISTS CardImage ("
                                                  "ID INTEGER PRIMARY KEY, "
                                                  "Picture BLOB NOT NULL, "
                                                  "Stored TEXT NOT NULL)"));
    make.step();
}

void putCardImage(sqlite3 *db, const CardImage &image)
{
    makeCardImageTable(db);
    // INSERT OR REPLACE swaps out any earlier image of the same card.
    dataset::Statement put(db, QByteArrayLiteral("INSERT OR REPLACE INTO CardImage (ID, Picture, "
                                                 "Stored) VALUES (?1, ?2, ?3)"));
    put.bind(1, image.card);
    // SQLITE_STATIC makes SQLite use the bytes in place, so image.jpeg must stay unchanged until
    // step, which it does within this function.
    sqlite3_bind_blob(put, 2, image.jpeg.constData(), int(image.jpeg.size()), SQLITE_STATIC);
    // The time is stored as UTC ISO text; stored lives until step.
    const QByteArray stored = image.stored.toUTC().toString(Qt::ISODate).toUtf8();
    put.bindText(3, stored.constData(), int(stored.size()));
    put.step();
}

void storeCardImage(const QString &path, const CardImage &image)
{
    const QByteArray file = QFile::encodeName(path);
    // The image is checked before the file is opened; the limit in the message is
    // maxCardImageBytes in whole KB.
    if (!looksLikeJpeg(image.jpeg) || image.jpeg.size() > maxCardImageBytes)
        throw Error(
            Error::Kind::CannotWrite, displayName(file),
            QStringLiteral("名片图像不是 JPEG 图像，或大于 %1 KB").arg(maxCardImageBytes / 1024));
    const DatabaseFile db(file, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db.handle(), busyTimeoutMs);
    try {
        // An immediate transaction takes the write lock at the start, so the card check and the
        // write see the same file. The busy timeout lets it wait up to 2000 ms for another writer.
        dataset::Transaction transaction(db.handle(), dataset::Transaction::Lock::Immediate);
        dataset::Statement card(db.handle(), QByteArrayLiteral("SELECT 1 FROM Dept WHERE ID = ?1"));
        card.bind(1, image.card);
        // This throw is an Error rather than a DataSetError, so it passes the catch unchanged.
        if (!card.step())
            throw Error(Error::Kind::CannotWrite, displayName(file),
                        QStringLiteral("没有 ID 为 %1 的名片").arg(image.card));
        putCardImage(db.handle(), image);
        transaction.commit();
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotWrite, displayName(file), error.message());
    }
}

std::optional<CardImage> loadCardImage(const QString &path, qint64 card)
{
    const QByteArray file = QFile::encodeName(path);
    const DatabaseFile db(file, SQLITE_OPEN_READONLY);
    sqlite3_busy_timeout(db.handle(), busyTimeoutMs);
    try {
        // A file without the table, like a card without a row, gives no image.
        if (!hasCardImageTable(db.handle()))
            return std::nullopt;
        dataset::Statement read(
            db.handle(), QByteArrayLiteral("SELECT Picture, Stored FROM CardImage WHERE ID = ?1"));
        read.bind(1, card);
        if (!read.step())
            return std::nullopt;
        CardImage image;
        image.card = card;
        // The blob is copied into the QByteArray while the statement still holds the row.
        image.jpeg = QByteArray(static_cast<const char *>(sqlite3_column_blob(read, 0)),
                                sqlite3_column_bytes(read, 0));
        // Text that is not ISO form gives an invalid QDateTime.
        image.stored = QDateTime::fromString(read.text(1), Qt::ISODate);
        return image;
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotRead, displayName(file), error.message());
    }
}

std::vector<qint64> addPicturedCards(const QString &path, const std::vector<PicturedCard> &cards)
{
    // Every card is checked before the file is opened, so one bad card writes nothing. number is
    // 1-based: a fault in the third of five cards gives number 3 and count 5.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const PicturedCard &card = cards[i];
        for (int c = 0; c < column::Count; ++c) {
            if (const CardValue &value = card.card.at(std::size_t(c)); value) {
                if (std::optional<TooLong> excess = tooLong(c, *value)) {
                    Error error(Error::Kind::CardTooLong, path);
                    error.number = qint64(i) + 1;
                    error.count = qint64(cards.size());
                    error.tooLong = std::move(excess);
                    throw error;
                }
            }
        }
        if (!looksLikeJpeg(card.jpeg) || card.jpeg.size() > maxCardImageBytes)
            throw Error(Error::Kind::CannotWrite, path,
                        QStringLiteral("名片图像不是 JPEG 图像，或大于 %1 KB")
                            .arg(maxCardImageBytes / 1024));
    }

    dataset::Connection connection;
    openCardTable(connection, path, Access::ReadWrite);
    sqlite3 *db = connection.handle();
    std::vector<qint64> keys;
    try {
        dataset::Transaction transaction(db, dataset::Transaction::Lock::Immediate);
        dataset::Statement insert(db, insertStatement(cardColumnNames()));
        for (const PicturedCard &card : cards) {
            // The UTF-8 bytes are kept in texts until the row is stepped, rather than in a
            // temporary.
            std::vector<QByteArray> texts(column::Count);
            for (int c = 0; c < column::Count; ++c) {
                const CardValue &value = card.card.at(std::size_t(c));
                if (!value) {
                    insert.bindNull(c + 1);
                    continue;
                }
                texts[std::size_t(c)] = value->toUtf8();
                insert.bindText(c + 1, texts[std::size_t(c)].constData(),
                                int(texts[std::size_t(c)].size()));
            }
            insert.step();
            insert.reset();
            // The row id just inserted becomes the key under which the card's image is put.
            keys.push_back(sqlite3_last_insert_rowid(db));
            putCardImage(db, {keys.back(), card.jpeg, QDateTime::currentDateTimeUtc()});
        }
        // All cards and their images commit together.
        transaction.commit();
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotWrite, path, error.message());
    }
    return keys;
}

} // namespace cardfile
