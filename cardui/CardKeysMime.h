#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

class QMimeData;

// The cards dragged from a card window's list: the card file's path and the
// cards' keys, as a type of data of the program's own, so that a window that
// takes them (the groups window) knows that they are cards of its file.
inline const QString cardKeysMimeType = QStringLiteral("application/x-namecards-card-keys");

QMimeData *cardKeysMimeData(const QString &cardFilePath, const std::vector<qint64> &ids);

// The keys dragged, when the data holds cards of the card file at
// cardFilePath; nothing for any other data.
std::optional<std::vector<qint64>> cardKeysFromMime(const QMimeData *data,
                                                    const QString &cardFilePath);
