#pragma once

#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardFileWording.h"
#include "CardWindow.h"
#include "Connection.h"
#include "OpenCardFile.h"

#include <QString>

// Runs work on the window's card file off the UI thread, with progress and
// 取消 when it lasts: work gets a connection of the worker's own, opened for
// writing without the quick check that the window ran when it opened the
// file, and the progress. A cardfile::Error is worded as the windows word it,
// after failed; a cancel ends the command without a box and writes nothing.
template <typename Work>
auto onCardFile(CardWindow &window, const QString &caption, const QString &text,
                const QString &failed, Work work)
{
    const QString path = window.cardFilePath();
    return worded(cardFileErrorText, failed, [&] {
        return widgets::runInBackground(caption, text, [&](widgets::WorkProgress &progress) {
            dataset::Connection connection;
            cardfile::openCardTable(connection, path, cardfile::Access::ReadWriteChecked);
            return work(connection, progress);
        });
    });
}
