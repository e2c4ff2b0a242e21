#pragma once

#include <QString>
#include <vector>

namespace scan {

// What a label says the value behind it is.
enum class ValueKind
{
    None, // no label: the value's grammar or words tell
    Office,
    Mobile,
    Fax,
    OfficeFax, // one number for both
    HomePhone,
    Email,
    Web,
    Address,
    HomeAddress,
    Scope,
    Name,
    Company,
    Dept,
    Job,
    Ignore // a postcode, a messenger account: nothing the card keeps
};

bool isPhoneKind(ValueKind kind);

// A part of a line: the text behind one label, or the text before any.
struct LabelledPart
{
    ValueKind kind = ValueKind::None;
    QString text;
};

// A line of a card made plain: full-width letters, digits and signs as their
// ASCII forms, one space between words, and a gap wider than a character
// and a half (which recognition reads as two spaces) or a middle dot as a
// bar that parts two values.
QString plainLine(const QString &text);

// The parts of a plain line by its labels, in every style cards print them:
// words with a colon or without (电话：, 手机 138…, Tel., E-mail, Add:), single
// capitals before the kind of value they stand for (T 025-…, M 186…,
// E info@…, W www.…, A 南京市…), and the signs that stand for them (☎, ✉).
// A small mark that recognition read before a value at the start of a line
// (an icon read as ©, & or a stray letter) is dropped. The text of a part is
// trimmed of the separators around it; a line without labels is one part
// of kind None.
std::vector<LabelledPart> labelledParts(const QString &line);

// Whether a text is a label and nothing more: 手机, 邮箱：, E-mail, M.
bool isLabelOnly(const QString &text);

} // namespace scan
