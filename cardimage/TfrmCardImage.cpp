#include "TfrmCardImage.h"

#include <QPixmap>
#include <QScreen>

TfrmCardImage::TfrmCardImage(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

void TfrmCardImage::ShowPicture(const QImage &picture)
{
    m_picture = picture;
    if (picture.isNull()) {
        ImgCard->clear();
        return;
    }
    const QSize room = ImgCard->contentsRect().size();
    ImgCard->setPixmap(
        QPixmap::fromImage(picture.width() > room.width() || picture.height() > room.height()
                               ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                               : picture));
}

void TfrmCardImage::ShowCaption(const QString &text)
{
    LabPosition->setText(text);
}

void TfrmCardImage::ShowLines(const QStringList &lines, bool showLines)
{
    MemLines->setPlainText(lines.join(QLatin1Char('\n')));
    MemLines->setVisible(showLines);
    LabLines->setVisible(showLines);
}

void TfrmCardImage::PlaceBeside(const QWidget *other)
{
    const QRect beside = other->frameGeometry();
    const QScreen *screen = other->screen();
    QPoint place(beside.right() + 8, beside.top());
    if (screen && place.x() + frameGeometry().width() > screen->availableGeometry().right())
        place.setX(
            qMax(screen->availableGeometry().left(), beside.left() - 8 - frameGeometry().width()));
    move(place);
}
