#pragma once

#include <QValidator>

namespace widgets {

// Keeps what is entered into an edit within a number of bytes of the Chinese
// national encoding (GB18030: an ASCII character one byte, a GBK character two,
// any other character four), whatever way the text came in: a typed key, a
// text committed by an input method, a paste, a drop. Only the text a change
// inserts is cut, to the part that fits, whole characters only: a typed
// character that does not fit is simply not entered, a paste or a commit keeps
// its beginning. A longer text that was set as it stands (a stored value that
// another program wrote) is kept whole; input only never makes it longer.
class ByteLimitValidator : public QValidator
{
    Q_OBJECT
public:
    explicit ByteLimitValidator(QObject *parent = nullptr) : QValidator(parent) {}
    // A negative limit sets none.
    void setLimit(int bytes) { m_bytes = bytes; }
    // The edit's text now, set as it stands: later changes are measured
    // against it.
    void setCurrentText(const QString &text) { m_accepted = text; }
    State validate(QString &input, int &pos) const override;

private:
    int m_bytes = -1;
    mutable QString m_accepted;
};

} // namespace widgets
