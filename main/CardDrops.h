#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QMimeData;
class CardWindow;

// One kind of file that the main window takes when files are dropped on it:
// the file name suffixes, and the command that gets the files, with the rules
// of its row in the card menu.
struct CardDropRoute
{
    // Lower case, without the period; a name's suffix matches in any case.
    QStringList suffixes;
    // The command's name in the boxes it shows.
    QString caption;
    bool writes = false;
    bool whileEditing = false;
    std::function<void(CardWindow &, const QStringList &files)> handler;
};

// The kinds of file the main window takes.
std::vector<CardDropRoute> cardDropRoutes();

// The route that takes the dropped data, and its files; none when the data is
// not only local files, all of them existing files of one route's kinds.
const CardDropRoute *routeDrop(const std::vector<CardDropRoute> &routes, const QMimeData *data,
                               QStringList &files);

// Takes the files dropped on a main window, on its free area, its grid and its
// edits alike, to their route's command (after commandAllowed()). A drop that
// no route takes is refused while it is dragged. Drops of anything other than
// files are no business of the window: an edit still takes dropped text.
class CardDrops : public QObject
{
    Q_OBJECT
public:
    CardDrops(CardWindow *window, std::vector<CardDropRoute> routes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CardWindow *m_window;
    std::vector<CardDropRoute> m_routes;
};
