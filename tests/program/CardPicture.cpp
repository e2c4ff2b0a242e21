// Draws a business card carrying its fields in a QR code, for the program
// tests that scan one: program_card_picture OUT CAPTION=VALUE...

#include "CardQrCode.h"

#include <QGuiApplication>
#include <QPainter>
#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: program_card_picture OUT CAPTION=VALUE...\n", stderr);
        return 2;
    }
    cardfile::Card card(cardfile::column::Count);
    for (const QString &pair : arguments.mid(1)) {
        for (int f = 0; f < cardfile::column::Del; ++f) {
            if (cardfile::columnCaption(f) == pair.section(QLatin1Char('='), 0, 0))
                card[std::size_t(f)] = pair.section(QLatin1Char('='), 1);
        }
    }
    QImage picture(1050, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.drawText(QPoint(60, 140), card[cardfile::column::Name].value_or(QString()));
    font.setPixelSize(30);
    painter.setFont(font);
    painter.drawText(QPoint(60, 230), card[cardfile::column::Dept].value_or(QString()));
    painter.drawImage(QRect(580, 120, 420, 420), scan::makeCardQrCode(card, 4).image);
    painter.end();
    return picture.save(arguments.first()) ? 0 : 1;
}
