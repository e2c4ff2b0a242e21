#pragma once

#include "CardFileWording.h"
#include "Merge.h"
#include "ui_MergeWindow.h"

#include <QDialog>
#include <map>

class QComboBox;

// The merge view of one group of duplicates: a row per field with the value
// the kept card will hold. Where the cards hold different values a box lists
// them, each with the key of its card, to choose from; empty fields of the
// kept card take the first value found. 合并 writes the kept card and marks
// the others deleted in one transaction, then merged() and the window closes.
class MergeWindow : public QDialog, public Ui::MergeWindow
{
    Q_OBJECT
public:
    // teamStore as DuplicatesWindow's.
    MergeWindow(const QString &cardFilePath, const QString &teamStore, int groupNumber,
                std::vector<cardfile::KeyedCard> cards, std::size_t kept, CardFileWording wording,
                QWidget *parent = nullptr);

    // The box of a field where the cards differ, or none.
    QComboBox *choiceBox(int column) const;

    void MergeClick();

signals:
    void merged();

private:
    // The card chosen in each box.
    std::map<int, std::size_t> choices() const;

    QString m_cardFilePath;
    QString m_teamStore;
    std::vector<cardfile::KeyedCard> m_cards;
    std::size_t m_kept;
    CardFileWording m_wording;
    std::map<int, QComboBox *> m_boxes;
};
