/*
 * Builds a dialog that lists group names as check boxes, with its title and wording chosen for
 * adding cards to groups or removing them. The button handlers run through Application's Guard.
 * 新建分组 appends a checked row, and 确定 accepts only when some row is checked, so checkedGroups()
 * read after an accepted exec() is never empty.
 */
#include "GroupChoiceWindow.h"

#include "Application.h"
#include "GroupNameWindow.h"

using widgets::Application;

namespace {

QListWidgetItem *checkItem(QListWidget *list, const QString &name, Qt::CheckState state)
{
    // Giving the list as parent appends the item to it, and the list owns it.
    auto *item = new QListWidgetItem(name, list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
    return item;
}

} // namespace

GroupChoiceWindow::GroupChoiceWindow(Purpose purpose, int cards, const QStringList &groups,
                                     QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    const bool adding = purpose == Purpose::Add;
    setWindowTitle(adding ? QStringLiteral("加入分组") : QStringLiteral("移出分组"));
    promptLabel->setText(adding ? QStringLiteral("把选中的 %1 张名片加入这些分组：").arg(cards)
                                : QStringLiteral("把选中的 %1 张名片移出这些分组：").arg(cards));
    newGroupButton->setVisible(adding);
    for (const QString &group : groups)
        checkItem(groupList, group, Qt::Unchecked);
    // The current row starts on the first group; an empty list has none.
    if (groupList->count() > 0)
        groupList->setCurrentRow(0);
    // Wraps a member handler so that a click runs it inside Application::instance().Guard.
    const auto guarded = [this](void (GroupChoiceWindow::*handler)()) {
        return [this, handler] {
            Application::instance().Guard([this, handler] { (this->*handler)(); });
        };
    };
    connect(newGroupButton, &QPushButton::clicked, this,
            guarded(&GroupChoiceWindow::NewGroupClick));
    connect(okButton, &QPushButton::clicked, this, guarded(&GroupChoiceWindow::OkClick));
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList GroupChoiceWindow::names() const
{
    QStringList names;
    for (int row = 0; row < groupList->count(); ++row)
        names.append(groupList->item(row)->text());
    return names;
}

QStringList GroupChoiceWindow::checkedGroups() const
{
    QStringList checked;
    for (int row = 0; row < groupList->count(); ++row)
        if (groupList->item(row)->checkState() == Qt::Checked)
            checked.append(groupList->item(row)->text());
    return checked;
}

void GroupChoiceWindow::NewGroupClick()
{
    // Given empty text to start with and the names already listed.
    GroupNameWindow name(QStringLiteral("新建分组"), QString(), names(), this);
    if (name.exec() != QDialog::Accepted)
        return;
    // The new group is only added to the list here, checked and made current; nothing is written
    // to the file by this dialog.
    groupList->setCurrentItem(checkItem(groupList, name.name(), Qt::Checked));
}

void GroupChoiceWindow::OkClick()
{
    if (checkedGroups().isEmpty()) {
        Application::instance().MessageBox({windowTitle(), QStringLiteral("请勾选至少一个分组。"),
                                            QMessageBox::Information, QMessageBox::Ok,
                                            QMessageBox::Ok});
        // Returning without accept() keeps the dialog open for another choice.
        return;
    }
    accept();
}
