#pragma once

#include "CardFileWording.h"
#include "ui_DeletedCardsWindow.h"

#include <QDialog>
#include <QString>
#include <set>

class CardRowsModel;

// 已删除的名片: the cards of a card file that the main list does not show
// (the key, the listed columns and the mark), with restore of the selected
// cards or of all, and permanent removal behind a confirmation. The list is
// read in one query into a flat model, so that many thousands of deleted
// cards open at once. Each change is written in one transaction and
// announced by cardsChanged().
class DeletedCardsWindow : public QDialog, public Ui::DeletedCardsWindow
{
    Q_OBJECT
public:
    // teamStore names a team card store on a server as "host:port/database"
    // (its connection string may hold a password); empty for a card file.
    DeletedCardsWindow(const QString &cardFilePath, const QString &teamStore,
                       CardFileWording wording, QWidget *parent = nullptr);

    CardRowsModel *model() const { return m_model; }

    void RestoreClick();
    void RestoreAllClick();
    void PurgeClick();

    // Reads the deleted cards again.
    void ReloadDeletedCards();

signals:
    // The card file's cards changed: the main list must be read again.
    void cardsChanged();

private:
    // The keys of the selected cards; none after a box that says so.
    std::set<long long> selectedKeys(const QString &caption);

    QString m_cardFilePath;
    QString m_teamStore;
    CardFileWording m_wording;
    CardRowsModel *m_model;
};
