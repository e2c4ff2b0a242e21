#pragma once

#include "TfrmMain.h"

// The tests and the benchmark reach the main window's card list through
// this, to move the list as a script would or to set up states that no
// command makes (a closed list, a card appended by another part of the
// program). The program's own code asks the window through CardWindow.
struct TfrmMainInternals
{
    static store::CardList &cards(TfrmMain &window) { return *window.Cards; }
    static dataset::Query &query(TfrmMain &window) { return *window.ADOQuery1; }
    static dataset::Connection &connection(TfrmMain &window) { return *window.ADOConnection1; }
};
