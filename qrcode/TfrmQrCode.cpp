#include "TfrmQrCode.h"

#include "Application.h"
#include "DataSetError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>

using widgets::Application;

TfrmQrCode::TfrmQrCode(const scan::CardQrCode &code, QWidget *parent)
    : QWidget(parent, Qt::Window), m_code(code)
{
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Shown at the most whole pixels per module that fit, so that the
    // modules stay sharp: a camera reads the code off the screen.
    const int modules = 17 + 4 * code.version + 8;
    const int side = modules * qMax(1, qMin(ImgCode->width(), ImgCode->height()) / modules);
    ImgCode->setPixmap(QPixmap::fromImage(
        code.image.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)));
    LabLeftOut->setText(leftOutText(code.leftOut));
    connect(ButCopy, &QPushButton::clicked, this,
            [this] { Application::instance().Guard([this] { ButCopyClick(ButCopy); }); });
    connect(ButSave, &QPushButton::clicked, this,
            [this] { Application::instance().Guard([this] { ButSaveClick(ButSave); }); });
}

QString TfrmQrCode::leftOutText(const QStringList &leftOut)
{
    if (leftOut.isEmpty())
        return QStringLiteral("名片的全部内容都在二维码中。");
    return QStringLiteral("二维码放不下整张名片，略去了：%1。")
        .arg(leftOut.join(QStringLiteral("、")));
}

void TfrmQrCode::ButCopyClick(QObject *)
{
    QGuiApplication::clipboard()->setImage(m_code.image);
}

void TfrmQrCode::ButSaveClick(QObject *)
{
    const QString path = Application::instance()
                             .FileDialog({widgets::FileDialogContent::Kind::Save,
                                          QStringLiteral("保存图片"),
                                          {QStringLiteral("PNG 图像 (*.png)")},
                                          QStringLiteral("png"),
                                          true,
                                          QString()})
                             .value(0);
    if (path.isEmpty())
        return;
    if (!m_code.image.save(path, "PNG"))
        throw dataset::DataSetError(
            QStringLiteral("无法把二维码图片保存到 '%1'，请检查文件夹是否可写、磁盘是否已满。")
                .arg(path));
}
