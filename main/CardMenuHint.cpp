#include "CardMenuHint.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <memory>

namespace {

const QString seenKey = QStringLiteral("hints/cardMenuSeen");

// The user's own settings, namecards.ini in the user's configuration folder.
std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("namecards"), QStringLiteral("namecards"));
}

// Room between the hint and the edges of the list.
constexpr int listMargin = 8;

} // namespace

void CardMenuHint::offer(QWidget &window)
{
    auto *list = window.findChild<QAbstractScrollArea *>(QStringLiteral("DBGrid1"));
    if (!list || userSettings()->value(seenKey, false).toBool())
        return;
    new CardMenuHint(window, *list);
}

CardMenuHint::CardMenuHint(QWidget &window, QAbstractScrollArea &list)
    : QLabel(text, &window), m_list(list)
{
    setObjectName(QStringLiteral("CardMenuHint"));
    setAccessibleName(QStringLiteral("提示"));
    // Drawn as a tooltip is, above the list, letting every click through.
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    setMargin(4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    place();
    raise();
    show();
    m_list.installEventFilter(this);
    qApp->installEventFilter(this);
}

// Centred at the foot of the list's rows, where an empty or short list has
// room.
void CardMenuHint::place()
{
    adjustSize();
    const QRect rows(m_list.viewport()->mapTo(parentWidget(), QPoint(0, 0)),
                     m_list.viewport()->size());
    move(rows.center().x() - width() / 2, rows.bottom() - height() - listMargin);
}

bool CardMenuHint::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        if (watched == &m_list)
            place();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
        dismiss();
        break;
    default:
        break;
    }
    return false;
}

void CardMenuHint::dismiss()
{
    qApp->removeEventFilter(this);
    m_list.removeEventFilter(this);
    hide();
    const std::unique_ptr<QSettings> settings = userSettings();
    settings->setValue(seenKey, true);
    settings->sync();
    deleteLater();
}
