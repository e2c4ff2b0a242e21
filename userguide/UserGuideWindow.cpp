#include "UserGuideWindow.h"

#include "CardWindow.h"

#include <QScreen>
#include <QUrl>

const QUrl UserGuideWindow::guide(QStringLiteral("qrc:/guide/user-guide.md"));

UserGuideWindow::UserGuideWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    BrowserGuide->setSource(guide, QTextDocument::MarkdownResource);
}

void userGuideCommand(CardWindow &window)
{
    auto *shown = window.findChild<UserGuideWindow *>();
    if (!shown) {
        shown = new UserGuideWindow(&window);
        // Beside the main window where the screen has room, else over it.
        const QRect main = window.frameGeometry();
        QPoint place(main.right() + 8, main.top());
        if (const QScreen *screen = window.screen();
            screen &&
            !screen->availableGeometry().contains(QRect(place, shown->frameGeometry().size())))
            place = main.topLeft() + QPoint(40, 40);
        shown->move(place);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}
