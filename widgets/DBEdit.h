#pragma once

#include "DataAware.h"

#include <QLineEdit>
#include <functional>

namespace dataset {
class Field;
class Query;
} // namespace dataset

namespace widgets {

class ByteLimitValidator;

// A single-line edit bound to one column of its data source's current row.
// Typing an accepted character starts editing the row; Escape puts back the
// text the edit held when the focus last entered it; input never takes more
// bytes of the national encoding than the field's size; the typed text reaches
// the field when the query asks for it (at a post or a move). Text that an
// input method commits goes the same way as typed characters.
class DBEdit : public QLineEdit, public DataAware
{
    Q_OBJECT
    Q_PROPERTY(QString dataField READ DataField WRITE setDataField)
    Q_PROPERTY(QString dataSourceName READ dataSourceName WRITE setDataSourceName)
public:
    explicit DBEdit(QWidget *parent = nullptr);

    QString DataField() const { return m_dataField; }
    void setDataField(const QString &column);
    dataset::Field *field() const;

    // Sees each typed or committed character before the edit does and may
    // replace it; a carriage return is never inserted.
    std::function<void(QObject *sender, QChar &key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void linkQuery(dataset::Query *query) override;

private:
    bool startEditing();
    void showField(bool force);
    void handOver();
    void restoreFocusText();

    QString m_dataField;
    mutable dataset::Field *m_field = nullptr;
    mutable const dataset::Query *m_fieldQuery = nullptr;
    ByteLimitValidator *m_validator;
    bool m_modified = false;
    // What the edit held when the focus last entered it, or the field's value
    // shown since.
    QString m_focusText;
};

} // namespace widgets
