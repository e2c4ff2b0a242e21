#include "Error.h"

#include <QFile>

namespace cardfile {

QString displayName(const QByteArray &path)
{
    return QFile::decodeName(path);
}

} // namespace cardfile
