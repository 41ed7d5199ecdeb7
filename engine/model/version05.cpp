// Version 0.5 documents differ from 0.6 only in the value lists of three
// types: SDelay listed DelayUnits last, and Flanger and Phaser stored their
// frequency range as two separate numbers. The converter rewrites those
// lists and copies everything else line for line, in memory.

#include "engine/model/document_text.h"
#include "signal/number_text.h"

#include <istream>
#include <locale>
#include <ostream>
#include <sstream>

namespace {

// Characters up to a tab or the line end (neither is consumed).
std::string ReadField(std::istream& is)
{
    std::string field;
    for (int c = is.peek(); c != std::char_traits<char>::eof() && c != '\t' && c != '\n' && c != '\r'; c = is.peek())
        field.push_back(static_cast<char>(is.get()));
    return field;
}

bool ReadSeparator(std::istream& is)
{
    char c = 0;
    return static_cast<bool>(is >> c);
}

// One record after its leading tab, converted into out (without line end).
bool ConvertRecord05(std::istream& is, std::ostream& out)
{
    const std::string type = ReadField(is);
    const bool sdelay = type == "SDelay";
    if (sdelay || type == "Flanger" || type == "Phaser") {
        auto convert = sdelay ? ConvertSDelayValues05 : ConvertModulatorValues05;
        out << type << '\t';
        if (is.get() != '\t')
            return false;
        out << ReadField(is) << '\t';
        if (is.get() != '\t')
            return false;
        if (!convert(is, out))
            return false;
        char c = 0;
        if (!(is >> c))  // the '{' that opens the presets block
            return false;
        out << '\t' << "{ ";
        if (!(is >> c))
            return false;
        if (c == '}') {
            out << '}';  // "{ }": no preset stored
        } else {
            is.putback(c);
            for (int k = 0; k < 20; ++k) {
                if (!convert(is, out))
                    return false;
                if (k < 19)
                    out << ", ";
                if (!ReadSeparator(is))  // ',' between presets, '}' after the last
                    return false;
            }
            out << " }";
        }
    } else {
        out << type;
    }
    std::string rest;
    if (is.peek() != std::char_traits<char>::eof())
        std::getline(is, rest);
    if (!rest.empty() && rest.back() == '\r')
        rest.pop_back();
    out << rest;
    return !is.bad();
}

// Opens a value list: true with empty set when it is "{ }".
bool OpenList(std::istream& is, bool& empty)
{
    char c = 0;
    if (!(is >> c) || !(is >> c))
        return false;
    empty = (c == '}');
    if (!empty)
        is.putback(c);
    return true;
}

}  // namespace

bool ConvertSDelayValues05(std::istream& is, std::ostream& out)
{
    bool empty = false;
    if (!OpenList(is, empty))
        return false;
    if (empty) {
        out << "{  }";
        return true;
    }
    long long a = 0, b = 0, e = 0;
    double c = 0.0, d = 0.0;
    if (!MGReadInteger(is, a) || !ReadSeparator(is) || !MGReadInteger(is, b) || !ReadSeparator(is) ||
        !MGReadNumber(is, c) || !ReadSeparator(is) || !MGReadNumber(is, d) || !ReadSeparator(is) ||
        !MGReadInteger(is, e) || !ReadSeparator(is))
        return false;
    out << "{ " << MGFormatInt(e) << ", " << MGFormatInt(a) << ", " << MGFormatInt(b) << ", ";
    MGWriteNumber(out, c) << ", ";
    MGWriteNumber(out, d) << " }";
    return true;
}

bool ConvertModulatorValues05(std::istream& is, std::ostream& out)
{
    bool empty = false;
    if (!OpenList(is, empty))
        return false;
    if (empty) {
        out << "{  }";
        return true;
    }
    double low = 0.0, high = 0.0;
    char after = 0;
    if (!MGReadNumber(is, low) || !ReadSeparator(is) || !MGReadNumber(is, high) || !(is >> after))
        return false;
    out << "{ ";
    MGWriteNumber(out, static_cast<float>(low)) << ' ';
    MGWriteNumber(out, static_cast<float>(high));
    if (after == '}') {  // nothing follows the range
        out << " }";
        return true;
    }
    out << ", ";
    // The rest of the list as it stands, blanks included, up to its '}'.
    for (int c = is.get();; c = is.get()) {
        if (c == std::char_traits<char>::eof() || c == '\n')
            return false;
        out.put(static_cast<char>(c));
        if (c == '}')
            return true;
    }
}

bool ConvertVersion05Document(std::istream& is, std::ostream& out)
{
    out << ".plh 0.6\n";
    std::string line;
    while (ReadDocumentLine(is, line)) {
        if (line == "end") {
            out << "end\n";
            return true;
        }
        out << line << '\n';
        if (line == "contraptions:") {
            while (is.peek() == '\t') {
                is.get();
                std::ostringstream record;
                record.imbue(std::locale::classic());
                if (!ConvertRecord05(is, record))
                    return false;  // only whole lines are written
                out << '\t' << record.str() << '\n';
            }
        } else {
            while (is.peek() == '\t' && ReadDocumentLine(is, line))
                out << line << '\n';
        }
    }
    return false;
}
