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
    const scan::CardQrCode code = scan::makeCardQrCode(window.currentCard());
    if (code.image.isNull()) {
        Application::instance().MessageBox(
            {caption, code.error, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    auto *shown = new TfrmQrCode(code, &window);
    shown->show();
}
