#include "AccessSamples.h"

#include <QFile>

namespace accesssamples {

QString path(const QString &name)
{
    const QByteArray folder = qgetenv("NAMECARDS_ACCESS_DATA");
    return (folder.isEmpty() ? QStringLiteral(ACCESS_DATA) : QFile::decodeName(folder)) +
           QLatin1Char('/') + name;
}

} // namespace accesssamples
