#include "ExportWindow.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "DataSetError.h"
#include "Error.h"
#include "ListedCards.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

using cardfile::ExportOptions;
using widgets::Application;
using widgets::FileDialogContent;

ExportWindow::ExportWindow(const QString &cardFile, const QString &listStatement, int listed,
                           bool narrowed, QWidget *parent)
    : QDialog(parent), m_cardFile(cardFile), m_listStatement(listStatement)
{
    setupUi(this);
    LabCards->setText(QStringLiteral("列出了 %1 张名片").arg(listed));
    ChkListed->setChecked(narrowed);
    Application &app = Application::instance();
    connect(ButExport, &QPushButton::clicked, this,
            [this, &app] { app.Guard([this] { ButExportClick(); }); });
    connect(ButClose, &QPushButton::clicked, this, &QDialog::reject);
}

void ExportWindow::setSelectedCards(const std::vector<long long> &ids)
{
    m_selected = ids;
    setWindowTitle(QStringLiteral("导出选中的名片"));
    LabCards->setText(QStringLiteral("选中了 %1 张名片").arg(ids.size()));
    ChkListed->hide();
    ChkDeleted->setChecked(false);
    ChkDeleted->hide();
}

const QStringList &ExportWindow::fileTypes()
{
    static const QStringList types{QStringLiteral("CSV（UTF-8，用于 Excel 和 WPS） (*.csv)"),
                                   QStringLiteral("CSV（GB18030，用于较旧的电子表格） (*.csv)"),
                                   QStringLiteral("vCard 3.0（用于手机和邮件程序） (*.vcf)")};
    return types;
}

void ExportWindow::ButExportClick()
{
    const QString caption = windowTitle();
    QString type;
    QString target = Application::instance()
                         .FileDialog({FileDialogContent::Kind::Save, caption, fileTypes(),
                                      QString(), true, dialogFolder(m_cardFile)},
                                     &type)
                         .value(0);
    if (target.isEmpty())
        return;
    ExportOptions options;
    const int typeIndex = std::max(0, int(fileTypes().indexOf(type)));
    options.format = typeIndex == 2 ? ExportOptions::Format::VCard : ExportOptions::Format::Csv;
    options.encoding = typeIndex == 1 ? cardfile::CsvWriter::Encoding::Gb18030
                                      : cardfile::CsvWriter::Encoding::Utf8;
    options.withDeleted = ChkDeleted->isChecked();
    // A name typed without a suffix gets its type's; the dialog asked about
    // the name as typed, so a file of the full name is asked about here.
    if (QFileInfo(target).suffix().isEmpty()) {
        target += typeIndex == 2 ? QStringLiteral(".vcf") : QStringLiteral(".csv");
        if (QFileInfo::exists(target) &&
            Application::instance().MessageBox(
                {caption,
                 QStringLiteral("已经有文件 '%1'。要替换它吗？")
                     .arg(QDir::toNativeSeparators(target)),
                 QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) !=
                QMessageBox::Yes)
            return;
    }
    const bool listedOnly = !m_selected && ChkListed->isChecked();
    const std::optional<std::vector<long long>> selected = m_selected;
    const std::optional<std::vector<long long>> found = m_found;
    const QString cardFile = m_cardFile;
    const QString statement = m_listStatement;
    const QStringList parameters = m_listParameters;
    try {
        const cardfile::ExportResult result = widgets::runInBackground(
            caption, QStringLiteral("正在导出名片…"), [&](widgets::WorkProgress &progress) {
                ExportOptions chosen = options;
                if (selected)
                    chosen.ids = selected;
                if (listedOnly)
                    chosen.ids = found ? *found
                                       : cardfile::listedKeys(cardFile, statement, parameters,
                                                              chosen.withDeleted);
                return cardfile::exportCards(cardFile, target, cardfile::NewFile::Replace::Allowed,
                                             chosen, progress.callback());
            });
        m_exported = result.cards;
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(QStringLiteral("没有导出名片：") + cardFileErrorText(error));
    }
    m_target = target;
    accept();
}
