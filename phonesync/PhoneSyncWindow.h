#pragma once

#include "ui_PhoneSyncWindow.h"

#include <QDialog>

class CardWindow;
class PasswordKeyring;
class PhoneAutoSync;
class QSettings;
struct PhoneAccount;

namespace carddav {
struct SyncAccount;
struct SyncReport;
} // namespace carddav

// The window "与手机同步": the account (server, user, password and whether
// to remember it), the address book, which way the cards go at the first
// sync with it, the automatic sync, and the last sync's time and counts.
// 查找通讯录 finds the address books at the server's address; 立即同步 syncs
// the main window's card file with the one chosen off the UI thread, with
// progress and 取消, and the main list follows. Failures are shown and every
// value stays in the window. The account is kept in the settings, its
// password in the keyring when remembered.
class PhoneSyncWindow : public QDialog, public Ui::PhoneSyncWindow
{
    Q_OBJECT
public:
    PhoneSyncWindow(CardWindow &main, PasswordKeyring &keyring, QSettings &settings,
                    PhoneAutoSync *autoSync, QWidget *parent = nullptr);

    void ButFindClick();
    void ButSyncClick();

private:
    PhoneAccount account() const;
    carddav::SyncAccount login() const;
    // Finds the address books; false when none was found.
    bool findBooks();
    // Whether the file has completed a sync with the chosen address book.
    bool syncedBefore() const;
    void showLastSync();
    void showConflicts(const carddav::SyncReport &report);
    void keep();
    void warn(const QString &text);

    CardWindow &m_main;
    PasswordKeyring &m_keyring;
    QSettings &m_settings;
    PhoneAutoSync *m_autoSync;
    // The server text the address books were found for.
    QString m_foundFor;
};
