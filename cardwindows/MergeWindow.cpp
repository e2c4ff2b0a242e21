/*
 * Builds the dialog that merges one group of duplicate cards and carries out the merge. The
 * constructor asks mergeCards for a default result and lists every field. A field where the cards
 * agree shows as fixed text. A field where they differ gets a box of the distinct filled values,
 * each item tagged with its card's index in m_cards. MergeClick merges again with the boxes' picks
 * and writes the result. If any card is no longer listed, it warns and keeps the window open;
 * otherwise it emits merged() and accepts.
 */
#include "MergeWindow.h"

#include "Application.h"
#include "CardRowsModel.h"

#include <QComboBox>
#include <QHeaderView>

using widgets::Application;

MergeWindow::MergeWindow(const QString &cardFilePath, const QString &teamStore, int groupNumber,
                         std::vector<cardfile::KeyedCard> cards, std::size_t kept,
                         CardFileWording wording, QWidget *parent)
    : QDialog(parent), m_cardFilePath(cardFilePath), m_teamStore(teamStore),
      m_cards(std::move(cards)), m_kept(kept), m_wording(wording)
{
    setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // m_kept must be a valid index into m_cards: it is used here and below without a check.
    summaryLabel->setText(QStringLiteral("合并第 %1 组的 %2 张名片：保留 ID 为 %3 的名片，"
                                         "其余名片标记为已删除，可以在“已删除的名片”中恢复。"
                                         "有不同内容的字段请选择要保留的内容。")
                              .arg(groupNumber)
                              .arg(m_cards.size())
                              .arg(m_cards[m_kept].id));

    const cardfile::MergeResult merge = cardfile::mergeCards(m_cards, m_kept);
    fieldTable->setColumnCount(2);
    fieldTable->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("合并后的内容")});
    fieldTable->verticalHeader()->hide();
    fieldTable->horizontalHeader()->setStretchLastSection(true);
    // One row for each column below cardfile::column::Del, so a row number equals its column
    // number, the key that m_boxes and choices() use.
    fieldTable->setRowCount(cardfile::column::Del);
    for (int column = 0; column < cardfile::column::Del; ++column) {
        const QString caption = fieldCaption(column);
        auto *name = new QTableWidgetItem(caption);
        name->setFlags(Qt::ItemIsEnabled);
        fieldTable->setItem(column, 0, name);
        const cardfile::CardValue &value = merge.card[std::size_t(column)];
        const bool differs = std::find(merge.differing.begin(), merge.differing.end(), column) !=
                             merge.differing.end();
        if (!differs) {
            auto *item = new QTableWidgetItem(value.value_or(QString()));
            item->setFlags(Qt::ItemIsEnabled);
            fieldTable->setItem(column, 1, item);
            continue;
        }
        auto *box = new QComboBox(fieldTable);
        box->setAccessibleName(caption);
        QStringList offered;
        // Values are deduplicated by text, and the first card holding a value names it. Example:
        // cards 0 and 2 hold "Beijing" and card 1 holds "Shanghai"; the box gets two items,
        // "Beijing" with the ID of card 0 and "Shanghai" with the ID of card 1.
        for (std::size_t card = 0; card < m_cards.size(); ++card) {
            const cardfile::CardValue &offer = m_cards[card].card[std::size_t(column)];
            if (!cardfile::filled(offer) || offered.contains(*offer))
                continue;
            offered.append(*offer);
            // The item's data is the card's position in m_cards, not its ID; choices() reads it
            // back as that index.
            box->addItem(QStringLiteral("%1（ID %2）").arg(*offer).arg(m_cards[card].id),
                         qulonglong(card));
            // Preselects the value the default merge picked, so an untouched box yields the same
            // card as mergeCards chose.
            if (value == offer)
                box->setCurrentIndex(box->count() - 1);
        }
        fieldTable->setCellWidget(column, 1, box);
        m_boxes[column] = box;
    }
    fieldTable->resizeColumnToContents(0);
    connect(mergeButton, &QPushButton::clicked, this,
            [this] { Application::instance().Guard([this] { MergeClick(); }); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QComboBox *MergeWindow::choiceBox(int column) const
{
    const auto found = m_boxes.find(column);
    return found == m_boxes.end() ? nullptr : found->second;
}

std::map<int, std::size_t> MergeWindow::choices() const
{
    std::map<int, std::size_t> result;
    for (const auto &[column, box] : m_boxes)
        result[column] = std::size_t(box->currentData().toULongLong());
    return result;
}

void MergeWindow::MergeClick()
{
    // Merges again from the unchanged m_cards, with each differing field taken from the card
    // picked in its box.
    const cardfile::MergeResult merge = cardfile::mergeCards(m_cards, m_kept, choices());
    // The keys of every card but the kept one; writeMerge marks these deleted.
    std::vector<long long> others;
    for (std::size_t card = 0; card < m_cards.size(); ++card)
        if (card != m_kept)
            others.push_back(m_cards[card].id);
    // writeMerge returns the keys of cards that are no longer among the listed ones; an empty
    // result means the merge was written.
    const std::vector<long long> gone = worded(m_wording, QStringLiteral("没有合并名片"), [&] {
        return cardfile::writeMerge(m_cardFilePath, m_cards[m_kept].id, merge.card, others);
    });
    // Nothing was merged, so the window stays open and the list is left as it was.
    if (!gone.empty()) {
        QStringList keys;
        for (const long long key : gone)
            keys.append(QString::number(key));
        Application::instance().MessageBox(
            {QStringLiteral("合并名片"),
             QStringLiteral("名片 %1 已经不在列出的名片中（%2），"
                            "没有合并。请关闭窗口后再查找一次重复名片。")
                 .arg(keys.join(QStringLiteral("、")), changedElsewhere(m_teamStore)),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    // merged() is emitted before accept() closes the dialog.
    emit merged();
    accept();
}
