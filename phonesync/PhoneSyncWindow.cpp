#include "PhoneSyncWindow.h"

#include "Application.h"
#include "BackgroundWork.h"
#include "CardFileMessages.h"
#include "CardFileWording.h"
#include "CardSync.h"
#include "CardWindow.h"
#include "DavClient.h"
#include "DavError.h"
#include "Discovery.h"
#include "PasswordKeyring.h"
#include "PhoneAccount.h"
#include "PhoneAutoSync.h"

#include <QSettings>

using widgets::Application;

namespace {

const QString caption = QStringLiteral("与手机同步");

} // namespace

PhoneSyncWindow::PhoneSyncWindow(CardWindow &main, PasswordKeyring &keyring, QSettings &settings,
                                 PhoneAutoSync *autoSync, QWidget *parent)
    : QDialog(parent), m_main(main), m_keyring(keyring), m_settings(settings), m_autoSync(autoSync)
{
    setupUi(this);
    const PhoneAccount kept = PhoneAccount::load(m_settings);
    EditServer->setText(kept.server);
    EditUser->setText(kept.user);
    ChkRemember->setChecked(kept.rememberPassword);
    ChkAuto->setChecked(kept.autoSync);
    if (!kept.book.isEmpty()) {
        ComboBook->addItem(QUrl(kept.book).toDisplayString(), kept.book);
        m_foundFor = kept.server;
    }
    if (kept.rememberPassword) {
        try {
            EditPassword->setText(m_keyring.read(kept.keyringKey()));
        } catch (const KeyringError &error) {
            LabKeyring->setText(QStringLiteral("无法从桌面密钥环读取记住的密码（%1）。请输入密码。")
                                    .arg(error.detail));
            LabKeyring->setVisible(true);
        }
    }
    showLastSync();

    Application &app = Application::instance();
    connect(ButFind, &QPushButton::clicked, this,
            [this, &app] { app.Guard([this] { ButFindClick(); }); });
    connect(ButSync, &QPushButton::clicked, this,
            [this, &app] { app.Guard([this] { ButSyncClick(); }); });
    connect(ButClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ComboBook, &QComboBox::currentIndexChanged, this, [this] { showLastSync(); });
    connect(ChkAuto, &QCheckBox::toggled, this, [this, &app](bool on) {
        app.Guard([this, on] {
            PhoneAccount kept = PhoneAccount::load(m_settings);
            kept.autoSync = on;
            kept.save(m_settings);
            if (m_autoSync)
                m_autoSync->setEnabled(on);
        });
    });
}

PhoneAccount PhoneSyncWindow::account() const
{
    PhoneAccount account;
    account.server = EditServer->text().trimmed();
    account.user = EditUser->text().trimmed();
    account.book = ComboBook->currentData().toString();
    account.rememberPassword = ChkRemember->isChecked();
    account.autoSync = ChkAuto->isChecked();
    return account;
}

carddav::SyncAccount PhoneSyncWindow::login() const
{
    carddav::SyncAccount login;
    login.book = QUrl(ComboBook->currentData().toString());
    login.user = EditUser->text().trimmed();
    login.password = EditPassword->text();
    return login;
}

void PhoneSyncWindow::warn(const QString &text)
{
    Application::instance().MessageBox(
        {caption, text, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
}

bool PhoneSyncWindow::findBooks()
{
    const QString server = EditServer->text().trimmed();
    std::vector<carddav::AddressBook> books;
    try {
        const QUrl address = carddav::checkedAddress(server);
        const QString user = EditUser->text().trimmed();
        const QString password = EditPassword->text();
        books = widgets::runInBackground(
            caption, QStringLiteral("正在查找通讯录…"), [&](widgets::WorkProgress &progress) {
                carddav::DavClient client(user, password,
                                          [&progress] { return progress.cancelled(); });
                return carddav::findAddressBooks(client, address);
            });
    } catch (const carddav::DavError &error) {
        warn(error.text);
        return false;
    }
    ComboBook->clear();
    for (const carddav::AddressBook &book : books)
        ComboBook->addItem(
            book.name.isEmpty()
                ? book.url.toDisplayString()
                : QStringLiteral("%1（%2）").arg(book.name, book.url.toDisplayString()),
            book.url.toString());
    m_foundFor = server;
    keep();
    return true;
}

void PhoneSyncWindow::ButFindClick()
{
    if (findBooks() && ComboBook->count() > 1)
        ComboBook->setFocus();
}

bool PhoneSyncWindow::syncedBefore() const
{
    const std::optional<carddav::LastSync> last =
        worded(cardFileErrorText, QStringLiteral("没有读出上次同步"),
               [this] { return carddav::lastSync(m_main.cardFilePath()); });
    return last && last->finished.isValid() && last->book == ComboBook->currentData().toString();
}

void PhoneSyncWindow::showLastSync()
{
    std::optional<carddav::LastSync> last;
    try {
        last = carddav::lastSync(m_main.cardFilePath());
    } catch (const std::exception &) {
        last.reset();
    }
    const bool synced =
        last && last->finished.isValid() && last->book == ComboBook->currentData().toString();
    GroupFirst->setEnabled(!synced);
    QString text = synced ? QStringLiteral("上次同步：%1，发送 %2，接收 %3，删除 %4，冲突 %5。")
                                .arg(QLocale::system().toString(last->finished.toLocalTime(),
                                                                QStringLiteral("yyyy-MM-dd HH:mm")))
                                .arg(last->sent)
                                .arg(last->received)
                                .arg(last->deleted)
                                .arg(last->conflicts)
                          : QStringLiteral("这个名片文件还没有和这个通讯录同步过。");
    if (m_autoSync && !m_autoSync->problem().isEmpty())
        text += QStringLiteral("\n自动同步：") + m_autoSync->problem();
    LabLast->setText(text);
}

void PhoneSyncWindow::keep()
{
    const PhoneAccount chosen = account();
    const PhoneAccount before = PhoneAccount::load(m_settings);
    chosen.save(m_settings);
    try {
        if (before.keyringKey() != chosen.keyringKey() || !chosen.rememberPassword)
            m_keyring.remove(before.keyringKey());
        if (chosen.rememberPassword)
            m_keyring.write(chosen.keyringKey(), EditPassword->text());
    } catch (const KeyringError &error) {
        LabKeyring->setText(
            QStringLiteral("桌面密钥环不可用（%1），密码没有记住。").arg(error.detail));
        LabKeyring->setVisible(true);
    }
}

void PhoneSyncWindow::showConflicts(const carddav::SyncReport &report)
{
    if (report.conflicts.empty())
        return;
    QStringList cards;
    for (const carddav::SyncConflict &conflict : report.conflicts)
        cards.append(QStringLiteral("“%1”（ID %2，这里的版本保留为已删除的名片 ID %3）")
                         .arg(conflict.name)
                         .arg(conflict.card)
                         .arg(conflict.keptCopy));
    Application::instance().MessageBox(
        {caption,
         QStringLiteral("%1 张名片在这里和服务器上都改过：服务器上的版本成为名片，这里的版本作为"
                        "已删除的名片保留在旁边，可以在“已删除的名片…”里恢复。\n%2")
             .arg(report.conflicts.size())
             .arg(cards.join(QLatin1Char('\n'))),
         QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok});
}

void PhoneSyncWindow::ButSyncClick()
{
    if (m_autoSync && m_autoSync->running()) {
        warn(QStringLiteral("自动同步正在进行，请稍后再试。"));
        return;
    }
    if (ComboBook->count() == 0 || m_foundFor != EditServer->text().trimmed()) {
        if (!findBooks())
            return;
        if (ComboBook->count() > 1) {
            warn(QStringLiteral("服务器上有 %1 个通讯录：请在“通讯录”里选一个，再按“立即同步”。")
                     .arg(ComboBook->count()));
            ComboBook->setFocus();
            return;
        }
    }
    carddav::FirstSync first = carddav::FirstSync::Unchosen;
    if (!syncedBefore()) {
        if (RadioUpload->isChecked())
            first = carddav::FirstSync::Upload;
        else if (RadioDownload->isChecked())
            first = carddav::FirstSync::Download;
        else if (RadioBoth->isChecked())
            first = carddav::FirstSync::Both;
        else {
            warn(QStringLiteral("这个名片文件还没有和这个通讯录同步过：请先在“第一次同步时”里选择"
                                "名片的去向。"));
            return;
        }
    }
    keep();
    const QString path = m_main.cardFilePath();
    const carddav::SyncAccount account = login();
    std::optional<carddav::SyncReport> report;
    try {
        report = worded(cardFileErrorText, QStringLiteral("没有同步名片"), [&] {
            return widgets::runInBackground(caption, QStringLiteral("正在与通讯录同步名片…"),
                                            [&](widgets::WorkProgress &progress) {
                                                return carddav::syncCards(path, account, first,
                                                                          progress.callback());
                                            });
        });
    } catch (const carddav::DavError &error) {
        m_main.reloadCards();
        showLastSync();
        warn(error.text);
        return;
    } catch (const dataset::Abort &) {
        // What was done before 取消 stays done, paired on both sides.
        m_main.reloadCards();
        showLastSync();
        LabLast->setText(
            LabLast->text() +
            QStringLiteral("\n同步已取消：已经同步的名片两边一致，下次同步接着进行。"));
        return;
    }
    m_main.reloadCards();
    showLastSync();
    showConflicts(*report);
}
