#pragma once

#include <QString>

// A keyring that cannot be used: not running, locked, or refusing. detail is
// the keyring's own reason.
struct KeyringError
{
    QString detail;
};

// Where remembered passwords are kept, by a name of their own. Each call
// waits for the keyring (the event loop goes on meanwhile: the keyring may
// ask the user to unlock it) and throws KeyringError when it cannot be used.
class PasswordKeyring
{
public:
    virtual ~PasswordKeyring() = default;
    // The password kept under key; empty when there is none.
    virtual QString read(const QString &key) = 0;
    virtual void write(const QString &key, const QString &password) = 0;
    // Nothing happens when there is no password under key.
    virtual void remove(const QString &key) = 0;
};
