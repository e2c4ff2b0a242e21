/*
 * Runs the commands for scanning card pictures, viewing a card's stored picture and showing the
 * current card as a QR code. A scan lets the user pick image files of the formats this Qt build
 * can read. It recognises them in the background with progress and cancellation, and reports the
 * files that failed. The cards that were read go to a ScanSession, which shows them for checking.
 * Viewing and QR first require a listed card and take it from the main window's current row.
 */
#include "ScanCommands.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardImage.h"
#include "CardPicture.h"
#include "CardQrCode.h"
#include "DBEdit.h"
#include "DataSetError.h"
#include "Error.h"
#include "Field.h"
#include "Query.h"
#include "ScanSession.h"
#include "TfrmCardImage.h"
#include "TfrmMain.h"
#include "TfrmQrCode.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

using widgets::Application;

namespace {

const QString scanCaption = QStringLiteral("扫描名片");

// Shows an information box, or a box with the given icon, that only has an OK button.
void say(const QString &caption, const QString &text,
         QMessageBox::Icon icon = QMessageBox::Information)
{
    Application::instance().MessageBox({caption, text, icon, QMessageBox::Ok, QMessageBox::Ok});
}

// Whether the window lists a card to show; when it lists none, says so.
bool hasCurrentCard(TfrmMain &window, const QString &caption)
{
    // An inactive query or an empty list both count as having no card.
    if (window.ADOQuery1->Active() && !window.ADOQuery1->IsEmpty())
        return true;
    say(caption, QStringLiteral("没有名片。"));
    return false;
}

} // namespace

// Keeps, in the fixed order, only those suffixes QImageReader reports as readable; if no reader
// for webp is present, for example, webp is left out of the dialog filter.
QStringList cardPictureSuffixes()
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList suffixes;
    for (const char *suffix : {"jpg", "jpeg", "png", "bmp", "tif", "tiff", "webp"}) {
        if (readable.contains(QByteArray(suffix)))
            suffixes.append(QString::fromLatin1(suffix));
    }
    return suffixes;
}

void scanCardsCommand(TfrmMain &window)
{
    QStringList patterns;
    for (const QString &suffix : cardPictureSuffixes())
        patterns.append(QStringLiteral("*.") + suffix);
    const QStringList files = Application::instance().FileDialog(
        {widgets::FileDialogContent::Kind::OpenMany,
         scanCaption,
         {QStringLiteral("名片图像 (%1)").arg(patterns.join(QLatin1Char(' '))),
          QStringLiteral("所有文件 (*)")},
         QString(),
         true,
         QFileInfo(window.CardFilePath()).absolutePath()});
    if (!files.isEmpty())
        scanCardFiles(window, files);
}

void scanCardFiles(TfrmMain &window, const QStringList &files)
{
    std::vector<scan::ScannedCard> read = widgets::runInBackground(
        scanCaption, QStringLiteral("正在识别名片图像……"),
        [files](widgets::WorkProgress &progress) {
            scan::CardScanner scanner;
            std::vector<scan::ScannedCard> cards;
            // Each file counts 100 progress units; with three files the total is 300, and the
            // second file at 40% reports 140 of 300.
            const qint64 total = 100 * files.size();
            for (const QString &file : files) {
                // cards already holds one entry per finished file, failed or not, so its size
                // counts the files done.
                const qint64 before = 100 * qint64(cards.size());
                cards.push_back(
                    scan::scanCard(scanner, file, cardfile::maxCardImageBytes, [&](int percent) {
                        progress.report(before + percent, total);
                        // Returning false asks scanCard to stop once the user cancels.
                        return !progress.cancelled();
                    }));
                // Cancellation is also checked between files, after each one finishes.
                progress.stopIfCancelled();
            }
            return cards;
        });

    std::vector<scan::ScannedCard> cards;
    QStringList failures;
    // Cards read in full are kept; each of the others only adds its error text to the report.
    for (scan::ScannedCard &card : read) {
        if (card.status == scan::ScanStatus::Done)
            cards.push_back(std::move(card));
        else
            failures.append(card.error);
    }
    if (!failures.isEmpty()) {
        // The opening line says either that nothing was saved or that the listed images were
        // skipped, depending on whether any card was read.
        const QString lead = cards.empty() ? QStringLiteral("没有读出名片，什么也没有保存。")
                                           : QStringLiteral("这些图像没有读出名片，已跳过：");
        say(scanCaption, lead + QLatin1Char('\n') + failures.join(QLatin1Char('\n')),
            QMessageBox::Warning);
    }
    if (cards.empty())
        return;
    // The session is parented to the window and deletes itself when it ends.
    auto *session = new ScanSession(window, std::move(cards));
    session->start();
}

void viewCardImageCommand(TfrmMain &window)
{
    const QString caption = QStringLiteral("查看名片图像");
    if (!hasCurrentCard(window, caption))
        return;
    const qint64 id = window.ADOQuery1->columnText(QStringLiteral("ID")).toLongLong();
    std::optional<cardfile::CardImage> image;
    try {
        image = cardfile::loadCardImage(window.CardFilePath(), id);
    } catch (const cardfile::Error &error) {
        // A card file error is turned into a DataSetError whose message starts with its own lead
        // text.
        throw dataset::DataSetError(QStringLiteral("无法读取名片图像：") +
                                    cardFileErrorText(error));
    }
    // No value means the card has no stored picture.
    if (!image) {
        say(caption, QStringLiteral("这张名片没有名片图像。"));
        return;
    }
    auto *shown = new TfrmCardImage(&window);
    shown->ShowPicture(QImage::fromData(image->jpeg, "JPEG"));
    // The caption gives the card's name and the local time at which the picture was stored, in a
    // fixed year-month-day hour:minute form.
    shown->ShowCaption(
        QStringLiteral("%1，图像保存于 %2")
            .arg(window.DBEName->text(),
                 QLocale(QLocale::Chinese, QLocale::China)
                     .toString(image->stored.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"))));
    shown->ShowLines({}, false);
    shown->PlaceBeside(&window);
    shown->show();
}

void cardQrCodeCommand(TfrmMain &window)
{
    const QString caption = QStringLiteral("二维码名片");
    if (!hasCurrentCard(window, caption))
        return;
    // The card starts with column::Count empty values; each detail edit's field text is placed at
    // that edit's index.
    cardfile::Card values(cardfile::column::Count);
    const auto &edits = window.detailEdits();
    for (std::size_t i = 0; i < edits.size(); ++i)
        values[i] = window.ADOQuery1->FieldByName(edits[i]->DataField())->AsString();
    const scan::CardQrCode code = scan::makeCardQrCode(values);
    // A null image means the code could not be made; the error text says why.
    if (code.image.isNull()) {
        say(caption, code.error, QMessageBox::Warning);
        return;
    }
    auto *shown = new TfrmQrCode(code, &window);
    shown->show();
}
