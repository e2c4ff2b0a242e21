#include "CommandRules.h"

#include "Application.h"
#include "CardStore.h"
#include "CardWindow.h"
#include "Connection.h"
#include "DataSetError.h"

using widgets::Application;

bool commandAllowed(CardWindow &window, const QString &caption, bool writes, bool whileEditing)
{
    QString refusal;
    if (!whileEditing && window.cardBeingEdited())
        refusal = store::cardBeingEditedMessage;
    else if (writes && window.connection().Damaged())
        refusal = window.connection().damagedError().message();
    else if (writes && window.connection().FileReadOnly())
        refusal = window.connection().readOnlyError().message();
    if (refusal.isEmpty())
        return true;
    Application::instance().MessageBox(
        {caption, refusal, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
    return false;
}
