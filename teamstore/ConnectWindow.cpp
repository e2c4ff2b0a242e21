#include "ConnectWindow.h"

#include "Application.h"
#include "CardWindow.h"
#include "PasswordKeyring.h"

#include <QSettings>

using widgets::Application;

ConnectWindow::ConnectWindow(CardWindow &main, PasswordKeyring &keyring, QSettings &settings,
                             QWidget *parent)
    : QDialog(parent), m_main(main), m_keyring(keyring), m_settings(settings)
{
    setupUi(this);
    ComboSslMode->addItems(ServerLogin::sslModes());
    ComboSslMode->setCurrentText(ServerLogin().sslmode);
    if (const std::optional<ServerLogin> remembered = ServerLogin::remembered(m_settings)) {
        ServerLogin login = *remembered;
        try {
            login.password = m_keyring.read(login.keyringKey());
        } catch (const KeyringError &error) {
            showKeyringProblem(QStringLiteral("无法从桌面密钥环读取记住的密码（%1）。请输入密码。")
                                   .arg(error.detail));
        }
        fill(login);
        ChkRemember->setChecked(true);
        // Everything but the password is there: the user types it first.
        if (login.password.isEmpty())
            EditPassword->setFocus();
    }
    Application &app = Application::instance();
    connect(ButConnect, &QPushButton::clicked, this,
            [this, &app] { app.Guard([this] { ButConnectClick(); }); });
    connect(ButCancel, &QPushButton::clicked, this, &QDialog::reject);
}

ServerLogin ConnectWindow::login() const
{
    ServerLogin login;
    login.host = EditHost->text().trimmed();
    login.port = SpinPort->value();
    login.database = EditDatabase->text().trimmed();
    login.user = EditUser->text().trimmed();
    login.password = EditPassword->text();
    login.sslmode = ComboSslMode->currentText();
    return login;
}

void ConnectWindow::fill(const ServerLogin &login)
{
    EditHost->setText(login.host);
    SpinPort->setValue(login.port);
    EditDatabase->setText(login.database);
    EditUser->setText(login.user);
    EditPassword->setText(login.password);
    ComboSslMode->setCurrentText(login.sslmode);
}

void ConnectWindow::showKeyringProblem(const QString &text)
{
    LabKeyring->setText(text);
    LabKeyring->setVisible(true);
}

// A failure to connect leaves the window open with every value as typed; the
// card file listed before stays listed.
void ConnectWindow::ButConnectClick()
{
    const ServerLogin chosen = login();
    m_main.openCardFile(chosen.connectionString());
    rememberOrForget(chosen);
    accept();
}

void ConnectWindow::rememberOrForget(const ServerLogin &login)
{
    const std::optional<ServerLogin> before = ServerLogin::remembered(m_settings);
    QString problem;
    try {
        if (!ChkRemember->isChecked()) {
            ServerLogin::forget(m_settings);
            problem = QStringLiteral("已经连接到团队名片库，但是桌面密钥环不可用（%1），"
                                     "以前记住的密码没有删除。");
            if (before)
                m_keyring.remove(before->keyringKey());
            return;
        }
        login.remember(m_settings);
        problem = QStringLiteral("已经连接到团队名片库，但是桌面密钥环不可用（%1），密码没有记住。"
                                 "下次连接时请再输入密码，或者把它写进 ~/.pgpass。");
        if (before && before->keyringKey() != login.keyringKey())
            m_keyring.remove(before->keyringKey());
        // An empty password is not remembered: libpq then looks in ~/.pgpass
        // and PGPASSWORD.
        if (login.password.isEmpty())
            m_keyring.remove(login.keyringKey());
        else
            m_keyring.write(login.keyringKey(), login.password);
    } catch (const KeyringError &error) {
        Application::instance().MessageBox({windowTitle(), problem.arg(error.detail),
                                            QMessageBox::Warning, QMessageBox::Ok,
                                            QMessageBox::Ok});
    }
}
