#include "DuplicatesWindow.h"

#include "Application.h"
#include "DuplicatesModel.h"
#include "MergeWindow.h"

#include <QHeaderView>

using widgets::Application;

DuplicatesWindow::DuplicatesWindow(const QString &cardFilePath, const QString &teamStore,
                                   DuplicateFindings findings, CardFileWording wording,
                                   QWidget *parent)
    : QDialog(parent), m_cardFilePath(cardFilePath), m_teamStore(teamStore), m_wording(wording),
      m_model(new DuplicatesModel(std::move(findings), this))
{
    setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    cardTable->setModel(m_model);
    cardTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cardTable->verticalHeader()->hide();
    cardTable->horizontalHeader()->setStretchLastSection(true);
    connect(keepButton, &QPushButton::clicked, this,
            [this] { Application::instance().Guard([this] { KeepClick(); }); });
    connect(mergeButton, &QPushButton::clicked, this,
            [this] { Application::instance().Guard([this] { MergeClick(); }); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    if (m_model->rowCount() > 0)
        cardTable->setCurrentIndex(m_model->index(0, DuplicatesModel::KeyColumn));
    showSummary();
}

void DuplicatesWindow::showSummary()
{
    const int groups = m_model->groupCount();
    summaryLabel->setText(groups == 0 ? QStringLiteral("没有可能重复的名片。")
                                      : QStringLiteral("%1 组可能重复的名片，共 %2 张。"
                                                       "每组中标为“保留”的名片在合并后保留。")
                                            .arg(groups)
                                            .arg(m_model->rowCount()));
    keepButton->setEnabled(groups > 0);
    mergeButton->setEnabled(groups > 0);
}

void DuplicatesWindow::KeepClick()
{
    const QModelIndex current = cardTable->currentIndex();
    if (current.isValid())
        m_model->keep(current.row());
}

void DuplicatesWindow::MergeClick()
{
    const QModelIndex current = cardTable->currentIndex();
    if (!current.isValid())
        return;
    const int group = m_model->groupOf(current.row());
    const std::vector<long long> ids = m_model->groupIds(group);
    std::vector<cardfile::KeyedCard> cards =
        worded(m_wording, QStringLiteral("没有读出要合并的名片"),
               [&] { return cardfile::readCards(m_cardFilePath, ids); });
    if (cards.size() != ids.size()) {
        Application::instance().MessageBox(
            {QStringLiteral("合并名片"),
             QStringLiteral("这一组中有名片已经不在%1中（%2），"
                            "没有合并。请关闭窗口后再查找一次重复名片。")
                 .arg(m_teamStore.isEmpty() ? QStringLiteral("名片文件")
                                            : QStringLiteral("团队名片库"),
                      changedElsewhere(m_teamStore)),
             QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    auto *merge = new MergeWindow(m_cardFilePath, m_teamStore, group + 1, std::move(cards),
                                  m_model->keptCard(group), m_wording, this);
    connect(merge, &MergeWindow::merged, this, [this, group] {
        m_model->removeGroup(group);
        showSummary();
        if (m_model->rowCount() > 0)
            cardTable->setCurrentIndex(
                m_model->index(std::min(m_model->firstRow(group), m_model->rowCount() - 1),
                               DuplicatesModel::KeyColumn));
        emit cardsChanged();
    });
    merge->show();
}
