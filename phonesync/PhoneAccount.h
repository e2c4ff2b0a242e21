#pragma once

#include <QString>

class QSettings;

// The address book the user syncs the cards with, as the settings keep it:
// where it is and who logs in. The password, when remembered, is in the
// keyring under keyringKey(), never in the settings.
struct PhoneAccount
{
    // What the user typed: a server's address or an address book's.
    QString server;
    QString user;
    // The address book chosen, its full address; empty before one is found.
    QString book;
    bool rememberPassword = false;
    bool autoSync = false;

    // The password's name in the keyring: user and server.
    QString keyringKey() const;

    static PhoneAccount load(QSettings &settings);
    void save(QSettings &settings) const;
};
