#pragma once

#include "CardFileWording.h"
#include "ui_DuplicatesWindow.h"

#include <QDialog>

class DuplicatesModel;
struct DuplicateFindings;

// 查找重复名片: the groups of probable duplicates, a row per card. In each
// group one card is kept (marked 保留); 保留这张名片 keeps the current row's
// card instead, and 合并… opens the merge view of the current row's group.
// A merged group leaves the list, and cardsChanged() tells the main window.
class DuplicatesWindow : public QDialog, public Ui::DuplicatesWindow
{
    Q_OBJECT
public:
    // teamStore names a team card store on a server as "host:port/database"
    // and is empty for a card file.
    DuplicatesWindow(const QString &cardFilePath, const QString &teamStore,
                     DuplicateFindings findings, CardFileWording wording,
                     QWidget *parent = nullptr);

    DuplicatesModel *model() const { return m_model; }

    void KeepClick();
    void MergeClick();

signals:
    void cardsChanged();

private:
    void showSummary();

    QString m_cardFilePath;
    QString m_teamStore;
    CardFileWording m_wording;
    DuplicatesModel *m_model;
};
