#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "Card.h"

struct sqlite3;

namespace cardfile {

// The picture of a scanned card, kept beside the card in table CardImage of
// the card file: the card's ID, the picture as a JPEG file's bytes and the
// time it was stored. The table is made when the first picture is stored, so
// a file without pictures stays as older programs made it, and programs that
// read only table Dept never see it. Exports leave the pictures out.
struct CardImage
{
    qint64 card = 0;
    QByteArray jpeg;
    QDateTime stored;
};

// The largest picture kept, in bytes.
constexpr qsizetype maxCardImageBytes = 200 * 1024;

// Whether bytes begin as a JPEG file does.
bool looksLikeJpeg(const QByteArray &bytes);

// Makes table CardImage on a connection, if it is missing.
void makeCardImageTable(sqlite3 *db);
// Stores a card's picture on a connection, replacing the one it had; makes the
// table first when it is missing. Throws dataset::DataSetError.
void putCardImage(sqlite3 *db, const CardImage &image);

// Stores the picture of a card in the card file at path, in a transaction of
// its own. A picture larger than maxCardImageBytes or not a JPEG file is
// refused (Error CannotWrite), and so is a card ID that the file has no card
// for. Throws cardfile::Error.
void storeCardImage(const QString &path, const CardImage &image);

// The picture of a card in the card file at path, read without writing to it;
// nothing when the card has none (or the file has no table CardImage).
// Throws cardfile::Error when the file cannot be read.
std::optional<CardImage> loadCardImage(const QString &path, qint64 card);

// A new card and the picture it was read from.
struct PicturedCard
{
    Card card;
    QByteArray jpeg;
};

// Adds the cards to the card file at path in one transaction, all or none,
// each with its picture in table CardImage (made when missing), and returns
// their keys in order. Every value must fit its column (else CardTooLong,
// numbered from 1) and every picture must be a JPEG file of at most
// maxCardImageBytes (else CannotWrite). Throws dataset::DataSetError when the
// file does not open, cardfile::Error otherwise (NotACardFile, CannotWrite).
std::vector<qint64> addPicturedCards(const QString &path, const std::vector<PicturedCard> &cards);

} // namespace cardfile
