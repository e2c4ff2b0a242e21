#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

// A card as a phone writes it: twelve properties and more, Chinese values, a
// group with its label, several phones of one kind, a birthday, a nickname,
// lines folded inside a character, and a photo.
namespace phonecard {

// A small JPEG picture, one colour.
inline QByteArray jpeg(Qt::GlobalColor colour = Qt::darkCyan)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A content line folded every 74 octets, as some phones do, whatever
// character the fold falls in.
inline QByteArray folded(const QByteArray &line)
{
    QByteArray out = line.left(74);
    for (qsizetype at = 74; at < line.size(); at += 73)
        out += "\r\n " + line.mid(at, 73);
    return out + "\r\n";
}

inline QByteArray vcard(const QString &uid, const QByteArray &picture = jpeg())
{
    return "BEGIN:VCARD\r\n"
           "VERSION:3.0\r\n"
           "PRODID:-//Apple Inc.//iPhone OS 17.1//EN\r\n"
           "N:张;伟;;;\r\n"
           "FN:张伟\r\n"
           "NICKNAME:小张\r\n"
           "ORG:北方仪器有限公司;销售部\r\n"
           "TITLE:经理\r\n"
           "item1.TEL;type=pref:+86 138 0013 8000\r\n"
           "item1.X-ABLabel:工作手机\r\n"
           "TEL;type=CELL;type=VOICE:139 0000 1111\r\n"
           "TEL;type=WORK;type=VOICE:010-6275 1234\r\n"
           "EMAIL;type=INTERNET;type=WORK:zhangwei@example.com\r\n"
           "ADR;type=WORK:;;中关村大街1号;北京;;100080;中国\r\n"
           "BDAY;value=date:1980-02-03\r\n"
           "CATEGORIES:客户,朋友\r\n" +
           folded(QStringLiteral("NOTE:第一次见面是在北京的展会上，他负责华北地区的销售，"
                                 "喜欢喝茶，下次带些龙井。")
                      .toUtf8()) +
           folded("PHOTO;ENCODING=b;TYPE=JPEG:" + picture.toBase64()) + "UID:" + uid.toUtf8() +
           "\r\nEND:VCARD\r\n";
}

} // namespace phonecard
