#include "CardCode.h"

#include "FieldReader.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

namespace scan {

namespace {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char(',') || ch == QLatin1Char(';'))
            out += QLatin1Char('\\') + ch;
        else if (ch == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (ch != QLatin1Char('\r'))
            out += ch;
    }
    return out;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

void appendProperty(QByteArray &out, const QString &name, const QString &value)
{
    QString line = name;
    if (!isAscii(value))
        line += QStringLiteral(";CHARSET=UTF-8");
    line += QLatin1Char(':') + value;
    out += line.toUtf8();
    out += "\r\n";
}

QString unescaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out += next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(u'\n') : next;
        } else {
            out += ch;
        }
    }
    return out;
}

// The parts of a value split at a separator that no backslash escapes,
// each unescaped.
QStringList splitEscaped(const QString &value, QChar separator)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < value.size()) {
            part += ch;
            part += value.at(++i);
        } else if (ch == separator) {
            parts.append(unescaped(part));
            part.clear();
        } else {
            part += ch;
        }
    }
    parts.append(unescaped(part));
    return parts;
}

bool hasHan(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar ch) { return ch.unicode() >= 0x3400 && ch.unicode() <= 0x9FFF; });
}

// A name from its family and given parts: family first without a space when
// either is Chinese, else given name first.
QString joinedName(const QString &family, const QString &given)
{
    if (family.isEmpty() || given.isEmpty())
        return family + given;
    if (hasHan(family) || hasHan(given))
        return family + given;
    return given + QLatin1Char(' ') + family;
}

void putValue(CardValues &values, int f, const QString &text)
{
    QString &slot = values[std::size_t(f)];
    const QString value = text.trimmed();
    if (slot.isEmpty() && !value.isEmpty())
        slot = value;
}

// A number without a type goes where its kind says: a mobile number to
// 移动电话, any other to 办公电话.
int fieldOfNumber(const QString &number)
{
    const QString text = phoneText(number);
    return text.size() == 11 && text.startsWith(QLatin1Char('1')) ? field::Moblio : field::JPhone;
}

QByteArray decodedQuotedPrintable(const QByteArray &text)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        int byte = 0;
        if (text.at(i) == '=' && i + 2 < text.size())
            byte = text.mid(i + 1, 2).toInt(&ok, 16);
        if (ok) {
            bytes += char(byte);
            i += 2;
        } else {
            bytes += text.at(i);
        }
    }
    return bytes;
}

struct Property
{
    QString name;
    QSet<QString> types;
    QString value;
};

Property parsedProperty(const QString &line)
{
    Property property;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QStringList head = line.left(colon).split(QLatin1Char(';'));
    property.name = head.first().section(QLatin1Char('.'), -1).trimmed().toUpper();
    QString encoding;
    QString charset;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QString parameter = head.at(i).trimmed();
        const QString key = parameter.section(QLatin1Char('='), 0, 0).toUpper();
        const QString value = parameter.section(QLatin1Char('='), 1).remove(QLatin1Char('"'));
        if (!parameter.contains(QLatin1Char('=')) || key == QLatin1String("TYPE")) {
            for (const QString &type : (parameter.contains(QLatin1Char('=')) ? value : parameter)
                                           .toUpper()
                                           .split(QLatin1Char(',')))
                property.types.insert(type.trimmed());
        } else if (key == QLatin1String("ENCODING")) {
            encoding = value.toUpper();
        } else if (key == QLatin1String("CHARSET")) {
            charset = value;
        }
    }
    if (property.types.contains(QStringLiteral("QUOTED-PRINTABLE")))
        encoding = QStringLiteral("QUOTED-PRINTABLE");
    property.value = line.mid(colon + 1);
    if (encoding == QLatin1String("QUOTED-PRINTABLE")) {
        const QByteArray bytes = decodedQuotedPrintable(property.value.toLatin1());
        QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.toLatin1().constData());
        property.value =
            decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);
    }
    return property;
}

std::optional<CardValues> cardFromVCard(const QString &text)
{
    // Unfold: a line that starts with a space or a tab goes on the one
    // before; a quoted-printable line that ends in "=" goes on in the next.
    QStringList lines;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (!lines.isEmpty() &&
            (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))))
            lines.last() += line.mid(1);
        else if (!lines.isEmpty() && lines.last().endsWith(QLatin1Char('=')) &&
                 lines.last().contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive))
            lines.last() = lines.last().chopped(1) + line;
        else
            lines.append(line);
    }
    CardValues values;
    QString family;
    QString given;
    bool inCard = false;
    for (const QString &line : lines) {
        if (!line.contains(QLatin1Char(':')))
            continue;
        const Property property = parsedProperty(line);
        const QString &name = property.name;
        if (name == QLatin1String("BEGIN")) {
            inCard =
                property.value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inCard)
            continue;
        if (name == QLatin1String("END"))
            break;
        const QSet<QString> &types = property.types;
        if (name == QLatin1String("FN")) {
            putValue(values, field::Name, unescaped(property.value));
        } else if (name == QLatin1String("N")) {
            const QStringList parts = splitEscaped(property.value, QLatin1Char(';'));
            family = parts.value(0);
            given = parts.value(1);
        } else if (name == QLatin1String("ORG")) {
            const QStringList parts = splitEscaped(property.value, QLatin1Char(';'));
            putValue(values, field::Dept, parts.value(0));
            putValue(values, field::Part, parts.value(1));
        } else if (name == QLatin1String("TITLE")) {
            putValue(values, field::Job, unescaped(property.value));
        } else if (name == QLatin1String("TEL")) {
            QString number = unescaped(property.value).trimmed();
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            const int f = types.contains(QStringLiteral("FAX"))    ? field::Fax
                          : types.contains(QStringLiteral("CELL")) ? field::Moblio
                          : types.contains(QStringLiteral("HOME")) ? field::HPhone
                          : types.contains(QStringLiteral("WORK")) ? field::JPhone
                                                                   : fieldOfNumber(number);
            putValue(values, f, number);
        } else if (name == QLatin1String("ADR")) {
            const QStringList parts = splitEscaped(property.value, QLatin1Char(';'));
            const QString street = parts.value(2).isEmpty() ? parts.value(1) : parts.value(2);
            if (types.contains(QStringLiteral("HOME"))) {
                putValue(values, field::HAddress, street);
            } else {
                putValue(values, field::JAddress, street);
                putValue(values, field::City, parts.value(3));
            }
        } else if (name == QLatin1String("URL")) {
            putValue(values, field::WWW, unescaped(property.value));
        } else if (name == QLatin1String("EMAIL")) {
            putValue(values, field::E_Mail, unescaped(property.value));
        } else if (name == QLatin1String("NOTE")) {
            putValue(values, field::Des, unescaped(property.value));
        }
    }
    putValue(values, field::Name, joinedName(family, given));
    return values;
}

// MECARD:N:王建国;TEL:010-62751234;EMAIL:a@b.cn;ADR:...;URL:...;NOTE:...;;
std::optional<CardValues> cardFromMeCard(const QString &text)
{
    CardValues values;
    const QStringList items = splitEscaped(text.mid(int(qstrlen("MECARD:"))), QLatin1Char(';'));
    for (const QString &item : items) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString key = item.left(colon).trimmed().toUpper();
        const QString value = item.mid(colon + 1);
        if (key == QLatin1String("N")) {
            const QStringList parts = value.split(QLatin1Char(','));
            putValue(values, field::Name, joinedName(parts.value(0), parts.value(1)));
        } else if (key == QLatin1String("TEL")) {
            putValue(values, fieldOfNumber(value), value);
        } else if (key == QLatin1String("EMAIL")) {
            putValue(values, field::E_Mail, value);
        } else if (key == QLatin1String("ADR")) {
            putValue(values, field::JAddress, value);
        } else if (key == QLatin1String("URL")) {
            putValue(values, field::WWW, value);
        } else if (key == QLatin1String("NOTE")) {
            putValue(values, field::Des, value);
        } else if (key == QLatin1String("ORG")) {
            putValue(values, field::Dept, value);
        } else if (key == QLatin1String("TITLE")) {
            putValue(values, field::Job, value);
        }
    }
    return values;
}

} // namespace

QByteArray cardVCard(const CardValues &values)
{
    const auto value = [&values](int f) { return escaped(values[std::size_t(f)].trimmed()); };
    const auto has = [&values](int f) { return !values[std::size_t(f)].trimmed().isEmpty(); };
    QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    appendProperty(out, QStringLiteral("N"), value(field::Name) + QStringLiteral(";;;;"));
    appendProperty(out, QStringLiteral("FN"), value(field::Name));
    if (has(field::Dept) || has(field::Part)) {
        QString org = value(field::Dept);
        if (has(field::Part))
            org += QLatin1Char(';') + value(field::Part);
        appendProperty(out, QStringLiteral("ORG"), org);
    }
    const struct
    {
        int field;
        const char *name;
    } simple[] = {
        {field::Job, "TITLE"},
        {field::JPhone, "TEL;TYPE=WORK,VOICE"},
        {field::Fax, "TEL;TYPE=WORK,FAX"},
        {field::HPhone, "TEL;TYPE=HOME,VOICE"},
        {field::Moblio, "TEL;TYPE=CELL"},
    };
    for (const auto &property : simple) {
        if (has(property.field))
            appendProperty(out, QString::fromLatin1(property.name), value(property.field));
    }
    if (has(field::JAddress) || has(field::City))
        appendProperty(
            out, QStringLiteral("ADR;TYPE=WORK"),
            QStringLiteral(";;%1;%2;;;").arg(value(field::JAddress), value(field::City)));
    if (has(field::HAddress))
        appendProperty(out, QStringLiteral("ADR;TYPE=HOME"),
                       QStringLiteral(";;%1;;;;").arg(value(field::HAddress)));
    if (has(field::WWW))
        appendProperty(out, QStringLiteral("URL"), value(field::WWW));
    if (has(field::E_Mail))
        appendProperty(out, QStringLiteral("EMAIL;TYPE=INTERNET"), value(field::E_Mail));
    if (has(field::Des))
        appendProperty(out, QStringLiteral("NOTE"), value(field::Des));
    out += "END:VCARD\r\n";
    return out;
}

std::optional<CardValues> cardFromCodeText(const QString &text)
{
    const QString trimmed = text.trimmed();
    std::optional<CardValues> values;
    if (trimmed.startsWith(QLatin1String("MECARD:"), Qt::CaseInsensitive))
        values = cardFromMeCard(trimmed);
    else if (trimmed.contains(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
        values = cardFromVCard(trimmed);
    if (values) {
        for (int f = 0; f < field::Count; ++f) {
            QString &value = (*values)[std::size_t(f)];
            const bool phone =
                f == field::JPhone || f == field::Fax || f == field::HPhone || f == field::Moblio;
            if (phone && !phoneText(value).isEmpty())
                value = phoneText(value);
            value = fitToField(f, value);
        }
    }
    return values;
}

} // namespace scan
