/*
 * Files a name under a letter by asking ICU's Chinese alphabetic index which bucket it falls into.
 * First a leading surname is swapped for the text it sorts as, so polyphonic surnames land under
 * their surname reading. nameInitial builds one immutable index on its first call and shares it;
 * initial() only reads it. Any bucket other than a normal one labelled A–Z gives '#'.
 */
#include "NameInitial.h"

#include "Surnames.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unicode/alphaindex.h>
#include <vector>

namespace cardfind {

namespace {

// ICU's index of Chinese names: a bucket for each letter that holds the
// Chinese characters read with that initial and the Latin words beginning with
// it, and buckets without a letter before, between and after them.
class InitialIndex
{
public:
    InitialIndex()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::AlphabeticIndex index(icu::Locale("zh"), status);
        // Errors accumulate in status, and ICU calls do nothing once it has failed, so one check
        // after building is enough.
        index.addLabels(icu::Locale::getEnglish(), status);
        m_index.reset(index.buildImmutableIndex(status));
        if (U_FAILURE(status) || !m_index)
            throw std::runtime_error(std::string("ICU's index of Chinese names: ") +
                                     u_errorName(status));
        for (const Surname &surname : surnames())
            m_surnames.push_back(
                {QString::fromUcs4(surname.name.data(), surname.name.size()),
                 QString::fromUcs4(surname.sortsAs.data(), surname.sortsAs.size())});
        // The longest first: 单于 before 单.
        std::stable_sort(
            m_surnames.begin(), m_surnames.end(),
            [](const Reading &a, const Reading &b) { return a.surname.size() > b.surname.size(); });
    }

    QChar initial(QStringView name) const
    {
        // Surrounding spaces are ignored, and a name of only spaces gives '#'.
        name = name.trimmed();
        if (name.isEmpty())
            return QLatin1Char('#');
        QString text = name.toString();
        for (const Reading &reading : m_surnames) {
            // Only the first, longest matching surname is replaced, and only at the start of the
            // name.
            if (text.startsWith(reading.surname)) {
                text.replace(0, reading.surname.size(), reading.sortsAs);
                break;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()),
                                         int32_t(text.size()));
        const int32_t bucket = m_index->getBucketIndex(unicode, status);
        const icu::AlphabeticIndex::Bucket *found =
            U_SUCCESS(status) ? m_index->getBucket(bucket) : nullptr;
        // Underflow, overflow and inflow buckets, like a failed lookup, give '#'.
        if (!found || found->getLabelType() != U_ALPHAINDEX_NORMAL)
            return QLatin1Char('#');
        const icu::UnicodeString &label = found->getLabel();
        const UChar letter = label.length() == 1 ? label.charAt(0) : UChar(0);
        return letter >= u'A' && letter <= u'Z' ? QChar(letter) : QLatin1Char('#');
    }

private:
    struct Reading
    {
        QString surname;
        QString sortsAs;
    };

    std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> m_index;
    std::vector<Reading> m_surnames;
};

} // namespace

QChar nameInitial(QStringView name)
{
    // Built once, thread-safely under the language's rules for local statics; if the constructor
    // throws, the next call tries again.
    static const InitialIndex index;
    return index.initial(name);
}

} // namespace cardfind
