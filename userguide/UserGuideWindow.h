#pragma once

#include "ui_UserGuideWindow.h"

#include <QWidget>

class CardWindow;

// The window "使用说明": the user guide (docs/user-guide.md, linked into the
// program with its pictures), shown as Qt renders Markdown.
class UserGuideWindow : public QWidget, public Ui::UserGuideWindow
{
    Q_OBJECT
public:
    explicit UserGuideWindow(QWidget *parent = nullptr);

    // Where the guide lies in the program's resources.
    static const QUrl guide;
};

// 使用说明 (F1): shows the user guide beside the main window, in one window
// that a second press brings to the front.
void userGuideCommand(CardWindow &window);
