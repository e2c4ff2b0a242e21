#include "CardCode.h"

#include "CardSource.h"
#include "FieldGrammar.h"
#include "VCardWriter.h"

#include <QStringList>

namespace scan {

namespace {

namespace column = cardfile::column;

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

void putValue(cardfile::Card &card, int col, const QString &text)
{
    std::optional<QString> &slot = card[std::size_t(col)];
    const QString value = text.trimmed();
    if (!slot && !value.isEmpty())
        slot = value;
}

// MECARD:N:王建国;TEL:010-62751234;EMAIL:a@b.cn;ADR:...;URL:...;NOTE:...;;
cardfile::Card cardFromMeCard(const QString &text)
{
    cardfile::Card card(column::Count);
    const QStringList items = splitEscaped(text.mid(int(qstrlen("MECARD:"))), QLatin1Char(';'));
    for (const QString &item : items) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString key = item.left(colon).trimmed().toUpper();
        const QString value = item.mid(colon + 1);
        if (key == QLatin1String("N")) {
            // Family name, given name: together without a space where either
            // is Chinese, else the given name first.
            const QStringList parts = value.split(QLatin1Char(','));
            const QString family = parts.value(0).trimmed();
            const QString given = parts.value(1).trimmed();
            putValue(card, column::Name,
                     family.isEmpty() || given.isEmpty() || hasHan(family + given)
                         ? family + given
                         : given + QLatin1Char(' ') + family);
        } else if (key == QLatin1String("TEL")) {
            // A MECARD gives no kind: a mobile number goes to 移动电话.
            const std::vector<FoundPhone> found = phonesIn(value);
            putValue(card,
                     found.size() == 1 && found.front().mobile ? column::Moblio : column::JPhone,
                     value);
        } else if (key == QLatin1String("EMAIL")) {
            putValue(card, column::E_Mail, value);
        } else if (key == QLatin1String("ADR")) {
            putValue(card, column::JAddress, value);
        } else if (key == QLatin1String("URL")) {
            putValue(card, column::WWW, value);
        } else if (key == QLatin1String("NOTE")) {
            putValue(card, column::Des, value);
        } else if (key == QLatin1String("ORG")) {
            putValue(card, column::Dept, value);
        } else if (key == QLatin1String("TITLE")) {
            putValue(card, column::Job, value);
        }
    }
    return card;
}

// Keeps the first card a reader gives.
class FirstCard : public cardfile::CardSink
{
public:
    void add(int, cardfile::Card card, QStringList) override
    {
        if (!m_card)
            m_card = std::move(card);
    }
    void mapped(const cardfile::SourceColumn &) override {}
    void note(const cardfile::ImportNote &) override {}

    std::optional<cardfile::Card> m_card;
};

std::optional<cardfile::Card> cardFromVCard(const QString &text)
{
    FirstCard first;
    QByteArray bytes = text.toUtf8();
    const cardfile::ChunkReader read = [&bytes](QByteArray &chunk) {
        if (bytes.isEmpty())
            return false;
        chunk = bytes;
        bytes.clear();
        return true;
    };
    try {
        cardfile::readVCards(read, cardfile::TextEncoding::Utf8, first);
    } catch (const std::exception &) {
        // A code cut short before END:VCARD gives what it has.
    }
    return first.m_card;
}

} // namespace

QByteArray cardVCard(const cardfile::Card &card)
{
    cardfile::Card trimmed = card;
    for (std::optional<QString> &value : trimmed) {
        if (value)
            value = value->trimmed();
    }
    QByteArray out;
    cardfile::VCardWriter(false, cardfile::VCardWriter::Lines::ForCode).append(out, trimmed);
    return out;
}

std::optional<cardfile::Card> cardFromCodeText(const QString &text)
{
    const QString trimmed = text.trimmed();
    std::optional<cardfile::Card> card;
    if (trimmed.startsWith(QLatin1String("MECARD:"), Qt::CaseInsensitive))
        card = cardFromMeCard(trimmed);
    else if (trimmed.contains(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive))
        card = cardFromVCard(trimmed);
    if (!card)
        return card;
    card->resize(column::Count);
    // A code that gives one number without saying its kind: a mobile one
    // goes to 移动电话.
    std::optional<QString> &office = (*card)[column::JPhone];
    if (office && !(*card)[column::Moblio]) {
        const std::vector<FoundPhone> found = phonesIn(*office);
        if (found.size() == 1 && found.front().mobile) {
            (*card)[column::Moblio] = office;
            office.reset();
        }
    }
    for (int col = 0; col < column::Del; ++col) {
        std::optional<QString> &value = (*card)[std::size_t(col)];
        if (!value)
            continue;
        const bool phone = col == column::JPhone || col == column::Fax || col == column::HPhone ||
                           col == column::Moblio;
        if (phone && !phoneText(*value).isEmpty())
            value = phoneText(*value);
        value = cardfile::fitToColumn(col, *value);
        if (value->isEmpty())
            value.reset();
    }
    (*card)[column::Del].reset();
    return card;
}

} // namespace scan
