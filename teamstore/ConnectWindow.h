#pragma once

#include "ServerLogin.h"
#include "ui_ConnectWindow.h"

#include <QDialog>

class PasswordKeyring;
class QSettings;
class CardWindow;

// The window "连接团队名片库": where the team's card database is, who
// connects, the password and TLS (libpq's sslmode), and whether to remember
// the connection. 连接 lists the server's cards in the main window as the
// command line would; a failure is shown and every value stays in the window
// for the user to correct. A remembered connection keeps its password in the
// keyring and everything else in the settings, and fills the window the next
// time it opens.
class ConnectWindow : public QDialog, public Ui::ConnectWindow
{
    Q_OBJECT
public:
    ConnectWindow(CardWindow &main, PasswordKeyring &keyring, QSettings &settings,
                  QWidget *parent = nullptr);

    // The connection the fields describe.
    ServerLogin login() const;
    void ButConnectClick();

private:
    void fill(const ServerLogin &login);
    void showKeyringProblem(const QString &text);
    // Keeps the connection just made, or forgets the one remembered before.
    void rememberOrForget(const ServerLogin &login);

    CardWindow &m_main;
    PasswordKeyring &m_keyring;
    QSettings &m_settings;
};
