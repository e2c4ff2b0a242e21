#include "PrintPdf.h"

#include "Error.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace cardprint {

namespace {

PrintResult writeTo(cardfile::NewFile &file, const QString &target, const PrintPages &pages,
                    const cardfile::Progress &progress)
{
    {
        QPdfWriter writer(&file.device());
        writer.setTitle(layoutName(pages.options().layout));
        writer.setCreator(QStringLiteral("namecards"));
        writer.setPageLayout(pages.pageLayout());
        QPainter painter(&writer);
        paintPages(pages, writer, painter, 0, pages.pageCount(), progress);
    }
    if (file.device().error() != QFileDevice::NoError)
        throw cardfile::Error(cardfile::Error::Kind::CannotWrite, target,
                              file.device().errorString());
    file.commit();
    return {pages.cards().count(), pages.pageCount()};
}

} // namespace

PrintResult writePdf(const PrintPages &pages, const QString &target,
                     cardfile::NewFile::Replace replace, const cardfile::Progress &progress)
{
    cardfile::NewFile file(QFile::encodeName(target), replace);
    return writeTo(file, target, pages, progress);
}

PrintResult writePdf(const QString &path, const CardChoice &choice, const PrintOptions &options,
                     const QString &target, cardfile::NewFile::Replace replace,
                     const cardfile::Progress &progress)
{
    cardfile::NewFile file(QFile::encodeName(target), replace);
    // The reading takes the first half of the bar, the pages the second.
    const auto half = [&progress](bool second) -> cardfile::Progress {
        if (!progress)
            return progress;
        return [&progress, second](qint64 done, qint64 total) {
            const qint64 whole = total > 0 ? total : 1;
            return progress((second ? whole : 0) + std::min(done, whole), 2 * whole);
        };
    };
    auto cards = std::make_shared<const PrintCards>(path, choice, half(false));
    if (cards->count() == 0)
        return {};
    const std::unique_ptr<PrintPages> pages = PrintPages::make(cards, options);
    return writeTo(file, target, *pages, half(true));
}

} // namespace cardprint
