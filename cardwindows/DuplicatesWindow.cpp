#include "DuplicatesWindow.h"

#include "Application.h"
#include "DuplicatesModel.h"
#include "MergeWindow.h"

#include <QHeaderView>

using widgets::Application;

DuplicatesWindow::DuplicatesWindow(const QString &cardFilePath, DuplicateFindings findings,
                                   QWidget *parent)
    : QDialog(parent), m_cardFilePath(cardFilePath),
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
    auto *merge = new MergeWindow(m_cardFilePath, group + 1, m_model->groupCards(group),
                                  m_model->keptCard(group), this);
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
