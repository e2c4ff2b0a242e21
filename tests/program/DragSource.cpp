// A window that drags files, for the program tests: TITLE is its window
// title, the FILEs are what it drags. A press of the left button in it starts
// the drag at once, as a file manager does; the drag then follows the pointer
// to wherever the button is released. Each time the window under the pointer
// takes or refuses the drag, a line "accepted" or "refused" goes to standard
// output, so that a test releases the button only once the target has
// answered; then "dropped" or "not dropped" when the button is released. The
// program keeps running after the drop, as a file manager does: the target
// reads the dropped data from it only then. It ends when it is killed.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget
{
public:
    explicit DragSource(const QList<QUrl> &files) : m_files(files) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls(m_files);
        drag->setMimeData(data);
        connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
            std::printf("%s\n", action == Qt::IgnoreAction ? "refused" : "accepted");
            std::fflush(stdout);
        });
        const Qt::DropAction taken = drag->exec(Qt::CopyAction);
        std::printf("%s\n", taken == Qt::CopyAction ? "dropped" : "not dropped");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_files;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3)
        return 2;
    QList<QUrl> files;
    for (const QString &file : arguments.mid(2))
        files.append(QUrl::fromLocalFile(file));
    DragSource source(files);
    source.setWindowTitle(arguments.at(1));
    source.setGeometry(1090, 20, 180, 150);
    source.show();
    return application.exec();
}
