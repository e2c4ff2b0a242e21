#include "CardWindowCommands.h"

#include "Application.h"
#include "DeletedCardsWindow.h"
#include "TfrmMain.h"

using widgets::Application;

namespace {

// Lists the cards again after another window changed the card file, with the
// statement the list was last loaded with.
void reloadCardList(TfrmMain &window)
{
    window.Cards->ReloadCards();
    window.LabHJ->setText(store::cardCountText(*window.ADOQuery1));
    window.ShowCardCount();
    window.BindDetailFields();
    window.LockDetailFields();
}

template <typename Window> void reloadOnChange(TfrmMain &window, Window *dialog)
{
    QObject::connect(dialog, &Window::cardsChanged, &window, [&window] {
        Application::instance().Guard([&window] { reloadCardList(window); });
    });
}

} // namespace

void deletedCardsCommand(TfrmMain &window)
{
    auto *dialog = new DeletedCardsWindow(window.CardFilePath(), &window);
    reloadOnChange(window, dialog);
    dialog->show();
}
