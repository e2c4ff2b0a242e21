#pragma once

#include <QString>

namespace bench {

// The first sync of count cards to an empty address book (every card a
// PUT), against a minimal client of the bench's own sending the same PUTs
// one after another on one kept-alive connection to the same server, and a
// second sync with nothing changed. The server is the bench's own, in
// memory on a thread of its own, so that what is timed is the clients.
int syncBench(int count, const QString &path);

} // namespace bench
