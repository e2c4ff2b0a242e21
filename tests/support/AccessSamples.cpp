#include "AccessSamples.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

namespace {

QString sampleFolder()
{
    const QString named = qEnvironmentVariable("NAMECARDS_ACCESS_DATA");
    return named.isEmpty() ? QStringLiteral(NAMECARDS_SOURCE_DIR "/../shared/data/access") : named;
}

} // namespace

QString accessSample(const QString &name)
{
    return QDir(sampleFolder()).filePath(name);
}

QString missingAccessSample(const QString &name)
{
    if (QFileInfo(accessSample(name)).isFile())
        return QString();
    return QStringLiteral("%1 %2 is not in '%3'; set NAMECARDS_ACCESS_DATA to the folder that "
                          "holds it, or put it in ../shared/data/access beside the checkout")
        .arg(QLatin1String(missingAccessSampleMark), name, QDir::cleanPath(sampleFolder()));
}

bool accessSamplesRequired()
{
    return !qEnvironmentVariableIsEmpty("NAMECARDS_REQUIRE_ACCESS_DATA");
}

} // namespace testsupport
