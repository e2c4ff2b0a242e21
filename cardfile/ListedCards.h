#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace cardfile {

// The keys of the cards that statement lists with its parameters ($1, $2,
// ...) on the card file at path (a window's list, say), and of the deleted
// cards too when withDeleted. The file is opened read-only. Throws
// dataset::DataSetError when it does not open, cardfile::Error NotACardFile
// or CannotUse.
std::vector<long long> listedKeys(const QString &path, const QString &statement,
                                  const QStringList &parameters, bool withDeleted);

} // namespace cardfile
