#pragma once

#include "Card.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

namespace scan {

// A card as a QR code: the vCard it holds and its picture.
struct CardQrCode
{
    QByteArray vcard;
    // Black modules on white with the quiet zone of four modules around them;
    // null when even the fields kept do not fit (error says why).
    QImage image;
    int version = 0; // the code's version, 1 to maxQrVersion
    // The captions of the fields left out so that the code keeps to its
    // capacity, in the order they were left out.
    QStringList leftOut;
    QString error;
};

// The largest code made: version 20, 97 modules a side, which a phone's
// camera reads at ease off a screen or a printed sheet. With error correction
// level M (15 % of the code may be lost) it holds 666 bytes: a usual card
// fits whole, a long 经营范围 may not.
constexpr int maxQrVersion = 20;

// The card as a vCard 3.0 QR code (see cardVCard). When the vCard does not fit
// the largest code, the longest optional fields are left out, one by one,
// until it fits; 姓名, 单位名称, 办公电话 and 单位地址, which every saved card
// has, are never left out. moduleSize is the side of a module in pixels.
CardQrCode makeCardQrCode(const cardfile::Card &card, int moduleSize = 8);

} // namespace scan
