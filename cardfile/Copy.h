#pragma once

#include "Progress.h"

#include <QString>

namespace cardfile {

// What a copy of cards did.
struct CopyResult
{
    qint64 cards = 0;
    qint64 pictures = 0;
    // The target was made: a new card file, or table Dept on a server.
    bool created = false;
    // The cards got new keys after those the target had (an append to a
    // target that held cards); else they kept their own.
    bool renumbered = false;
    // The cards the target held when it was refused (no append); 0 when the
    // copy was done. A refused copy writes nothing.
    qint64 refusedCards = 0;
    // Where the cards came from and went: a file's name, or the server and
    // database as "host:port/database" (never the connection string, which
    // may hold a password).
    QString sourcePlace;
    QString targetPlace;
};

// Copies every card of source, deleted ones included with their mark, their
// pictures (table CardImage) and their groups (table CardGroup; a group takes
// the spelling of the target's group of that name without regard to letter
// case), to target. Each of them is a card file's
// path or a PostgreSQL connection string (dataset::Connection::isServerString).
//
// The target is written in one transaction: all of it or, after any failure
// (a value longer than its column as dataset::textSize counts it, a value the
// server refuses, the connection lost, a cancel), nothing. A missing target
// file is made as createCardFile makes one, and on a server without table
// Dept the tables are made as store::createTeamCardTable makes them (without
// grants), in the same transaction. A target that holds cards is refused
// unless append: nothing is written and refusedCards tells how many it holds.
//
// Keys: into a target without cards, every card keeps its key; appended after
// cards, they are numbered on from the highest key the target has used, in
// the order of their keys. A picture follows its card; a picture whose card
// the source lacks is left out. On a server the sequence that numbers the
// cards then goes on after the highest key (set just before the commit: a
// commit that fails after it leaves a gap in the numbers, no card).
//
// The source is read in one snapshot and never written. Throws
// dataset::DataSetError for the refusals and the stores' failures (a Chinese
// text naming the file, or the server and database), cardfile::Error for a
// value too long (CardTooLong, numbered in key order) or a file that is not a
// card file, and Cancelled.
CopyResult copyCards(const QString &source, const QString &target, bool append,
                     const Progress &progress = Progress());

} // namespace cardfile
