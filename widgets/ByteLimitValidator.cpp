#include "ByteLimitValidator.h"

#include "TextSize.h"

#include <algorithm>

namespace widgets {

QValidator::State ByteLimitValidator::validate(QString &input, int &pos) const
{
    using dataset::TextKind;
    if (m_bytes < 0 || dataset::textSize(TextKind::Narrow, input) <= m_bytes) {
        m_accepted = input;
        return Acceptable;
    }
    // The inserted text is what lies between the parts that the text before
    // the change and the new text have in common at either end; a surrogate
    // pair is never split between them.
    const QString &before = m_accepted;
    const qsizetype shorter = std::min(before.size(), input.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == input.at(head))
        ++head;
    if (head > 0 && input.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head &&
           before.at(before.size() - 1 - tail) == input.at(input.size() - 1 - tail))
        ++tail;
    if (tail > 0 && input.at(input.size() - tail).isLowSurrogate())
        --tail;
    const QString kept = input.left(head) + input.right(tail);
    const QString inserted = input.mid(head, input.size() - head - tail);
    const int budget = std::max(0, m_bytes - dataset::textSize(TextKind::Narrow, kept));
    const QString fits = dataset::cutToSize(TextKind::Narrow, inserted, budget);
    input = input.left(head) + fits + input.right(tail);
    pos = int(head + fits.size());
    m_accepted = input;
    return Acceptable;
}

} // namespace widgets
