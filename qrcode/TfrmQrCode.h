#pragma once

#include "CardQrCode.h"
#include "ui_TfrmQrCode.h"

#include <QWidget>

// 二维码名片: a card as a vCard QR code, with the fields it leaves out for the
// code's capacity, to copy or save as a picture.
class TfrmQrCode : public QWidget, public Ui::TfrmQrCode
{
    Q_OBJECT
public:
    // code must hold a picture.
    TfrmQrCode(const scan::CardQrCode &code, QWidget *parent = nullptr);

    const scan::CardQrCode &code() const { return m_code; }

    void ButCopyClick(QObject *Sender);
    void ButSaveClick(QObject *Sender);

    // The line under the code: which fields were left out, if any.
    static QString leftOutText(const QStringList &leftOut);

private:
    scan::CardQrCode m_code;
};
