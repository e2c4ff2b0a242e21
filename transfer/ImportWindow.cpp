#include "ImportWindow.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardTable.h"
#include "DataSetError.h"
#include "Error.h"
#include "JetReader.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <algorithm>

using cardfile::ImportResult;
using cardfile::SourceColumn;
using cardfile::SourceResult;
using widgets::Application;

namespace {

// The encodings of the box, after 自动.
const cardfile::TextEncoding boxEncodings[] = {
    cardfile::TextEncoding::Utf8, cardfile::TextEncoding::Gb18030, cardfile::TextEncoding::Big5,
    cardfile::TextEncoding::Utf16Le};

// A mapping box's choice that leaves the column as the file's headers map it
// (a part of the name, a typed phone).
constexpr int asTheHeaderSays = -2;

QString fieldCaption(int column)
{
    const dataset::FieldDef &field = store::cardColumns()[std::size_t(column)];
    return field.searchCaption.isEmpty() ? field.fieldName : field.searchCaption;
}

// The columns the grid shows, in its order.
std::vector<int> gridColumns()
{
    std::vector<int> columns;
    for (std::size_t c = 0; c < store::cardColumns().size(); ++c)
        if (store::cardColumns()[c].visible)
            columns.push_back(int(c));
    return columns;
}

QString gridTitle(int column)
{
    const dataset::FieldDef &field = store::cardColumns()[std::size_t(column)];
    return field.displayLabel.isEmpty() ? field.fieldName : field.displayLabel;
}

// An Access 97 file's text read in a charset other than the code page it
// declares: which, and why.
QString accessTextCharset(const SourceResult &source, bool given)
{
    if (source.textCharset.isEmpty() ||
        source.textCharset == QStringLiteral("CP%1").arg(source.declaredCodePage))
        return QString();
    const QString why =
        given ? QStringLiteral("指定")
        : source.declaredCodePage == 0
            ? QStringLiteral("文件没有声明代码页")
            : QStringLiteral("无法解码文件声明的代码页 %1").arg(source.declaredCodePage);
    return QStringLiteral("，文字按 %1 读取（%2）").arg(source.textCharset, why);
}

QString formatText(const SourceResult &source, bool encodingGiven)
{
    static const char *const hows[] = {"指定", "字节顺序标记", "自动识别", "自动识别", "推测"};
    if (source.format == cardfile::SourceFormat::Access)
        return QStringLiteral("Access 数据库，表 %1").arg(source.table) +
               accessTextCharset(source, encodingGiven);
    const QString format = source.format == cardfile::SourceFormat::VCard ? QStringLiteral("vCard")
                                                                          : QStringLiteral("CSV");
    return QStringLiteral("%1，%2（%3）")
        .arg(format, cardfile::encodingName(source.encoding.encoding),
             QString::fromUtf8(hows[int(source.encoding.how)]));
}

QString targetText(const SourceColumn &column)
{
    switch (column.target) {
    case SourceColumn::Target::GivenName:
        return QStringLiteral("姓名（名）");
    case SourceColumn::Target::FamilyName:
        return QStringLiteral("姓名（姓）");
    case SourceColumn::Target::NameWithoutFn:
        return QStringLiteral("姓名（N）");
    case SourceColumn::Target::ByType:
        return QStringLiteral("按类型");
    case SourceColumn::Target::Groups:
        return QStringLiteral("分组");
    case SourceColumn::Target::Column:
    case SourceColumn::Target::None:
        break;
    }
    return QString();
}

// A source's name in the lists, when there are several.
QString sourcePrefix(const ImportResult &result, const SourceResult &source)
{
    return result.sources.size() > 1 ? QFileInfo(source.path).fileName() + QStringLiteral("：")
                                     : QString();
}

} // namespace

ImportWindow::ImportWindow(const QString &cardFile, const QStringList &sources, QWidget *parent)
    : QDialog(parent), m_cardFile(cardFile), m_sources(sources)
{
    setupUi(this);
    QStringList names;
    for (const QString &source : sources)
        names.append(QDir::toNativeSeparators(source));
    LabFiles->setText(QStringLiteral("文件：") + names.join(QStringLiteral("；")));
    TblMapping->setTabKeyNavigation(false);
    TblMapping->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TblMapping->horizontalHeader()->setStretchLastSection(true);
    const std::vector<int> columns = gridColumns();
    TblPreview->setColumnCount(int(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c)
        TblPreview->setHorizontalHeaderItem(int(c), new QTableWidgetItem(gridTitle(columns[c])));

    Application &app = Application::instance();
    connect(CmbEncoding, qOverload<int>(&QComboBox::activated), this,
            [this, &app] { app.Guard([this] { Preview(); }); });
    connect(CmbTable, qOverload<int>(&QComboBox::activated), this, [this, &app] {
        app.Guard([this] {
            m_mapping.clear();
            Preview();
        });
    });
    connect(ChkCut, &QCheckBox::toggled, this, [this, &app] { app.Guard([this] { Preview(); }); });
    connect(ButImport, &QPushButton::clicked, this,
            [this, &app] { app.Guard([this] { ButImportClick(); }); });
    connect(ButClose, &QPushButton::clicked, this, &QDialog::reject);
}

cardfile::ImportOptions ImportWindow::options() const
{
    cardfile::ImportOptions options;
    if (CmbEncoding->currentIndex() > 0)
        options.encoding = boxEncodings[CmbEncoding->currentIndex() - 1];
    options.mapping.byIndex = m_mapping;
    options.indexedFormat = m_mappedFormat;
    options.table = CmbTable->currentText();
    options.cut = ChkCut->isChecked();
    return options;
}

void ImportWindow::Preview()
{
    cardfile::ImportOptions preview = options();
    preview.dryRun = true;
    preview.firstCards = previewCards;
    preview.readLimit = previewCards;
    // The format and encoding of each file, known before its cards are read,
    // and of a file that fails what it gave (its columns, to map one to the
    // name): shown when the reading fails.
    std::vector<SourceResult> opened;
    preview.sourceOpened = [&opened](const SourceResult &source) { opened.push_back(source); };
    preview.sourceFailed = [&opened](const SourceResult &source) {
        if (!opened.empty() && opened.back().path == source.path)
            opened.back() = source;
        else
            opened.push_back(source);
    };
    const QString cardFile = m_cardFile;
    const QStringList sources = m_sources;
    try {
        const ImportResult result = widgets::runInBackground(
            windowTitle(), QStringLiteral("正在读取要导入的文件…"),
            [&](widgets::WorkProgress &progress) {
                return cardfile::importCards(cardFile, sources, preview, progress.callback());
            });
        ShowResult(result);
        ButImport->setEnabled(true);
        // An Access file's text is not found: it is UTF-16, or in the code
        // page the file declares unless the user gives another.
        const cardfile::TextEncoding first = result.sources.front().encoding.encoding;
        const bool same = std::all_of(result.sources.begin(), result.sources.end(),
                                      [first](const SourceResult &source) {
                                          return source.format != cardfile::SourceFormat::Access &&
                                                 source.encoding.encoding == first;
                                      });
        m_foundEncoding = same ? std::optional(first) : std::nullopt;
    } catch (const cardfile::JetError &error) {
        // An Access file without the old program's table: the user picks one
        // of its tables, the first to begin with.
        if (error.kind() != cardfile::JetError::Kind::NoSuchTable || CmbTable->count() > 0 ||
            error.tables().isEmpty())
            throw;
        ShowTables(error.tables(), error.tables().first());
        Preview();
    } catch (const cardfile::Error &error) {
        // The window stays, so that another encoding or mapping may read the
        // files; nothing can be imported as they read now.
        m_foundEncoding.reset();
        ImportResult failed;
        failed.sources = std::move(opened);
        ShowResult(failed);
        LstProblems->addItem(cardFileErrorText(error));
        LabCounts->setText(QStringLiteral("无法读取要导入的文件"));
        ButImport->setEnabled(false);
    }
}

void ImportWindow::ButImportClick()
{
    cardfile::ImportOptions import = options();
    if (!import.encoding)
        import.encoding = m_foundEncoding;
    const QString cardFile = m_cardFile;
    const QStringList sources = m_sources;
    std::optional<ImportResult> result;
    try {
        result = widgets::runInBackground(
            windowTitle(), QStringLiteral("正在导入名片…"), [&](widgets::WorkProgress &progress) {
                return cardfile::importCards(cardFile, sources, import, progress.callback());
            });
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(QStringLiteral("没有导入名片：") + cardFileErrorText(error));
    }
    if (result->imported) {
        m_imported = std::move(result);
        accept();
        return;
    }
    // Values too long for their fields: nothing was written. The window now
    // lists every one of them.
    ShowProblems(*result);
    ShowCounts(*result);
    int tooLong = 0;
    for (const SourceResult &source : result->sources)
        tooLong += int(source.tooLong.size());
    Application::instance().MessageBox(
        {windowTitle(),
         QStringLiteral("没有导入任何名片：有 %1 项内容超过了字段的长度。"
                        "勾选“截断过长的内容”可以截断它们后导入。")
             .arg(tooLong),
         QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
}

void ImportWindow::ShowTables(const QStringList &tables, const QString &current)
{
    CmbTable->clear();
    CmbTable->addItems(tables);
    CmbTable->setCurrentIndex(int(tables.indexOf(current)));
    LabTable->setVisible(true);
    CmbTable->setVisible(true);
}

void ImportWindow::ShowResult(const ImportResult &result)
{
    if (CmbTable->count() == 0)
        for (const SourceResult &source : result.sources)
            if (source.format == cardfile::SourceFormat::Access) {
                ShowTables(source.tables, source.table);
                break;
            }
    QStringList formats;
    const bool encodingGiven = CmbEncoding->currentIndex() > 0;
    for (const SourceResult &source : result.sources)
        formats.append(sourcePrefix(result, source) + formatText(source, encodingGiven));
    LabFormat->setText(QStringLiteral("格式：") + formats.join(QStringLiteral("；")));
    ShowMapping(result);
    ShowPreview(result);
    ShowProblems(result);
    ShowCounts(result);
}

// The columns of the first CSV file or Access table, else of the first file;
// the choices apply by their place to the columns of every source of that
// format.
void ImportWindow::ShowMapping(const ImportResult &result)
{
    if (result.sources.empty()) {
        TblMapping->setRowCount(0);
        return;
    }
    const SourceResult *shown = &result.sources.front();
    for (const SourceResult &source : result.sources)
        if (source.format != cardfile::SourceFormat::VCard) {
            shown = &source;
            break;
        }
    if (shown->format != m_mappedFormat) {
        m_mappedFormat = shown->format;
        m_mapping.clear();
    }
    TblMapping->setRowCount(int(shown->columns.size()));
    for (std::size_t r = 0; r < shown->columns.size(); ++r) {
        const SourceColumn &column = shown->columns[r];
        const int row = int(r);
        TblMapping->setItem(row, 0, new QTableWidgetItem(column.source));
        TblMapping->setItem(row, 1, new QTableWidgetItem(column.sample));
        auto *box = new QComboBox;
        box->setAccessibleName(QStringLiteral("“%1”导入到").arg(column.source));
        const QString special = targetText(column);
        if (!special.isEmpty())
            box->addItem(special, asTheHeaderSays);
        box->addItem(QStringLiteral("不导入"), -1);
        for (int c = 0; c < cardfile::column::Del; ++c)
            box->addItem(fieldCaption(c), c);
        // An Access table's deletion mark, which its cards keep.
        if (column.target == SourceColumn::Target::Column && column.column == cardfile::column::Del)
            box->addItem(QStringLiteral("删除标记"), cardfile::column::Del);
        const int current = column.target == SourceColumn::Target::Column ? column.column
                            : special.isEmpty()                           ? -1
                                                                          : asTheHeaderSays;
        box->setCurrentIndex(box->findData(current));
        // The columns of a vCard are its properties: they go where they say.
        box->setEnabled(column.index >= 0);
        const int index = column.index;
        connect(box, qOverload<int>(&QComboBox::activated), this,
                [this, box, index] { MappingChanged(index, box->currentData().toInt()); });
        TblMapping->setCellWidget(row, 2, box);
    }
}

void ImportWindow::MappingChanged(int sourceIndex, int choice)
{
    if (choice == asTheHeaderSays)
        m_mapping.erase(sourceIndex);
    else
        m_mapping[sourceIndex] = choice;
    // The preview makes the boxes anew: not while this one is emitting.
    QMetaObject::invokeMethod(
        this, [this] { Application::instance().Guard([this] { Preview(); }); },
        Qt::QueuedConnection);
}

void ImportWindow::ShowPreview(const ImportResult &result)
{
    const std::vector<int> columns = gridColumns();
    int rows = 0;
    for (const SourceResult &source : result.sources)
        rows += int(source.firstCards.size());
    TblPreview->setRowCount(rows);
    int row = 0;
    for (const SourceResult &source : result.sources)
        for (const cardfile::FirstCard &first : source.firstCards) {
            const cardfile::Card &shown = first.saved ? *first.saved : first.read;
            const QString number = QString::number(first.number);
            TblPreview->setVerticalHeaderItem(
                row,
                new QTableWidgetItem(first.saved ? number : number + QStringLiteral("（拒绝）")));
            for (std::size_t c = 0; c < columns.size(); ++c) {
                auto *item =
                    new QTableWidgetItem(shown[std::size_t(columns[c])].value_or(QString()));
                if (!first.saved)
                    item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
                TblPreview->setItem(row, int(c), item);
            }
            ++row;
        }
}

void ImportWindow::ShowProblems(const ImportResult &result)
{
    LstProblems->clear();
    QStringList lines;
    int more = 0;
    const auto add = [&lines, &more](const QString &line) {
        if (lines.size() < listedProblems)
            lines.append(line);
        else
            ++more;
    };
    for (const SourceResult &source : result.sources) {
        const QString prefix = sourcePrefix(result, source);
        for (const cardfile::ValueProblem &problem : source.tooLong)
            add(prefix + QStringLiteral("第 %1 张名片的").arg(problem.number) +
                tooLongText(problem.tooLong));
        for (const cardfile::ValueProblem &problem : source.cuts)
            add(prefix + QStringLiteral("第 %1 张名片的").arg(problem.number) +
                tooLongText(problem.tooLong) +
                QStringLiteral("，截为“%1”").arg(problem.cutTo.value_or(QString())));
    }
    if (more > 0)
        lines.append(QStringLiteral("还有 %1 项").arg(more));
    LstProblems->addItems(lines);
}

void ImportWindow::ShowCounts(const ImportResult &result)
{
    int read = 0;
    int accepted = 0;
    int refused = 0;
    bool complete = true;
    for (const SourceResult &source : result.sources) {
        read += source.read;
        accepted += source.accepted;
        refused += source.refused;
        complete = complete && source.complete;
    }
    LabCounts->setText(
        complete
            ? QStringLiteral("共 %1 张名片：可导入 %2 张，拒绝 %3 张")
                  .arg(read)
                  .arg(accepted)
                  .arg(refused)
            : QStringLiteral("预览了前 %1 张名片：可导入 %2 张，拒绝 %3 张；其余的名片在导入时检查")
                  .arg(read)
                  .arg(accepted)
                  .arg(refused));
}

QString importedText(const ImportResult &result)
{
    int accepted = 0;
    int refused = 0;
    for (const SourceResult &source : result.sources) {
        accepted += source.accepted;
        refused += source.refused;
    }
    return QStringLiteral("导入了 %1 张名片，拒绝了 %2 张。").arg(accepted).arg(refused);
}
