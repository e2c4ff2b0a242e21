#include "ScanCommands.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardImage.h"
#include "CardPicture.h"
#include "CardWindow.h"
#include "DataSetError.h"
#include "Error.h"
#include "ScanSession.h"
#include "TfrmCardImage.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

using widgets::Application;

namespace {

const QString scanCaption = QStringLiteral("扫描名片");

void say(const QString &caption, const QString &text,
         QMessageBox::Icon icon = QMessageBox::Information)
{
    Application::instance().MessageBox({caption, text, icon, QMessageBox::Ok, QMessageBox::Ok});
}

} // namespace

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

void scanCardsCommand(CardWindow &window)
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
         QFileInfo(window.cardFilePath()).absolutePath()});
    if (!files.isEmpty())
        scanCardFiles(window, files);
}

void scanCardFiles(CardWindow &window, const QStringList &files)
{
    std::vector<scan::ScannedCard> read = widgets::runInBackground(
        scanCaption, QStringLiteral("正在识别名片图像……"),
        [files](widgets::WorkProgress &progress) {
            scan::CardScanner scanner;
            std::vector<scan::ScannedCard> cards;
            const qint64 total = 100 * files.size();
            for (const QString &file : files) {
                const qint64 before = 100 * qint64(cards.size());
                cards.push_back(
                    scan::scanCard(scanner, file, cardfile::maxCardImageBytes, [&](int percent) {
                        progress.report(before + percent, total);
                        return !progress.cancelled();
                    }));
                progress.stopIfCancelled();
            }
            return cards;
        });

    std::vector<scan::ScannedCard> cards;
    QStringList failures;
    for (scan::ScannedCard &card : read) {
        if (card.status == scan::ScanStatus::Done)
            cards.push_back(std::move(card));
        else
            failures.append(card.error);
    }
    if (!failures.isEmpty()) {
        const QString lead = cards.empty() ? QStringLiteral("没有读出名片，什么也没有保存。")
                                           : QStringLiteral("这些图像没有读出名片，已跳过：");
        say(scanCaption, lead + QLatin1Char('\n') + failures.join(QLatin1Char('\n')),
            QMessageBox::Warning);
    }
    if (cards.empty())
        return;
    auto *session = new ScanSession(window, std::move(cards));
    session->start();
}

void viewCardImageCommand(CardWindow &window)
{
    const QString caption = QStringLiteral("查看名片图像");
    if (!window.hasCurrentCard()) {
        say(caption, QStringLiteral("没有名片。"));
        return;
    }
    const qint64 id = window.currentCardId();
    std::optional<cardfile::CardImage> image;
    try {
        image = cardfile::loadCardImage(window.cardFilePath(), id);
    } catch (const cardfile::Error &error) {
        throw dataset::DataSetError(QStringLiteral("无法读取名片图像：") +
                                    cardFileErrorText(error));
    }
    if (!image) {
        say(caption, QStringLiteral("这张名片没有名片图像。"));
        return;
    }
    auto *shown = new TfrmCardImage(&window);
    shown->ShowPicture(QImage::fromData(image->jpeg, "JPEG"));
    shown->ShowCaption(
        QStringLiteral("%1，图像保存于 %2")
            .arg(window.currentCard()[cardfile::column::Name].value_or(QString()),
                 QLocale(QLocale::Chinese, QLocale::China)
                     .toString(image->stored.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"))));
    shown->ShowLines({}, false);
    shown->PlaceBeside(&window);
    shown->show();
}
