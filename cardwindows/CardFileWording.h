#pragma once

#include "DataSetError.h"
#include "Error.h"

#include <QString>

// How a window words a failed operation on a card file. The program's own
// wording belongs to the main window, which hands it to the windows it opens.
using CardFileWording = QString (*)(const cardfile::Error &);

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
