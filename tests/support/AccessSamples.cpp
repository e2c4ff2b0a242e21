#include "AccessSamples.h"

#include "JetReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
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

Marks writeMarkedCopy(const QString &target)
{
    Marks marks;
    const QString nwind = accessSample(QStringLiteral("nwind.mdb"));
    QByteArray bytes = testsupport::fileBytes(nwind);
    // The code page sits at 0x3C in the part of the header that Jet 3 keeps
    // encrypted with a fixed key stream: changing a byte of the clear text
    // changes the stored byte by the same bits. 1252 becomes 936.
    const quint16 change = 1252 ^ 936;
    bytes[0x3c] = char(bytes[0x3c] ^ char(change & 0xff));
    bytes[0x3d] = char(bytes[0x3d] ^ char(change >> 8));
    // Column names are stored after their length in bytes.
    if (bytes.count("\x06Region") < 2)
        qFatal("nwind.mdb has no column Region to rename");
    bytes.replace("\x06Region", "\x06"
                                "Del___");

    // A text column's values are stored one after the other in each row:
    // the region between the city and the postal code, country and phone
    // finds the region's bytes of one customer (an order repeats the first
    // four, never the phone; pages the file no longer uses may hold old
    // copies of a row, changed alike).
    cardfile::JetReader reader(QFile::encodeName(nwind));
    QStringList columns;
    for (const cardfile::JetColumn &column : reader.columns(QStringLiteral("Customers")))
        columns.append(column.name);
    const qsizetype city = columns.indexOf(QStringLiteral("City"));
    const qsizetype region = columns.indexOf(QStringLiteral("Region"));
    const qsizetype postalCode = columns.indexOf(QStringLiteral("PostalCode"));
    const qsizetype country = columns.indexOf(QStringLiteral("Country"));
    const qsizetype phone = columns.indexOf(QStringLiteral("Phone"));
    reader.read(QStringLiteral("Customers"), [&](const QStringList &values) {
        ++marks.total;
        const QString &code = values[region];
        if (code.isNull()) {
            ++marks.none;
            return;
        }
        const bool deleted = code == QLatin1String("SP");
        if (!deleted && code != QLatin1String("WA") && code != QLatin1String("OR"))
            return;
        (deleted ? marks.deleted : marks.live)++;
        const QByteArray cityBytes = values[city].toLatin1();
        const QByteArray postalBytes =
            (values[postalCode] + values[country] + values[phone]).toLatin1();
        const QByteArray before = cityBytes + code.toLatin1() + postalBytes;
        // 是 and 否 in GBK.
        const QByteArray after = cityBytes + (deleted ? "\xCA\xC7" : "\xB7\xF1") + postalBytes;
        if (!bytes.contains(before))
            qFatal("the region of a customer in %s is not found", qPrintable(values[city]));
        bytes.replace(before, after);
    });
    testsupport::writeFile(target, bytes);
    return marks;
}

} // namespace testsupport
