/*
 * Splits passwords out of PostgreSQL connection strings and keeps them in process memory, under
 * the string without the password. takePassword cuts the password out with a URI or key=value
 * reader of its own, and accepts the cut only when libpq parses the result to the same options
 * minus the password. hideServerPasswords applies this to argv, rewriting each argument in place,
 * or blanking it and remembering its text for argumentText. One mutex guards the kept passwords,
 * the blanked arguments and the lookup callback, which lookUpPassword copies out and then calls
 * with the mutex released.
 */
#include "ServerPasswords.h"

#include "Connection.h"

#include <QHash>
#include <cstring>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <string>

namespace dataset {

namespace {

// Guards kept(), blanked() and lookup() alike.
std::mutex keptMutex;

QHash<QString, QString> &kept()
{
    // A function-local static is built at its first use, so it exists even for calls made at
    // start-up.
    static QHash<QString, QString> passwords;
    return passwords;
}

// The arguments blanked whole, by their place in memory, with their text.
std::map<const char *, QByteArray> &blanked()
{
    // Keyed by the argv pointer itself: argumentText finds the text only for that very pointer,
    // not for an equal string elsewhere.
    static std::map<const char *, QByteArray> arguments;
    return arguments;
}

using Options = std::map<std::string, std::string>;

// The options a connection string sets, as libpq reads it; nothing when libpq
// cannot read it.
std::optional<Options> parsed(const QByteArray &connectionString)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connectionString.constData(), &error);
    // The error text is not used; only whether parsing worked matters.
    PQfreemem(error);
    if (!options)
        return std::nullopt;
    Options set;
    // libpq's array ends at an entry with no keyword; entries without a value are options the
    // string does not set.
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        if (option->val)
            set[option->keyword] = option->val;
    PQconninfoFree(options);
    return set;
}

bool isUri(const QByteArray &connectionString)
{
    return connectionString.startsWith("postgresql://") ||
           connectionString.startsWith("postgres://");
}

// A URI without the password of its user ("user:password@") and without
// "password=..." among its query's parameters.
QByteArray uriWithoutPassword(const QByteArray &uri)
{
    const qsizetype authority = uri.indexOf("://") + 3;
    qsizetype end = authority;
    while (end < uri.size() && uri.at(end) != '/' && uri.at(end) != '?')
        ++end;
    QByteArray result = uri.left(authority);
    // An @ counts only when it lies inside the authority; the user keeps everything before its
    // first colon.
    const qsizetype at = uri.indexOf('@', authority);
    if (at >= 0 && at < end) {
        const QByteArray user = uri.mid(authority, at - authority);
        const qsizetype colon = user.indexOf(':');
        result += (colon < 0 ? user : user.left(colon)) + '@';
        result += uri.mid(at + 1, end - at - 1);
    } else {
        result += uri.mid(authority, end - authority);
    }
    const qsizetype query = uri.indexOf('?', end);
    // The path, up to the "?", is kept as written.
    result += uri.mid(end, (query < 0 ? uri.size() : query) - end);
    if (query < 0)
        return result;
    QByteArrayList kept;
    // Each query parameter is kept unless its name before "=" is password; when no parameter is
    // left, the "?" is dropped too.
    for (const QByteArray &parameter : uri.mid(query + 1).split('&'))
        if (parameter.left(parameter.indexOf('=')) != "password")
            kept.append(parameter);
    if (!kept.isEmpty())
        result += '?' + kept.join('&');
    return result;
}

// libpq's key=value pairs without the pair "password": each pair is read as
// libpq reads it (a value in single quotes, or up to the next space, with
// backslash escapes), and the others stay as they were written. Empty when the
// text is not in that form.
QByteArray pairsWithoutPassword(const QByteArray &pairs)
{
    // The same whitespace characters that isspace() uses in the C locale.
    const auto space = [&](qsizetype at) {
        return at < pairs.size() && std::strchr(" \t\n\r\f\v", pairs.at(at)) != nullptr;
    };
    QByteArray result;
    qsizetype at = 0;
    while (at < pairs.size()) {
        const qsizetype start = at;
        while (space(at))
            ++at;
        // Trailing whitespace is copied as it stands.
        if (at == pairs.size()) {
            result += pairs.mid(start);
            break;
        }
        const qsizetype key = at;
        while (at < pairs.size() && pairs.at(at) != '=' && !space(at))
            ++at;
        const QByteArray name = pairs.mid(key, at - key);
        while (space(at))
            ++at;
        // A key without "=" is not libpq's form, so the empty result makes takePassword give up.
        if (at == pairs.size() || pairs.at(at) != '=')
            return {};
        ++at;
        while (space(at))
            ++at;
        const bool quoted = at < pairs.size() && pairs.at(at) == '\'';
        if (quoted)
            ++at;
        // A backslash takes the next byte with it, so \' inside quotes does not end the value; a
        // step of 2 can pass the end, which the min() below corrects.
        while (at < pairs.size() && (quoted ? pairs.at(at) != '\'' : !space(at)))
            at += pairs.at(at) == '\\' ? 2 : 1;
        if (quoted) {
            if (at >= pairs.size())
                return {};
            ++at;
        }
        at = std::min(at, pairs.size());
        // Each kept pair carries the whitespace before it, so the other pairs keep the spacing
        // they were written with.
        if (name != "password")
            result += pairs.mid(start, at - start);
    }
    return result;
}

} // namespace

std::optional<PasswordApart> takePassword(const QByteArray &connectionString)
{
    // A string that libpq cannot read, or that sets no password, is left whole.
    const std::optional<Options> options = parsed(connectionString);
    if (!options)
        return std::nullopt;
    const auto password = options->find("password");
    if (password == options->end())
        return std::nullopt;
    const QByteArray without = isUri(connectionString) ? uriWithoutPassword(connectionString)
                                                       : pairsWithoutPassword(connectionString);
    // The cut is right when libpq reads everything else as before.
    Options expected = *options;
    expected.erase("password");
    const std::optional<Options> check = parsed(without);
    // The cut is refused when the reader gave up (empty result), made the text longer, or changed
    // any other option as libpq reads it; the argv rewrite depends on the length never growing.
    if (without.isEmpty() || without.size() > connectionString.size() || !check ||
        *check != expected)
        return std::nullopt;
    return PasswordApart{without, QString::fromStdString(password->second)};
}

void keepPassword(const QString &connectionString, const QString &password)
{
    const std::lock_guard<std::mutex> lock(keptMutex);
    // A later password for the same string replaces the earlier one.
    kept().insert(connectionString, password);
}

QString keptPassword(const QString &connectionString)
{
    const std::lock_guard<std::mutex> lock(keptMutex);
    return kept().value(connectionString);
}

namespace {

PasswordLookup &lookup()
{
    static PasswordLookup passwordLookup;
    return passwordLookup;
}

} // namespace

void setPasswordLookup(PasswordLookup passwordLookup)
{
    const std::lock_guard<std::mutex> lock(keptMutex);
    lookup() = std::move(passwordLookup);
}

QString lookUpPassword(const QString &connectionString, const ServerAddress &resolved)
{
    PasswordLookup passwordLookup;
    {
        const std::lock_guard<std::mutex> lock(keptMutex);
        // Copied under the lock and called without it, so a slow lookup does not hold up
        // keepPassword or keptPassword, and setPasswordLookup may replace it meanwhile.
        passwordLookup = lookup();
    }
    const std::optional<Options> options = parsed(connectionString.toUtf8());
    if (!passwordLookup || !options)
        return QString();
    // An option that the string does not set gives an empty text.
    const auto written = [&](const char *keyword) {
        const auto found = options->find(keyword);
        return found == options->end() ? QString() : QString::fromStdString(found->second);
    };
    return passwordLookup({written("host"), written("port"), written("dbname"), written("user")},
                          resolved);
}

void hideServerPasswords(int argc, char **argv)
{
    // argv[0] is the program itself and is skipped.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!Connection::isServerString(QString::fromUtf8(argument)))
            continue;
        const std::optional<Options> options = parsed(argument);
        if (!options || options->count("password") == 0)
            continue;
        // The length is taken here, before argv[i] is overwritten.
        const std::size_t length = std::size_t(argument.size());
        const std::optional<PasswordApart> apart = takePassword(argument);
        // There is no clean cut: the whole text is remembered under the argv pointer and every
        // byte is zeroed, so the password shows nowhere in the arguments.
        if (!apart) {
            const std::lock_guard<std::mutex> lock(keptMutex);
            blanked().emplace(argv[i], argument);
            std::memset(argv[i], 0, length);
            continue;
        }
        // The password is kept under the shortened string, which is the text the program later
        // reads from argv.
        keepPassword(QString::fromUtf8(apart->connectionString), apart->password);
        const std::size_t cut = std::size_t(apart->connectionString.size());
        std::memcpy(argv[i], apart->connectionString.constData(), cut);
        // takePassword never lengthens the string, so the copy fits; the bytes it frees become
        // NULs, which also end the C string.
        std::memset(argv[i] + cut, 0, length - cut);
    }
}

QByteArray argumentText(const char *argument)
{
    const std::lock_guard<std::mutex> lock(keptMutex);
    const auto found = blanked().find(argument);
    // A blanked argument reads as empty in argv, so here it gets its full text back.
    return found != blanked().end() ? found->second : QByteArray(argument);
}

} // namespace dataset
