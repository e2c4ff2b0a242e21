#pragma once

#include "ui_GroupChoiceWindow.h"

#include <QDialog>
#include <QStringList>

// The groups as check boxes, for the selected cards: 加入分组…, with
// 新建分组… (a new group is checked at once and made when the cards join
// it), and 移出分组… over the groups that hold any of the cards. 确定 takes
// the checked groups; with none checked a box asks for one.
class GroupChoiceWindow : public QDialog, public Ui::GroupChoiceWindow
{
    Q_OBJECT
public:
    enum class Purpose
    {
        Add,
        Remove
    };

    GroupChoiceWindow(Purpose purpose, int cards, const QStringList &groups,
                      QWidget *parent = nullptr);

    QStringList checkedGroups() const;

    void NewGroupClick();
    void OkClick();

private:
    QStringList names() const;
};
