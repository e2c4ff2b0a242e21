#include "FieldReader.h"

#include "CardWords.h"
#include "FieldAgreement.h"
#include "FieldGrammar.h"
#include "LineLabels.h"
#include "WordFields.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace scan {

namespace {

namespace column = cardfile::column;

// A part of a line behind one label, or behind none.
struct Part
{
    int line = 0;
    ValueKind kind = ValueKind::None;
    QString text;
    bool used = false; // taken as the rest of an address
};

// A value the words of a part may be, with what tells how good it is.
struct Candidate
{
    int line = 0;
    QString text;
    bool labelled = false;
};

class CardReading
{
public:
    explicit CardReading(const std::vector<TextLine> &lines) : m_lines(lines), m_card(column::Count)
    {
        int han = 0;
        int latin = 0;
        for (int i = 0; i < int(lines.size()); ++i) {
            const QString text = plainLine(lines[std::size_t(i)].text);
            han += hanCount(text);
            latin += int(std::count_if(text.begin(), text.end(), [](QChar ch) {
                return ch.isLetter() && ch.unicode() < 0x80;
            }));
            for (const LabelledPart &part : labelledParts(text))
                m_parts.push_back({i, part.kind, part.text});
        }
        // A Chinese character says about as much as three Latin letters;
        // the e-mail and web addresses of a Chinese card are Latin too.
        m_chinese = han >= 2 && han * 4 >= latin;
    }

    cardfile::Card values()
    {
        takeGrammarValues();
        takeLabelledWords();
        takeWords();
        chooseName();
        settleEmail();
        chooseCompany();
        takeCity();
        for (int f = 0; f < column::Del; ++f) {
            std::optional<QString> &value = m_card[std::size_t(f)];
            if (!value)
                continue;
            const QString fitted = cardfile::fitToColumn(f, withoutHanSpaces(*value));
            value = fitted.isEmpty() ? std::nullopt : std::optional<QString>(fitted);
        }
        return m_card;
    }

private:
    const TextLine &line(int index) const { return m_lines[std::size_t(index)]; }
    int confidence(int index) const { return line(index).confidence; }

    // Whether a piece of a line was read surely: the line was, or the
    // readings of the line disagreed only on characters outside the piece.
    bool sure(int index, const QString &piece, int least) const
    {
        const TextLine &read = line(index);
        if (read.confidence >= least)
            return true;
        return !read.unsure.isEmpty() && read.confidence >= 40 &&
               std::none_of(read.unsure.begin(), read.unsure.end(),
                            [&piece](QChar ch) { return piece.contains(ch); });
    }

    bool has(int f) const { return m_card[std::size_t(f)].has_value(); }
    void put(int f, const QString &value)
    {
        if (!has(f) && !value.trimmed().isEmpty())
            m_card[std::size_t(f)] = value.trimmed();
    }

    // Phone numbers go by their label, or by their kind where none says: a
    // mobile number to 移动电话, any other to 办公电话. A number the
    // numbering plan does not know counts only from a sure line.
    void putPhones(const Part &part)
    {
        for (const FoundPhone &phone : phonesIn(part.text)) {
            if (!phone.known && confidence(part.line) < sureConfidence)
                continue;
            switch (part.kind) {
            case ValueKind::Office:
                put(column::JPhone, phone.text);
                break;
            case ValueKind::OfficeFax:
                put(column::JPhone, phone.text);
                put(column::Fax, phone.text);
                break;
            case ValueKind::Mobile:
                put(column::Moblio, phone.text);
                break;
            case ValueKind::Fax:
                put(column::Fax, phone.text);
                break;
            case ValueKind::HomePhone:
                put(column::HPhone, phone.text);
                break;
            default:
                put(phone.mobile ? column::Moblio : column::JPhone, phone.text);
                break;
            }
            if (!phone.mobile && m_officeCity.isEmpty() && part.kind != ValueKind::HomePhone &&
                part.kind != ValueKind::Mobile)
                m_officeCity = phone.city;
        }
    }

    // An e-mail or web address from a fairly sure line is taken; one from a
    // less sure line is kept aside, and taken where the other address,
    // read elsewhere on the card, has the same domain.
    void putAddress(int f, const QString &address, int index)
    {
        if (address.isEmpty())
            return;
        if (confidence(index) >= fairConfidence) {
            if (f == column::E_Mail && !has(f))
                m_emailLine = index;
            put(f, address);
        } else if (m_unsure[f == column::WWW].isEmpty())
            m_unsure[f == column::WWW] = address;
    }

    void takeGrammarValues()
    {
        for (Part &part : m_parts) {
            switch (part.kind) {
            case ValueKind::Email:
                putAddress(column::E_Mail, emailIn(part.text), part.line);
                putAddress(column::WWW, webIn(withoutGrammarValues(part.text), false), part.line);
                part.text.clear();
                break;
            case ValueKind::Web:
                putAddress(column::WWW, webIn(part.text, true), part.line);
                part.text.clear();
                break;
            case ValueKind::None: {
                putAddress(column::E_Mail, emailIn(part.text), part.line);
                putAddress(column::WWW, webIn(part.text, false), part.line);
                putPhones(part);
                part.text = withoutGrammarValues(part.text);
                if (!webIn(part.text, false).isEmpty())
                    part.text.clear();
                break;
            }
            default:
                if (isPhoneKind(part.kind)) {
                    putPhones(part);
                    part.text.clear();
                }
                break;
            }
        }
        // The e-mail and web addresses of a card mostly share a domain:
        // read in two places alike, an address read unsurely is confirmed.
        const QString email = m_card[column::E_Mail].value_or(m_unsure[0]);
        const QString web = m_card[column::WWW].value_or(m_unsure[1]);
        if (!email.isEmpty() && !web.isEmpty() && domainOf(email) == domainOf(web)) {
            put(column::E_Mail, email);
            put(column::WWW, web);
        }
    }

    // The line that goes on from a line: the nearest below it, about as
    // high, that stands under it (overlaps it sideways) no more than a line
    // apart; -1 where there is none.
    int lineBelow(int index) const
    {
        const QRect box = line(index).box;
        int found = -1;
        for (int i = 0; i < int(m_lines.size()); ++i) {
            const QRect other = line(i).box;
            const int gap = other.top() - box.bottom();
            const bool under = other.left() < box.right() && other.right() > box.left();
            const bool sameSize = std::abs(other.height() - box.height()) * 3 <= box.height();
            if (i == index || gap < -box.height() / 3 || gap > box.height() || !under || !sameSize)
                continue;
            if (found < 0 || other.top() < line(found).box.top())
                found = i;
        }
        return found;
    }

    // The address goes on in the lines below it (see lineBelow) that are no
    // labelled parts, hold an address's words and nothing with a grammar of
    // its own.
    QString joinedAddress(const Part &part)
    {
        QString address = part.text;
        const CardWords &words = CardWords::instance();
        int index = part.line;
        for (int more = 0; more < 2; ++more) {
            const int below = lineBelow(index);
            const auto next = std::find_if(m_parts.begin(), m_parts.end(),
                                           [below](const Part &p) { return p.line == below; });
            if (below < 0 || next == m_parts.end() || next->kind != ValueKind::None || next->used ||
                next->text.isEmpty() ||
                std::count_if(m_parts.begin(), m_parts.end(),
                              [below](const Part &p) { return p.line == below; }) != 1)
                return address;
            const QString text = next->text;
            if (!words.organisations.endingOf(text).isEmpty() ||
                !sure(next->line, text, sureConfidence))
                return address;
            if (hanCount(address) > 0 && hanCount(text) > 0 &&
                (words.addresses.countIn(text) > 0 || text.front().isDigit()) &&
                !words.beginsWithPlace(text)) {
                address += text;
            } else if (hanCount(address) == 0 && hanCount(text) == 0 &&
                       (address.endsWith(QLatin1Char(',')) || words.addresses.foundIn(text))) {
                address += (address.endsWith(QLatin1Char(',')) ? QStringLiteral(" ")
                                                               : QStringLiteral(", ")) +
                           text;
            } else {
                return address;
            }
            next->used = true;
            index = below;
        }
        return address;
    }

    void takeLabelledWords()
    {
        for (Part &part : m_parts) {
            const QString &text = part.text;
            if (text.isEmpty())
                continue;
            switch (part.kind) {
            case ValueKind::Address:
                if (sure(part.line, text, sureConfidence) &&
                    (hanCount(text) >= 4 || text.size() >= 8))
                    put(column::JAddress, joinedAddress(part));
                break;
            case ValueKind::HomeAddress:
                if (sure(part.line, text, sureConfidence))
                    put(column::HAddress, text);
                break;
            case ValueKind::Scope:
                if (sure(part.line, text, fairConfidence))
                    put(column::Des, text);
                break;
            case ValueKind::Name:
                m_names.push_back({part.line, text, true});
                break;
            case ValueKind::Company:
                m_companies.push_back({part.line, text, true});
                break;
            case ValueKind::Dept:
                if (sure(part.line, text, fairConfidence))
                    put(column::Part, text);
                break;
            case ValueKind::Job:
                if (sure(part.line, text, fairConfidence))
                    put(column::Job, text);
                break;
            default:
                break;
            }
        }
    }

    void takeWords()
    {
        for (Part &part : m_parts) {
            if (part.kind != ValueKind::None || part.used || part.text.isEmpty())
                continue;
            for (const WordPiece &piece : wordPieces(part.text, m_chinese)) {
                const bool chinesePiece = hanCount(piece.text) > 0;
                switch (piece.kind) {
                case WordKind::Name:
                    (chinesePiece ? m_names : m_latinNames).push_back({part.line, piece.text});
                    break;
                case WordKind::Company:
                    (chinesePiece || !m_chinese ? m_companies : m_latinCompanies)
                        .push_back({part.line, piece.text});
                    break;
                case WordKind::Address:
                    if (!has(column::JAddress) && sure(part.line, piece.text, sureConfidence)) {
                        Part whole = part;
                        whole.text = piece.text;
                        put(column::JAddress, joinedAddress(whole));
                    }
                    break;
                case WordKind::Dept:
                    if ((chinesePiece || !m_chinese) && sure(part.line, piece.text, fairConfidence))
                        put(column::Part, piece.text);
                    break;
                case WordKind::Job:
                    if ((chinesePiece || !m_chinese) && sure(part.line, piece.text, fairConfidence))
                        put(column::Job, piece.text);
                    break;
                case WordKind::Unknown:
                    break;
                }
            }
        }
    }

    // The card's e-mail address, taken or read unsurely, to spell a name.
    QString email() const { return m_card[column::E_Mail].value_or(m_unsure[0]); }

    QString domain() const
    {
        const QString web = m_card[column::WWW].value_or(m_unsure[1]);
        return domainOf(web.isEmpty() ? email() : web);
    }

    // The name is the largest of the parts that look like one. Read
    // unsurely, it is the one of its readings the e-mail address spells;
    // where none is, it stays empty.
    void chooseName()
    {
        // A Latin name beside a Chinese one, or on a Chinese card, is the
        // name's other writing, not the name the card files under.
        std::vector<Candidate> names = m_names.empty() && !m_chinese ? m_latinNames : m_names;
        // A company's brand, set large as its logo, is no name.
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [this](const Candidate &name) {
                                       return std::any_of(m_companies.begin(), m_companies.end(),
                                                          [&name](const Candidate &company) {
                                                              return company.text.contains(
                                                                  name.text);
                                                          });
                                   }),
                    names.end());
        if (names.empty() || has(column::Name))
            return;
        const auto larger = [this](const Candidate &a, const Candidate &b) {
            if (a.labelled != b.labelled)
                return a.labelled;
            return line(a.line).box.height() > line(b.line).box.height();
        };
        std::stable_sort(names.begin(), names.end(), larger);
        // Where the largest was read unsurely and no reading of it is spelled
        // by the e-mail address, a name not much smaller read surely is the
        // name (the name's line read again alone, a name beside a logo).
        const int largest = line(names.front().line).box.height();
        for (const Candidate &name : names) {
            if (line(name.line).box.height() * 5 < largest * 3)
                return;
            if (sure(name.line, name.text, fairConfidence)) {
                put(column::Name, name.text);
                return;
            }
            // The e-mail address, and the name in Latin letters beside the
            // Chinese one, spell the name.
            const QStringList readings = partReadings(name.text, line(name.line));
            QStringList spellings{email()};
            for (const Candidate &latin : m_latinNames)
                spellings.append(QString(latin.text).remove(QLatin1Char(' ')) +
                                 QStringLiteral("@"));
            for (const QString &spelling : std::as_const(spellings)) {
                const int spelled = readingSpelledByEmail(readings, spelling);
                if (spelled >= 0) {
                    put(column::Name, readings.at(spelled));
                    return;
                }
            }
        }
    }

    // An e-mail address that does not spell the card's name as read, but
    // does where a character is read as its look-alike (junguo.1li@,
    // liugiang@), is that reading. One that spells no name with a 1 or a 0
    // among its letters stays as read from a sure line only.
    void settleEmail()
    {
        if (!has(column::E_Mail))
            return;
        const QString email = *m_card[column::E_Mail];
        const QString name = m_card[column::Name].value_or(QString());
        const auto spells = [&name](const QString &reading) {
            return emailSpellsName(reading, name);
        };
        static const QRegularExpression digitAmongLetters(
            QStringLiteral("(?:^|[._-]|[A-Za-z])[10][A-Za-z][^@]*@"));
        // Digits among the letters do not keep an address from spelling a
        // name as read: they are what is in doubt.
        const bool doubtful = digitAmongLetters.match(email).hasMatch();
        if (name.isEmpty() || (spells(email) && !doubtful))
            return;
        const QStringList readings = emailReadings(email).mid(1);
        const auto spelled = std::find_if(readings.begin(), readings.end(), spells);
        if (spelled != readings.end() &&
            std::count_if(readings.begin(), readings.end(), spells) == 1)
            m_card[column::E_Mail] = *spelled;
        else if (spelled == readings.end() && doubtful && m_emailLine >= 0 &&
                 confidence(m_emailLine) < sureConfidence)
            m_card[column::E_Mail].reset();
    }

    // The company is the largest of the parts that name an organisation.
    // Read unsurely, it is the one of its readings whose characters the
    // card's domain spells more of than the others'; where none does, it
    // stays empty.
    void chooseCompany()
    {
        std::vector<Candidate> companies = m_companies.empty() ? m_latinCompanies : m_companies;
        if (companies.empty() || has(column::Dept))
            return;
        std::stable_sort(companies.begin(), companies.end(),
                         [this](const Candidate &a, const Candidate &b) {
                             if (a.labelled != b.labelled)
                                 return a.labelled;
                             return line(a.line).box.height() > line(b.line).box.height();
                         });
        Candidate company = companies.front();
        // A legal form set alone on the line under the name (有限公司,
        // Co., Ltd.) ends it.
        const int below = lineBelow(company.line);
        if (below >= 0) {
            const QString form = plainLine(line(below).text).trimmed();
            if (CardWords::instance().organisations.isWord(withoutHanSpaces(form)) &&
                sure(below, form, fairConfidence))
                company.text += (hanCount(form) > 0 ? QString() : QStringLiteral(" ")) + form;
        }
        if (sure(company.line, company.text, sureConfidence)) {
            put(column::Dept, company.text);
            return;
        }
        const QStringList readings = partReadings(company.text, line(company.line));
        if (readings.size() < 2)
            return;
        const int spelled = readingSpelledByDomain(readings, domain());
        if (spelled >= 0)
            put(column::Dept, readings.at(spelled));
    }

    void takeCity()
    {
        const QString address = m_card[column::JAddress].value_or(QString());
        const CardWords &words = CardWords::instance();
        QString city = hanCount(address) > 0 ? words.cityIn(withoutHanSpaces(address))
                                             : words.cityInLatin(address);
        if (city.isEmpty())
            city = m_officeCity;
        if (city.isEmpty() && hanCount(address) == 0)
            city = latinCity(address);
        put(column::City, city);
    }

    const std::vector<TextLine> &m_lines;
    cardfile::Card m_card;
    std::vector<Part> m_parts;
    bool m_chinese = false;
    // The e-mail and the web address read too unsurely to be taken alone.
    QString m_unsure[2];
    QString m_officeCity;
    int m_emailLine = -1;
    std::vector<Candidate> m_names;
    std::vector<Candidate> m_latinNames;
    std::vector<Candidate> m_companies;
    std::vector<Candidate> m_latinCompanies;
};

} // namespace

cardfile::Card fieldsFromLines(const std::vector<TextLine> &lines)
{
    return CardReading(lines).values();
}

} // namespace scan
