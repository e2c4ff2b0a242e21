#pragma once

#include <QString>
#include <vector>

namespace dataset {
class Connection;
} // namespace dataset

namespace cardfile {

// Statements over many cards take their keys a block at a time, as one
// parameter: an array on a server, a JSON array that json_each() reads on a
// file. A block costs one statement, however many keys it holds, where a
// statement per key costs a round trip to a server and several times the
// work of one statement on a file.
inline constexpr std::size_t keyBlockSize = 100000;

// The condition that column holds one of the keys of the block given as the
// parameter at its "?".
QString inKeyBlock(const dataset::Connection &connection, const QString &column);

// The keys ids[from, to) as that parameter's text.
QString keyBlock(const dataset::Connection &connection, const std::vector<long long> &ids,
                 std::size_t from, std::size_t to);

} // namespace cardfile
