// Turns Unihan_Readings.txt.bz2 into a C++ table of the Mandarin readings of
// each character, without tones: the readings of kMandarin (the common one),
// kXHC1983 and kTGHZ2013 (the modern dictionaries, which list every reading
// in use of a polyphonic character). kHanyuPinyin is left out: it lists the
// historical readings too, which would make many cards match by accident.
//
// usage: MakeReadings Unihan_Readings.txt.bz2 OUTPUT

#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every failure in this tool ends here, on stderr with status 1, so main never goes on after bad
// input.
[[noreturn]] void fail(const std::string &text)
{
    std::fprintf(stderr, "MakeReadings: %s\n", text.c_str());
    std::exit(1);
}

std::string readCompressed(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        fail(std::string("cannot open ") + path);
    int error = BZ_OK;
    // Reading ends when BZ2_bzRead reports BZ_STREAM_END; the loop appends those final bytes
    // before it stops.
    BZFILE *bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    if (error != BZ_OK)
        fail(std::string("not a bzip2 file: ") + path);
    std::string text;
    char buffer[1 << 16];
    while (error == BZ_OK) {
        const int got = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
        if (error != BZ_OK && error != BZ_STREAM_END)
            fail(std::string("cannot decompress ") + path);
        text.append(buffer, std::size_t(got));
    }
    BZ2_bzReadClose(&error, bz);
    std::fclose(file);
    return text;
}

char32_t nextCodePoint(const std::string &text, std::size_t &i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes, and 0x3F >> extra keeps its payload
    // bits. "ǜ" is C7 9C: extra is 1, 0xC7 & 0x1F is 7, and (7 << 6) | 0x1C is U+01DC.
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    ++i;
    // Stops at the end of text, so a cut-off sequence gives a shorter value rather than reading
    // past the string.
    while (extra-- > 0 && i < text.size())
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    return c;
}

// A reading as Unihan writes it ("lǜ", "ê̄") in plain letters ("lv"): tone
// marks dropped, ü written v as pinyin keyboards type it.
std::string toneless(const std::string &reading)
{
    static const std::map<char32_t, char> letters = {
        {U'à', 'a'}, {U'á', 'a'}, {U'ā', 'a'}, {U'ǎ', 'a'}, {U'è', 'e'}, {U'é', 'e'}, {U'ē', 'e'},
        {U'ě', 'e'}, {U'ê', 'e'}, {U'ế', 'e'}, {U'ề', 'e'}, {U'ì', 'i'}, {U'í', 'i'}, {U'ī', 'i'},
        {U'ǐ', 'i'}, {U'ò', 'o'}, {U'ó', 'o'}, {U'ō', 'o'}, {U'ǒ', 'o'}, {U'ù', 'u'}, {U'ú', 'u'},
        {U'ū', 'u'}, {U'ǔ', 'u'}, {U'ü', 'v'}, {U'ǖ', 'v'}, {U'ǘ', 'v'}, {U'ǚ', 'v'}, {U'ǜ', 'v'},
        {U'ń', 'n'}, {U'ň', 'n'}, {U'ǹ', 'n'}, {U'ḿ', 'm'}};
    std::string out;
    for (std::size_t i = 0; i < reading.size();) {
        const char32_t c = nextCodePoint(reading, i);
        // Plain a–z passes through and combining marks are dropped, so "ê̄" (ê with a combining
        // macron) becomes "e".
        if (c >= 'a' && c <= 'z') {
            out += char(c);
        } else if (c >= 0x300 && c <= 0x36F) {
            continue; // a combining tone mark
        } else {
            const auto letter = letters.find(c);
            // A letter missing from the table stops the run instead of being skipped, so no
            // reading silently loses a letter.
            if (letter == letters.end())
                fail("unknown letter in the reading " + reading);
            out += letter->second;
        }
    }
    if (out.empty())
        fail("empty reading");
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        fail("usage: MakeReadings Unihan_Readings.txt.bz2 OUTPUT");
    const std::string text = readCompressed(argv[1]);

    std::map<char32_t, std::set<std::string>> readings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string codePoint, key, value;
        if (!std::getline(fields, codePoint, '\t') || !std::getline(fields, key, '\t') ||
            !std::getline(fields, value))
            fail("bad line: " + line);
        // Every other Unihan key is skipped before its code point is parsed.
        if (key != "kMandarin" && key != "kXHC1983" && key != "kTGHZ2013")
            continue;
        if (codePoint.compare(0, 2, "U+") != 0)
            fail("bad code point: " + codePoint);
        const char32_t c = char32_t(std::strtoul(codePoint.c_str() + 2, nullptr, 16));
        std::istringstream entries(value);
        std::string entry;
        // A field holds several readings separated by spaces; kMandarin entries have no colon, so
        // the whole entry is the reading.
        while (entries >> entry) {
            // The dictionaries write "page.position:reading".
            const std::size_t colon = entry.rfind(':');
            const std::string reading =
                toneless(colon == std::string::npos ? entry : entry.substr(colon + 1));
            // Both spellings go into the set; for a reading without v they are equal and the set
            // keeps one.
            readings[c].insert(reading);
            // Many users type ü as u: "lu" finds 吕 as "lv" does.
            std::string asU = reading;
            std::replace(asU.begin(), asU.end(), 'v', 'u');
            readings[c].insert(asU);
        }
    }
    // A sanity check on the input file, not a limit of the table.
    if (readings.size() < 20000)
        fail("too few characters with readings; is this Unihan_Readings.txt?");

    // std::set sorts the syllables by bytes, so the emitted array is sorted for
    // Pinyin::syllableIndex's binary search, and each index is a place in this order.
    std::set<std::string> syllableSet;
    for (const auto &[c, set] : readings)
        syllableSet.insert(set.begin(), set.end());
    const std::vector<std::string> syllables(syllableSet.begin(), syllableSet.end());
    std::map<std::string, int> syllableIndex;
    for (std::size_t i = 0; i < syllables.size(); ++i)
        syllableIndex[syllables[i]] = int(i);

    std::ofstream out(argv[2]);
    out << "// Generated by MakeReadings from Unihan_Readings.txt (kMandarin, kXHC1983,\n"
           "// kTGHZ2013): the readings of each character without tones, ü as v and u.\n\n"
           "namespace unihan {\n\n";
    out << "constexpr const char *syllables[] = {";
    for (std::size_t i = 0; i < syllables.size(); ++i)
        out << (i % 12 == 0 ? "\n    " : " ") << '"' << syllables[i] << "\",";
    out << "\n};\n\n";
    out << "// The characters in code point order.\n";
    out << "constexpr char32_t characters[] = {";
    std::size_t n = 0;
    // std::map yields ascending code points, matching readingStart and syllableList entry for
    // entry; std::dec restores decimal output for the arrays after it.
    for (const auto &[c, set] : readings)
        out << (n++ % 10 == 0 ? "\n    " : " ") << "0x" << std::hex << std::uint32_t(c) << std::dec
            << ",";
    out << "\n};\n\n";
    out << "// Where each character's syllables start in syllableList; one more entry\n"
           "// marks the end of the last.\n";
    out << "constexpr unsigned readingStart[] = {";
    // The running total is written as one extra entry, so readingStart[i + 1] exists for the last
    // character; sets of sizes 2 and 1 give 0, 2, 3.
    std::size_t start = 0;
    n = 0;
    for (const auto &[c, set] : readings) {
        out << (n++ % 12 == 0 ? "\n    " : " ") << start << ",";
        start += set.size();
    }
    out << " " << start << "\n};\n\n";
    out << "constexpr unsigned short syllableList[] = {";
    n = 0;
    for (const auto &[c, set] : readings)
        for (const std::string &reading : set)
            out << (n++ % 16 == 0 ? "\n    " : " ") << syllableIndex[reading] << ",";
    out << "\n};\n\n} // namespace unihan\n";
    // The stream is checked once, after all writes.
    if (!out)
        fail(std::string("cannot write ") + argv[2]);
    return 0;
}
