#pragma once

#include "Card.h"
#include "TextLine.h"

#include <vector>

namespace scan {

// The values of a card read from its text lines, top to bottom, in four
// stages, each of its own file:
//  1. the lines' parts by their labels (LineLabels);
//  2. the values with a grammar of their own: phone numbers, e-mail and web
//     addresses (FieldGrammar);
//  3. the name, company, department, title and address among the rest, by
//     their words, size and place (WordFields);
//  4. agreement between fields, which only chooses among the readings of
//     one line (FieldAgreement).
// 城市 comes from the address, else from the office number's area code. A
// field the text gives no clear value for stays empty (NULL): an empty field
// is fixed faster than a wrong one. Values are cut to their column's size as
// the card's edit cuts input; 删除 stays NULL.
cardfile::Card fieldsFromLines(const std::vector<TextLine> &lines);

// How sure recognition must be of a line (its confidence, 0 to 100) for a
// value to be taken from it: a company name or an address, long and spoilt
// by one character misread, and a phone number that the numbering plan
// does not know, read only from its printed digits, need a sure line; a
// name, a department, a title, an e-mail or web address a fairly sure one.
constexpr int sureConfidence = 85;
constexpr int fairConfidence = 75;

} // namespace scan
