#pragma once

#include "DataSetError.h"
#include "Error.h"

#include <QString>

// How a window words a failed operation on a card file. The program's own
// wording belongs to the main window, which hands it to the windows it opens.
using CardFileWording = QString (*)(const cardfile::Error &);

// Who may have changed a card after a window read it: another program on a
// card file, a colleague on a team store. teamStore names the store on a
// server ("host:port/database") and is empty for a card file.
inline QString changedElsewhere(const QString &teamStore)
{
    return teamStore.isEmpty() ? QStringLiteral("可能另一个程序改了名片文件")
                               : QStringLiteral("可能同事改了团队名片库");
}

// Runs an operation on a card file; a cardfile::Error it raises is raised
// again as the dataset error the handler guard shows, in the given words
// after what failed.
template <typename Operation>
auto worded(CardFileWording wording, const QString &failed, Operation operation)
{
    try {
        return operation();
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(failed + QStringLiteral("：") + wording(error));
    }
}
