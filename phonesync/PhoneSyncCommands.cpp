#include "PhoneSyncCommands.h"

#include "CardWindow.h"
#include "DesktopKeyring.h"
#include "PhoneAutoSync.h"
#include "PhoneSyncWindow.h"

#include <QSettings>

void phoneSyncCommand(CardWindow &window)
{
    DesktopKeyring keyring;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("namecards"),
                       QStringLiteral("namecards"));
    PhoneSyncWindow syncWindow(window, keyring, settings, window.findChild<PhoneAutoSync *>(),
                               &window);
    syncWindow.exec();
}
