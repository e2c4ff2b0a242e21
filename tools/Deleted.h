#pragma once

#include <QStringList>

namespace tools {

// namecards-db deleted FILE [--format table|csv]: lists every card the
// program does not list (Del "是", empty, NULL or any value other than the
// live flag) with its key, its main columns and its mark. Never writes.
int runDeleted(const QStringList &arguments);

// namecards-db restore FILE ID... | restore FILE --all: marks the cards with
// those keys live in one transaction; a key that is missing, already live or
// not a key writes nothing and fails. --all marks every card flagged "是" live.
int runRestore(const QStringList &arguments);

} // namespace tools
