#include "DeletedCardsWindow.h"

#include "Application.h"
#include "Card.h"
#include "CardRowsModel.h"
#include "CardTable.h"
#include "Deleted.h"
#include "Purge.h"

#include <QHeaderView>

using widgets::Application;

namespace {

QStringList headers()
{
    QStringList result{QStringLiteral("ID")};
    for (const int column : cardfile::listedColumns)
        result.append(fieldCaption(column));
    result.append(QStringLiteral("删除标记"));
    return result;
}

QString keyList(const std::vector<long long> &keys)
{
    QStringList texts;
    for (const long long key : keys)
        texts.append(QString::number(key));
    return texts.join(QStringLiteral("、"));
}

} // namespace

DeletedCardsWindow::DeletedCardsWindow(const QString &cardFilePath, const QString &teamStore,
                                       CardFileWording wording, QWidget *parent)
    : QDialog(parent), m_cardFilePath(cardFilePath), m_teamStore(teamStore), m_wording(wording),
      m_model(new CardRowsModel(headers(), this))
{
    setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    cardTable->setModel(m_model);
    // Every row is one line high, so the view never measures rows it does
    // not show.
    cardTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cardTable->horizontalHeader()->setStretchLastSection(true);

    const struct
    {
        QPushButton *button;
        void (DeletedCardsWindow::*handler)();
    } wiring[] = {
        {restoreButton, &DeletedCardsWindow::RestoreClick},
        {restoreAllButton, &DeletedCardsWindow::RestoreAllClick},
        {purgeButton, &DeletedCardsWindow::PurgeClick},
    };
    for (const auto &entry : wiring)
        connect(entry.button, &QPushButton::clicked, this, [this, handler = entry.handler] {
            Application::instance().Guard([this, handler] { (this->*handler)(); });
        });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    ReloadDeletedCards();
}

void DeletedCardsWindow::ReloadDeletedCards()
{
    m_model->setRows(worded(m_wording, QStringLiteral("没有读出已删除的名片"),
                            [this] { return cardfile::deletedCards(m_cardFilePath); }));
    const int count = m_model->rowCount();
    countLabel->setText(QStringLiteral("已删除的名片：%1 张").arg(count));
    restoreButton->setEnabled(count > 0);
    restoreAllButton->setEnabled(count > 0);
    purgeButton->setEnabled(count > 0);
    if (count > 0)
        cardTable->setCurrentIndex(m_model->index(0, 0));
}

std::set<long long> DeletedCardsWindow::selectedKeys(const QString &caption)
{
    std::set<long long> keys;
    for (const QModelIndex &row : cardTable->selectionModel()->selectedRows()) {
        const std::string_view key = m_model->rows().cell(std::size_t(row.row()), 0);
        keys.insert(QByteArray(key.data(), qsizetype(key.size())).toLongLong());
    }
    if (keys.empty())
        Application::instance().MessageBox({caption, QStringLiteral("请先选择名片。"),
                                            QMessageBox::Information, QMessageBox::Ok,
                                            QMessageBox::Ok});
    return keys;
}

void DeletedCardsWindow::RestoreClick()
{
    const std::set<long long> keys = selectedKeys(QStringLiteral("恢复"));
    if (keys.empty())
        return;
    const cardfile::RestoreResult result = worded(m_wording, QStringLiteral("没有恢复名片"), [&] {
        return cardfile::restoreCards(m_cardFilePath, keys);
    });
    if (!result.problems.empty()) {
        std::vector<long long> gone;
        for (const cardfile::RestoreProblem &problem : result.problems)
            gone.push_back(problem.id);
        ReloadDeletedCards();
        Application::instance().MessageBox(
            {QStringLiteral("恢复"),
             QStringLiteral("名片 %1 已经不是已删除的名片（%2），没有恢复任何名片。"
                            "列表已经重新读取。")
                 .arg(keyList(gone), changedElsewhere(m_teamStore)),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    ReloadDeletedCards();
    emit cardsChanged();
}

void DeletedCardsWindow::RestoreAllClick()
{
    const int restored = worded(m_wording, QStringLiteral("没有恢复名片"),
                                [this] { return cardfile::restoreAllCards(m_cardFilePath); });
    if (restored == 0 && m_model->rowCount() > 0) {
        Application::instance().MessageBox(
            {QStringLiteral("全部恢复"),
             QStringLiteral("没有标记为“%1”的名片。删除标记为空或其他内容的名片，"
                            "请选中后用“恢复”。")
                 .arg(store::deletedFlag),
             QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    ReloadDeletedCards();
    emit cardsChanged();
}

void DeletedCardsWindow::PurgeClick()
{
    const QString caption = QStringLiteral("永久删除");
    const std::set<long long> keys = selectedKeys(caption);
    if (keys.empty())
        return;
    const QString from = m_teamStore.isEmpty()
                             ? QStringLiteral("名片文件")
                             : QStringLiteral("团队名片库 '%1' ").arg(m_teamStore);
    const auto answer = Application::instance().MessageBox(
        {caption,
         QStringLiteral("确实要把选中的 %1 张名片从%2中永久删除吗？此操作无法撤销，"
                        "删除后不能再恢复。")
             .arg(keys.size())
             .arg(from),
         QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes)
        return;
    const cardfile::PurgeResult result = worded(m_wording, QStringLiteral("没有删除名片"), [&] {
        return cardfile::purgeCards(m_cardFilePath, keys);
    });
    ReloadDeletedCards();
    if (!result.refused.empty()) {
        Application::instance().MessageBox(
            {caption,
             QStringLiteral("名片 %1 已经不是已删除的名片（%2），没有删除任何名片。"
                            "列表已经重新读取。")
                 .arg(keyList(result.refused), changedElsewhere(m_teamStore)),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    emit cardsChanged();
}
