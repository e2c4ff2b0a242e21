#pragma once

#include "CardScanner.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace scan {

// A card's picture as the card file keeps it: a JPEG file of at most maxBytes,
// upright as the file's orientation tag says, at most maxSide pixels on its
// longer side, and made smaller or more compressed until it fits. A JPEG file
// is decoded at a reduced size, so a picture of any size takes little memory.
// Returns an empty array, with error set (in words for the user), when the
// file cannot be read as a picture.
QByteArray cardPictureJpeg(const QString &path, qsizetype maxBytes, QString *error);

// The same for a picture already decoded.
QByteArray cardPictureJpeg(const QImage &picture, qsizetype maxBytes);

// The longer side of a kept picture, in pixels: enough to read a card's text.
constexpr int maxPictureSide = 1600;

// One picture of a card read for a new card: its values and text lines, and
// the picture to keep with the card; or why it gave no card.
struct ScannedCard
{
    QString path;
    ScanStatus status = ScanStatus::Failed;
    QString error;
    cardfile::Card values = cardfile::Card(cardfile::column::Count);
    QStringList lines;
    QByteArray jpeg;
};

// Reads the picture at path with the scanner and makes the picture to keep
// (see cardPictureJpeg). The status is the scanner's, or Failed when the
// picture to keep cannot be made.
ScannedCard scanCard(CardScanner &scanner, const QString &path, qsizetype maxBytes,
                     const ScanProgress &progress = {});

} // namespace scan
