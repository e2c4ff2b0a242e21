#include "CardMenu.h"

#include "Application.h"
#include "CardFileCommands.h"
#include "CardQrCodeCommand.h"
#include "CardTransferCommands.h"
#include "CardWindow.h"
#include "CardWindowCommands.h"
#include "GroupCommands.h"
#include "PhoneSyncCommands.h"
#include "PrintCommands.h"
#include "ScanCommands.h"
#include "TeamStoreCommands.h"
#include "UserGuideWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

using widgets::Application;

std::vector<CardMenuRow> cardMenuRows()
{
    // text, shortcut, writes, while editing, handler; no text: a separator,
    // which the menu does not show at its top or bottom
    return {
        {QStringLiteral("快速查找…"), QKeySequence(Qt::CTRL | Qt::Key_F), false, false,
         [](CardWindow &window) { window.openQuickFind(); }},
        {QStringLiteral("分组…"), QKeySequence(Qt::CTRL | Qt::Key_G), false, false, groupsCommand},
        {},
        {QStringLiteral("导入名片…"), QKeySequence(Qt::CTRL | Qt::Key_I), true, false,
         importCardsCommand},
        {QStringLiteral("扫描名片…"), {}, true, false, scanCardsCommand},
        {QStringLiteral("导出名片…"), QKeySequence(Qt::CTRL | Qt::Key_E), false, true,
         exportCardsCommand},
        {QStringLiteral("导出选中的名片…"), {}, false, false, exportSelectedCardsCommand},
        {QStringLiteral("打印…"), QKeySequence(Qt::CTRL | Qt::Key_P), false, false,
         printCardsCommand},
        {},
        {QStringLiteral("加入分组…"), {}, true, false, addToGroupsCommand},
        {QStringLiteral("移出分组…"), {}, true, false, removeFromGroupsCommand},
        {QStringLiteral("删除选中的名片…"), {}, true, false, deleteSelectedCardsCommand},
        {},
        {QStringLiteral("查看名片图像"), {}, false, false, viewCardImageCommand},
        {QStringLiteral("二维码名片…"), {}, false, false, cardQrCodeCommand},
        {QStringLiteral("与手机同步…"), {}, true, false, phoneSyncCommand},
        {},
        {QStringLiteral("已删除的名片…"), {}, true, false, deletedCardsCommand},
        {QStringLiteral("查找重复名片…"), {}, true, false, duplicatesCommand},
        {},
        {QStringLiteral("检查名片文件…"), {}, false, false, checkCardFileCommand},
        {},
        {QStringLiteral("打开名片文件…"), {}, false, false, openCardFileCommand},
        {QStringLiteral("新建名片文件…"), {}, false, false, newCardFileCommand},
        {QStringLiteral("连接团队名片库…"), {}, false, false, connectTeamCardsCommand},
        {},
        {QStringLiteral("使用说明"), QKeySequence(Qt::Key_F1), false, true, userGuideCommand},
    };
}

QString commandCaption(const QString &menuText)
{
    return menuText.endsWith(QChar(u'…')) ? menuText.chopped(1) : menuText;
}

CardMenu::CardMenu(CardWindow *window, const std::vector<CardMenuRow> &rows)
    : QObject(window), m_window(window), m_menu(new QMenu(window))
{
    m_menu->setAccessibleName(QStringLiteral("名片菜单"));
    for (const CardMenuRow &row : rows) {
        if (row.text.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        auto *action = new QAction(row.text, window);
        action->setShortcut(row.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [window, row] {
            Application::instance().Guard([window, &row] {
                if (commandAllowed(*window, commandCaption(row.text), row.writes, row.whileEditing))
                    row.handler(*window);
            });
        });
        window->addAction(action);
        m_menu->addAction(action);
    }
    window->installEventFilter(this);
}

// A context menu event reaches the window when the control under the pointer
// or with the focus has no menu of its own.
bool CardMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::ContextMenu) {
        m_menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}
