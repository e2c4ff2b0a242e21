#include "TeamStoreCommands.h"

#include "CardWindow.h"
#include "ConnectWindow.h"
#include "DesktopKeyring.h"

#include <QSettings>

void connectTeamCardsCommand(CardWindow &window)
{
    DesktopKeyring keyring;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("namecards"),
                       QStringLiteral("namecards"));
    ConnectWindow connectWindow(window, keyring, settings, &window);
    connectWindow.exec();
}
