#include "PrintWindow.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardGroups.h"
#include "CardTable.h"
#include "DataSetError.h"
#include "Error.h"
#include "ListedCards.h"
#include "PrintFont.h"
#include "PrintPdf.h"

#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

using widgets::Application;
using widgets::FileDialogContent;

namespace {

const QPageSize::PageSizeId papers[] = {QPageSize::A4, QPageSize::A5};

} // namespace

PrintWindow::PrintWindow(const QString &cardFile, const QString &listStatement,
                         const QStringList &listParameters, int listed, bool narrowed,
                         QWidget *parent)
    : QDialog(parent), m_cardFile(cardFile), m_listStatement(listStatement),
      m_listParameters(listParameters), m_narrowed(narrowed)
{
    setupUi(this);
    RadListed->setText(QStringLiteral("列出的名片（%1 张）").arg(listed));
    setSelectedCards({});
    const std::vector<int> defaults = cardprint::PrintOptions::defaultListColumns();
    for (const int column : cardprint::PrintOptions::listColumnChoices()) {
        auto *item = new QListWidgetItem(store::cardColumns()[std::size_t(column)].searchCaption,
                                         LstColumns);
        item->setData(Qt::UserRole, column);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(std::find(defaults.begin(), defaults.end(), column) != defaults.end()
                                ? Qt::Checked
                                : Qt::Unchecked);
    }
    for (const QPageSize::PageSizeId paper : papers)
        CmbPaper->addItem(QPageSize::name(paper));

    Application &app = Application::instance();
    const auto cardsChanged = [this, &app] { app.Guard([this] { CardsChange(); }); };
    for (QRadioButton *button : {RadListed, RadSelected, RadGroup})
        connect(button, &QRadioButton::toggled, this, [cardsChanged](bool on) {
            if (on)
                cardsChanged();
        });
    connect(CmbGroup, &QComboBox::activated, this, [this, cardsChanged] {
        if (RadGroup->isChecked())
            cardsChanged();
        else
            RadGroup->setChecked(true);
    });
    const auto changed = [this, &app] { app.Guard([this] { ChoiceChange(); }); };
    for (QRadioButton *button : {RadList, RadCards, RadLabels, RadPortrait, RadLandscape})
        connect(button, &QRadioButton::toggled, this, [changed](bool on) {
            if (on)
                changed();
        });
    connect(CmbPaper, &QComboBox::activated, this, changed);
    connect(SpnFirstLabel, &QSpinBox::valueChanged, this, changed);
    connect(LstColumns, &QListWidget::itemChanged, this, changed);
    connect(PrvPages, &QPrintPreviewWidget::paintRequested, this, [this, &app](QPrinter *printer) {
        app.Guard([this, printer] { drawPreview(printer); });
    });
    connect(ButPrint, &QPushButton::clicked, this,
            [this, &app] { app.Guard([this] { ButPrintClick(); }); });
    connect(ButPdf, &QPushButton::clicked, this,
            [this, &app] { app.Guard([this] { ButPdfClick(); }); });
    connect(ButClose, &QPushButton::clicked, this, &QDialog::reject);
    showChoices();
}

void PrintWindow::setSelectedCards(const std::vector<long long> &ids)
{
    m_selected = ids;
    RadSelected->setText(QStringLiteral("选中的名片（%1 张）").arg(ids.size()));
    RadSelected->setEnabled(!ids.empty());
}

cardprint::PrintOptions PrintWindow::chosenOptions() const
{
    cardprint::PrintOptions options;
    options.layout = RadCards->isChecked()    ? cardprint::Layout::Cards
                     : RadLabels->isChecked() ? cardprint::Layout::Labels
                                              : cardprint::Layout::PhoneList;
    options.listColumns.clear();
    for (int row = 0; row < LstColumns->count(); ++row)
        if (LstColumns->item(row)->checkState() == Qt::Checked)
            options.listColumns.push_back(LstColumns->item(row)->data(Qt::UserRole).toInt());
    options.paper = papers[std::max(0, CmbPaper->currentIndex())];
    options.orientation =
        RadLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    options.firstLabel = SpnFirstLabel->value() - 1;
    return options;
}

void PrintWindow::showChoices()
{
    const cardprint::Layout layout = chosenOptions().layout;
    GrpColumns->setEnabled(layout == cardprint::Layout::PhoneList);
    GrpPaper->setEnabled(layout != cardprint::Layout::Labels);
    for (QWidget *control :
         {static_cast<QWidget *>(LabFirstLabel), static_cast<QWidget *>(SpnFirstLabel),
          static_cast<QWidget *>(LabFirstLabelEnd)})
        control->setEnabled(layout == cardprint::Layout::Labels);
}

void PrintWindow::Preview()
{
    const QString cardFile = m_cardFile;
    QStringList groups;
    try {
        groups = widgets::runInBackground(
            windowTitle(), QStringLiteral("正在读取分组…"),
            [&cardFile](widgets::WorkProgress &) { return cardfile::groupNames(cardFile); });
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(QStringLiteral("无法读取分组：") + cardFileErrorText(error));
    }
    CmbGroup->clear();
    CmbGroup->addItems(groups);
    RadGroup->setEnabled(!groups.isEmpty());
    CmbGroup->setEnabled(!groups.isEmpty());
    readCards();
    layOut(chosenOptions());
}

void PrintWindow::readCards()
{
    const QString cardFile = m_cardFile;
    const QString statement = m_listStatement;
    const QStringList parameters = m_listParameters;
    const bool narrowed = m_narrowed;
    const bool selected = RadSelected->isChecked();
    const std::vector<long long> selectedIds = m_selected;
    const std::optional<std::vector<long long>> found = m_found;
    const QString group = RadGroup->isChecked() ? CmbGroup->currentText() : QString();
    try {
        m_cards = widgets::runInBackground(
            windowTitle(), QStringLiteral("正在读取名片…"), [&](widgets::WorkProgress &progress) {
                cardprint::CardChoice choice;
                if (!group.isEmpty())
                    choice.ids = cardfile::groupCardIds(cardFile, group);
                else if (selected)
                    choice.ids = selectedIds;
                else if (found)
                    choice.ids = *found;
                else if (narrowed)
                    choice.ids = cardfile::listedKeys(cardFile, statement, parameters, false);
                progress.stopIfCancelled();
                return std::make_shared<const cardprint::PrintCards>(cardFile, choice,
                                                                     progress.callback());
            });
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(QStringLiteral("无法读取要打印的名片：") +
                                    cardFileErrorText(error));
    }
}

void PrintWindow::CardsChange()
{
    readCards();
    layOut(chosenOptions());
}

void PrintWindow::ChoiceChange()
{
    showChoices();
    if (m_cards)
        layOut(chosenOptions());
}

void PrintWindow::layOut(const cardprint::PrintOptions &options)
{
    const std::shared_ptr<const cardprint::PrintCards> cards = m_cards;
    m_pages = widgets::runInBackground(
        windowTitle(), QStringLiteral("正在排版…"), [&](widgets::WorkProgress &progress) {
            return cardprint::PrintPages::make(cards, options, progress.callback());
        });
    const int count = m_pages->pageCount();
    QString text = count == 0
                       ? QStringLiteral("没有要打印的名片")
                       : QStringLiteral("%1 张名片，共 %2 页").arg(cards->count()).arg(count);
    if (count > previewPages)
        text += QStringLiteral("（预览显示前 %1 页）").arg(previewPages);
    if (!cardprint::printFamily().searchable)
        text +=
            QStringLiteral("\n没有找到让 PDF 文字可以搜索的中文字体，请安装 fonts-wqy-microhei。");
    LabPages->setText(text);
    ButPrint->setEnabled(count > 0);
    ButPdf->setEnabled(count > 0);
    PrvPages->updatePreview();
}

void PrintWindow::drawPreview(QPrinter *printer)
{
    if (!m_pages)
        return;
    printer->setFullPage(true);
    printer->setPageLayout(m_pages->pageLayout());
    QPainter painter(printer);
    cardprint::paintPages(*m_pages, *printer, painter, 0,
                          std::min(m_pages->pageCount(), previewPages));
}

void PrintWindow::ButPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(m_pages->pageLayout());
    printer.setDocName(cardprint::layoutName(m_pages->options().layout));
    printer.setFromTo(1, m_pages->pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The paper chosen in the print dialog is the one printed on.
    cardprint::PrintOptions options = m_pages->options();
    const QPageLayout chosen = printer.pageLayout();
    if (chosen.pageSize().id() != options.paper || chosen.orientation() != options.orientation) {
        options.paper = chosen.pageSize().id();
        options.orientation = chosen.orientation();
        layOut(options);
    }
    const int first = printer.printRange() == QPrinter::PageRange ? printer.fromPage() - 1 : 0;
    const int end = printer.printRange() == QPrinter::PageRange
                        ? std::min(printer.toPage(), m_pages->pageCount())
                        : m_pages->pageCount();
    const cardprint::PrintPages &pages = *m_pages;
    widgets::runWork(windowTitle(), QStringLiteral("正在打印…"),
                     [&](widgets::WorkProgress &progress) {
                         QPainter painter;
                         if (!painter.begin(&printer))
                             throw dataset::DataSetError(QStringLiteral("无法开始打印。"));
                         cardprint::paintPages(pages, printer, painter, std::max(0, first), end,
                                               progress.callback());
                     });
}

void PrintWindow::ButPdfClick()
{
    const QString caption = QStringLiteral("导出 PDF");
    const QString target = Application::instance()
                               .FileDialog({FileDialogContent::Kind::Save,
                                            caption,
                                            {QStringLiteral("PDF 文件 (*.pdf)")},
                                            QStringLiteral("pdf"),
                                            true,
                                            dialogFolder(m_cardFile)})
                               .value(0);
    if (target.isEmpty())
        return;
    const cardprint::PrintPages &pages = *m_pages;
    cardprint::PrintResult result;
    try {
        result = widgets::runInBackground(
            caption, QStringLiteral("正在导出 PDF…"), [&](widgets::WorkProgress &progress) {
                return cardprint::writePdf(pages, target, cardfile::NewFile::Replace::Allowed,
                                           progress.callback());
            });
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(QStringLiteral("没有导出 PDF：") + cardFileErrorText(error));
    }
    Application::instance().MessageBox({caption,
                                        QStringLiteral("导出了 %1 张名片（%2 页）到 '%3'。")
                                            .arg(result.cards)
                                            .arg(result.pages)
                                            .arg(QDir::toNativeSeparators(target)),
                                        QMessageBox::Information, QMessageBox::Ok,
                                        QMessageBox::Ok});
}
