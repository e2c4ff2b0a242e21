#pragma once

#include "ui_TfrmCardImage.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

// 名片图像: the picture of a card, shown beside the main window. While cards
// are scanned it also shows the text lines recognition read and which of the
// scanned pictures it is; for a stored card only the picture and a line about
// it.
class TfrmCardImage : public QWidget, public Ui::TfrmCardImage
{
    Q_OBJECT
public:
    explicit TfrmCardImage(QWidget *parent = nullptr);

    // The picture, scaled to the frame; a null image clears it.
    void ShowPicture(const QImage &picture);
    // The line above the picture.
    void ShowCaption(const QString &text);
    // The lines read; with showLines false the list and its label are hidden.
    void ShowLines(const QStringList &lines, bool showLines = true);
    // Moves the window next to another one: to its right, else to its left
    // when the screen has no room there.
    void PlaceBeside(const QWidget *other);

    const QImage &picture() const { return m_picture; }

private:
    QImage m_picture;
};
