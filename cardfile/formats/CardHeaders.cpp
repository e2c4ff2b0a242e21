/*
 * Maps CSV and Access column headers to card columns. Each header is normalized by headerKey and
 * looked up in static tables built on first use: one from the program's captions, the table's
 * field names and known foreign headers, and one for given and family name headers. It also joins
 * name parts and resolves a user's column mapping ahead of the header tables.
 */
#include "CardHeaders.h"

#include "CardTable.h"

#include <initializer_list>

namespace cardfile {

namespace {

QHash<QString, int> makeHeaderTable()
{
    QHash<QString, int> table;
    const auto add = [&table](int column, std::initializer_list<const char *> headers) {
        for (const char *header : headers)
            table.insert(headerKey(QString::fromUtf8(header)), column);
    };
    // Covers each column below Del by its caption and its stored field name; Del gets no entry, so
    // columnForHeader never returns it.
    for (int c = 0; c < column::Del; ++c) {
        table.insert(headerKey(cardCaptions().at(c)), c);
        table.insert(headerKey(store::cardColumns()[std::size_t(c)].fieldName), c);
    }
    // QHash::insert replaces a key's value, so a header listed here overrides a caption or
    // field-name entry with the same key; the order of these calls decides such clashes.
    add(column::Name, {"名字", "Full Name", "Display Name", "联系人", "Contact Name"});
    add(column::Dept, {"公司", "单位", "公司名称", "Company", "Company Name", "Organization",
                       "Organization 1 - Name"});
    add(column::Part, {"Department", "Organization 1 - Department"});
    add(column::Job, {"职位", "头衔", "Job Title", "Contact Title", "Organization 1 - Title"});
    add(column::JPhone, {"工作电话", "公司电话", "Business Phone", "Company Main Phone", "Phone",
                         "Work Phone", "Office Phone"});
    add(column::Fax, {"Business Fax", "工作传真", "Fax Number"});
    add(column::JAddress, {"地址", "公司地址", "Business Street", "Business Address", "Address"});
    add(column::City, {"Business City"});
    add(column::WWW, {"网站", "主页", "Web Page", "Website", "Home Page"});
    add(column::E_Mail, {"电子邮件", "邮箱", "电子邮箱", "E-mail Address", "E-mail", "Email",
                         "Email Address", "Email Name"});
    add(column::HPhone, {"家庭电话", "Home Phone"});
    add(column::Moblio, {"手机", "手机号码", "Mobile Phone", "Mobile", "Cell Phone"});
    add(column::HAddress, {"家庭住址", "住址", "Home Street", "Home Address"});
    add(column::Des, {"备注", "Notes", "Note"});
    // The same captions in traditional characters, as Big5 files write them.
    add(column::Dept, {"單位名稱", "單位"});
    add(column::Part, {"部門"});
    add(column::Job, {"職務", "職位"});
    add(column::JPhone, {"辦公電話", "公司電話"});
    add(column::Fax, {"傳真"});
    add(column::JAddress, {"單位地址", "地址", "公司地址"});
    add(column::WWW, {"網址"});
    add(column::E_Mail, {"電子郵件", "郵箱"});
    add(column::HPhone, {"住宅電話"});
    add(column::Moblio, {"移動電話", "手機"});
    add(column::HAddress, {"家庭地址"});
    add(column::Des, {"經營範圍", "備註"});
    return table;
}

QHash<QString, NamePart> makeNamePartTable()
{
    QHash<QString, NamePart> table;
    for (const char *header : {"First Name", "Given Name", "Forename", "名"})
        table.insert(headerKey(QString::fromUtf8(header)), NamePart::Given);
    for (const char *header : {"Last Name", "Family Name", "Surname", "姓", "姓氏"})
        table.insert(headerKey(QString::fromUtf8(header)), NamePart::Family);
    return table;
}

} // namespace

const QStringList &cardCaptions()
{
    static const QStringList captions = {
        QStringLiteral("姓名"),     QStringLiteral("单位名称"), QStringLiteral("部门"),
        QStringLiteral("职务"),     QStringLiteral("办公电话"), QStringLiteral("传真"),
        QStringLiteral("单位地址"), QStringLiteral("城市"),     QStringLiteral("网址"),
        QStringLiteral("E_mail"),   QStringLiteral("住宅电话"), QStringLiteral("移动电话"),
        QStringLiteral("家庭地址"), QStringLiteral("经营范围"),
    };
    return captions;
}

QString headerKey(const QString &header)
{
    // For example, "E-mail Address" folds to "e-mail address" and loses its hyphen and space,
    // giving "emailaddress", the same key as "Email Address".
    QString key = header.toCaseFolded();
    key.removeIf(
        [](QChar c) { return c.isSpace() || c == QLatin1Char('_') || c == QLatin1Char('-'); });
    return key;
}

int columnForHeader(const QString &header)
{
    // Built once, on the first call; C++ guarantees a single initialization even across threads.
    static const QHash<QString, int> table = makeHeaderTable();
    return table.value(headerKey(header), -1);
}

int columnForAccessColumn(const QString &name)
{
    const QString key = headerKey(name);
    // Title counts as a job title only for Access columns; Del is matched here because the header
    // table leaves it out.
    if (key == QLatin1String("title"))
        return column::Job;
    if (key == headerKey(store::cardColumns()[column::Del].fieldName))
        return column::Del;
    return columnForHeader(name);
}

NamePart namePartOfHeader(const QString &header)
{
    static const QHash<QString, NamePart> table = makeNamePartTable();
    return table.value(headerKey(header), NamePart::None);
}

bool isGroupsHeader(const QString &key)
{
    // The caller passes a headerKey result, so these literals are written already case-folded and
    // without spaces.
    static const QStringList headers{headerKey(groupsCaption), QStringLiteral("分組"),
                                     QStringLiteral("categories"), QStringLiteral("groups")};
    return headers.contains(key);
}

QString joinName(const QString &given, const QString &family)
{
    if (given.isEmpty())
        return family;
    if (family.isEmpty())
        return given;
    const auto chinese = [](const QString &text) {
        for (const QChar ch : text)
            if (ch.script() == QChar::Script_Han)
                return true;
        return false;
    };
    // Given "明" and family "李" give "李明"; "John" and "Smith" give "John Smith"; a Han character in
    // either part, as with "John" and "李", gives "李John".
    if (chinese(given) || chinese(family))
        return family + given;
    return given + QLatin1Char(' ') + family;
}

std::optional<int> ColumnMapping::chosen(int index, const QString &header) const
{
    // A mapping by place wins over one by header, even when its value is -1: the user chose no
    // column, and the header is not consulted.
    const auto byPlace = byIndex.find(index);
    if (byPlace != byIndex.end())
        return byPlace->second;
    const auto named = byHeader.constFind(headerKey(header));
    if (named != byHeader.constEnd())
        return *named;
    return std::nullopt;
}

} // namespace cardfile
