#pragma once

#include "ui_GroupNameWindow.h"

#include <QDialog>
#include <QStringList>

// The name of a group, typed for 新建分组… or 重命名…. 确定 takes it when,
// with the spaces at its ends trimmed, it can be a group's name and is none
// of the names taken (letter case not counting); otherwise a box says why
// and the window stays open with the name typed.
class GroupNameWindow : public QDialog, public Ui::GroupNameWindow
{
    Q_OBJECT
public:
    // caption is the command's; name the text the edit starts with, selected.
    GroupNameWindow(const QString &caption, const QString &name, const QStringList &taken,
                    QWidget *parent = nullptr);

    // The name as the group keeps it, once taken.
    QString name() const { return m_name; }

    void OkClick();

private:
    QStringList m_taken;
    QString m_name;
};
