#include "CardImage.h"

#include "DataSetError.h"
#include "DatabaseFile.h"
#include "Error.h"
#include "Statement.h"
#include "Transaction.h"

#include <QFile>
#include <sqlite3.h>

namespace cardfile {

namespace {

// A second program saving a card holds the file for a moment.
constexpr int busyTimeoutMs = 2000;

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
    dataset::Statement put(db, QByteArrayLiteral("INSERT OR REPLACE INTO CardImage (ID, Picture, "
                                                 "Stored) VALUES (?1, ?2, ?3)"));
    put.bind(1, image.card);
    sqlite3_bind_blob(put, 2, image.jpeg.constData(), int(image.jpeg.size()), SQLITE_STATIC);
    const QByteArray stored = image.stored.toUTC().toString(Qt::ISODate).toUtf8();
    put.bindText(3, stored.constData(), int(stored.size()));
    put.step();
}

void storeCardImage(const QString &path, const CardImage &image)
{
    const QByteArray file = QFile::encodeName(path);
    if (!looksLikeJpeg(image.jpeg) || image.jpeg.size() > maxCardImageBytes)
        throw Error(
            Error::Kind::CannotWrite, displayName(file),
            QStringLiteral("名片图像不是 JPEG 图像，或大于 %1 KB").arg(maxCardImageBytes / 1024));
    const DatabaseFile db(file, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db.handle(), busyTimeoutMs);
    try {
        dataset::Transaction transaction(db.handle(), dataset::Transaction::Lock::Immediate);
        dataset::Statement card(db.handle(), QByteArrayLiteral("SELECT 1 FROM Dept WHERE ID = ?1"));
        card.bind(1, image.card);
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
        if (!hasCardImageTable(db.handle()))
            return std::nullopt;
        dataset::Statement read(
            db.handle(), QByteArrayLiteral("SELECT Picture, Stored FROM CardImage WHERE ID = ?1"));
        read.bind(1, card);
        if (!read.step())
            return std::nullopt;
        CardImage image;
        image.card = card;
        image.jpeg = QByteArray(static_cast<const char *>(sqlite3_column_blob(read, 0)),
                                sqlite3_column_bytes(read, 0));
        image.stored = QDateTime::fromString(read.text(1), Qt::ISODate);
        return image;
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotRead, displayName(file), error.message());
    }
}

} // namespace cardfile
