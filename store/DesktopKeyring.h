#pragma once

#include "PasswordKeyring.h"

// The desktop's keyring (the Secret Service of GNOME and others, or KWallet)
// through QtKeychain. Nothing ever goes into a plain file: when no keyring
// answers, each call fails.
class DesktopKeyring : public PasswordKeyring
{
public:
    QString read(const QString &key) override;
    void write(const QString &key, const QString &password) override;
    void remove(const QString &key) override;
};
