/*
 * Writes a block of keys as one statement parameter, together with the condition that reads it. A
 * server compares the column with a bigint array, and a file reads a JSON array through
 * json_each().
 */
#include "KeyBlocks.h"

#include "Connection.h"

namespace cardfile {

QString inKeyBlock(const dataset::Connection &connection, const QString &column)
{
    return connection.isServer() ? column + QStringLiteral(" = ANY(?::bigint[])")
                                 : column + QStringLiteral(" IN (SELECT value FROM json_each(?))");
}

QString keyBlock(const dataset::Connection &connection, const std::vector<long long> &ids,
                 std::size_t from, std::size_t to)
{
    const bool server = connection.isServer();
    QString block = server ? QStringLiteral("{") : QStringLiteral("[");
    block.reserve(qsizetype(to - from) * 8 + 2);
    for (std::size_t i = from; i < to; ++i) {
        if (i > from)
            block += QLatin1Char(',');
        block += QString::number(ids[i]);
    }
    // For ids {5, 7} and the range [0, 2), this gives "{5,7}" on a server and "[5,7]" on a file.
    // An empty range gives "{}" or "[]".
    return block + (server ? QLatin1Char('}') : QLatin1Char(']'));
}

} // namespace cardfile
