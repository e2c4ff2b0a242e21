#include "CardKeysMime.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

QMimeData *cardKeysMimeData(const QString &cardFilePath, const std::vector<qint64> &ids)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << cardFilePath << quint64(ids.size());
    for (const qint64 id : ids)
        out << id;
    auto *data = new QMimeData;
    data->setData(cardKeysMimeType, bytes);
    return data;
}

std::optional<std::vector<qint64>> cardKeysFromMime(const QMimeData *data,
                                                    const QString &cardFilePath)
{
    if (!data || !data->hasFormat(cardKeysMimeType))
        return std::nullopt;
    QDataStream in(data->data(cardKeysMimeType));
    QString path;
    quint64 count = 0;
    in >> path >> count;
    if (in.status() != QDataStream::Ok || path != cardFilePath)
        return std::nullopt;
    std::vector<qint64> ids;
    for (quint64 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint64 id = 0;
        in >> id;
        ids.push_back(id);
    }
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return ids;
}
