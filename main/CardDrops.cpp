#include "CardDrops.h"

#include "Application.h"
#include "CardMenu.h"
#include "CardTransferCommands.h"
#include "CardWindow.h"
#include "ScanCommands.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>

std::vector<CardDropRoute> cardDropRoutes()
{
    // suffixes, caption, writes, while editing, handler
    return {
        {{QStringLiteral("csv"), QStringLiteral("txt"), QStringLiteral("vcf")},
         QStringLiteral("导入名片"),
         true,
         false,
         importFilesCommand},
        {cardPictureSuffixes(), QStringLiteral("扫描名片"), true, false, scanCardFiles},
    };
}

namespace {

// True when every URL of the data names a local file.
bool onlyFiles(const QMimeData *data)
{
    if (!data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return !urls.isEmpty() &&
           std::all_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

const CardDropRoute *routeDrop(const std::vector<CardDropRoute> &routes, const QMimeData *data,
                               QStringList &files)
{
    files.clear();
    if (!onlyFiles(data))
        return nullptr;
    const CardDropRoute *taker = nullptr;
    QStringList taken;
    for (const QUrl &url : data->urls()) {
        const QFileInfo file(url.toLocalFile());
        if (!file.isFile())
            return nullptr;
        const QString suffix = file.suffix().toLower();
        const auto route =
            std::find_if(routes.begin(), routes.end(), [&suffix](const CardDropRoute &candidate) {
                return candidate.suffixes.contains(suffix);
            });
        if (route == routes.end() || (taker && taker != &*route))
            return nullptr;
        taker = &*route;
        taken.append(file.filePath());
    }
    files = taken;
    return taker;
}

CardDrops::CardDrops(CardWindow *window, std::vector<CardDropRoute> routes)
    : QObject(window), m_window(window), m_routes(std::move(routes))
{
    window->setAcceptDrops(true);
    for (QWidget *target : window->dropTargets())
        target->installEventFilter(this);
}

bool CardDrops::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    // Dropped text still goes into an edit.
    if (watched != m_window && !onlyFiles(drop->mimeData()))
        return false;
    QStringList files;
    const CardDropRoute *route = routeDrop(m_routes, drop->mimeData(), files);
    if (!route) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
        // The command runs once the drop is over: the program that dragged the
        // files must not wait for a window that the command opens.
        QTimer::singleShot(0, this, [this, route, files] {
            widgets::Application::instance().Guard([this, route, &files] {
                if (commandAllowed(*m_window, route->caption, route->writes, route->whileEditing))
                    route->handler(*m_window, files);
            });
        });
    }
    return true;
}
