#include "CardQrCodeCommand.h"

#include "Application.h"
#include "CardQrCode.h"
#include "CardWindow.h"
#include "TfrmQrCode.h"

using widgets::Application;

void cardQrCodeCommand(CardWindow &window)
{
    const QString caption = QStringLiteral("二维码名片");
    if (!window.hasCurrentCard()) {
        Application::instance().MessageBox({caption, QStringLiteral("没有名片。"),
                                            QMessageBox::Information, QMessageBox::Ok,
                                            QMessageBox::Ok});
        return;
    }
    const cardfile::Card card = window.currentCard();
    scan::CardValues values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = card[i].value_or(QString());
    const scan::CardQrCode code = scan::makeCardQrCode(values);
    if (code.image.isNull()) {
        Application::instance().MessageBox(
            {caption, code.error, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    auto *shown = new TfrmQrCode(code, &window);
    shown->show();
}
