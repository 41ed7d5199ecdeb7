/*
 * Hands out contraption names and keeps the program-wide registers of contraption types and of
 * live contraptions. Each maker registers itself with the singleton factory when it is
 * constructed, and keeps a bitset of its used instance numbers. MakeInstanceName takes a number
 * from that bitset for each numbered name it hands out, and ReleaseInstanceName frees the number
 * read back from the name. The factory finds makers by index or type name, creates contraptions
 * through them and looks up live ones by index or name. ReadContraption reads a record's type and
 * name words and builds the contraption from them.
 */
#include "engine/model/contraption_maker.h"

#include "engine/model/document_text.h"

#include <algorithm>
#include <charconv>
#include <istream>

// --- instance numbers -----------------------------------------------------

int PLInstanceNumberSet::TakeLowestFree()
{
    // Scans upward, so the answer is the smallest free number; 0 when every number from 1 to
    // MaxNumber is taken.
    for (int n = 1; n <= MaxNumber; ++n)
        if (IsFree(n)) {
            Take(n);
            return n;
        }
    return 0;
}

bool PLInstanceNumberSet::IsFree(int n) const
{
    if (n < 1 || n > MaxNumber)
        return false;
    // Number n sits in bit (n - 1) % 32 of word (n - 1) / 32: n = 33 is bit 0 of word 1, and n =
    // 32 is bit 31 of word 0. Numbers out of range, 0 included, count as not free.
    return !(words[(n - 1) / 32] & (1u << ((n - 1) % 32)));
}

void PLInstanceNumberSet::Take(int n)
{
    // Numbers outside 1..MaxNumber are ignored, here and in Release, so the 0 read from a name
    // without a number changes nothing.
    if (n >= 1 && n <= MaxNumber)
        words[(n - 1) / 32] |= 1u << ((n - 1) % 32);
}

void PLInstanceNumberSet::Release(int n)
{
    if (n >= 1 && n <= MaxNumber)
        words[(n - 1) / 32] &= ~(1u << ((n - 1) % 32));
}

void PLInstanceNumberSet::Clear() { std::fill(std::begin(words), std::end(words), 0u); }

// --- maker ----------------------------------------------------------------

PLContraptionMaker::PLContraptionMaker(const char* typeName_, const char* category_, int helpContext_,
                                       bool nameIsTypeName_)
    : index(-1), typeName(typeName_), category(category_), helpContext(helpContext_), nameIsTypeName(nameIsTypeName_)
{
    // The index is the maker's position in the factory's list; UnregisterMaker renumbers it.
    index = PLContraptionFactory::Instance().RegisterMaker(this);
}

void PLContraptionMaker::ShowHelp() const
{
    if (const PLHelpHandler handler = PLGetHelpHandler())
        handler(helpContext, typeName);
}

namespace {

// A name the document text can hold as one word: not empty, not too long,
// no blank space, control character or double quote.
bool IsUsableName(std::string_view name)
{
    if (name.empty() || name.size() > PLMaxWordLength)
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // c <= ' ' rejects the blank and every control character below it; bytes from 0x80 up
        // pass.
        if (c <= ' ' || c == '"' || c == 0x7F)
            return false;
    }
    return true;
}

// The number after the last '_' of a name ending in at most 9 digits, or 0.
int TrailingNumber(std::string_view name)
{
    std::size_t start = name.size();
    // At most 9 digits are taken, which always fit in an int. Example: "osc_12" stops at the '1'
    // and gives 12; "osc12" (no '_'), "12" (nothing before the digits) and a name ending in 10
    // digits all give 0.
    while (start > 0 && name.size() - start < 9 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    if (start == name.size() || start == 0 || name[start - 1] != '_')
        return 0;
    int n = 0;
    std::from_chars(name.data() + start, name.data() + name.size(), n);
    return n;
}

}  // namespace

std::string PLContraptionMaker::MakeInstanceName(PLContraption*, std::string_view requestedName)
{
    const PLContraptionFactory& factory = PLContraptionFactory::Instance();
    // The requested name counts as usable only when it fits the document as one word and no live
    // contraption holds it.
    const bool usable = IsUsableName(requestedName) && !factory.IsNameInUse(requestedName);
    if (nameIsTypeName) {
        // The input/output types exist once each and are named by the type.
        if (usable)
            return std::string(requestedName);
        // A type-named contraption takes no instance number. When its type name is also held, it
        // falls through to a numbered name.
        if (!factory.IsNameInUse(typeName))
            return typeName;
    } else if (usable) {
        const int n = TrailingNumber(requestedName);
        // The requested name is kept only when its trailing number is free for this type. A name
        // without a number (0), or with one above MaxNumber, is never free, so it gets a generated
        // name. Example: an unused "osc_3" with 3 free is kept and takes 3.
        if (instanceNumbers.IsFree(n)) {
            instanceNumbers.Take(n);
            return std::string(requestedName);
        }
    }
    // The lowest number that is free for the type and whose name is free.
    for (int n = 1; n <= PLInstanceNumberSet::MaxNumber; ++n) {
        if (!instanceNumbers.IsFree(n))
            continue;
        std::string candidate = std::string(typeName) + '_' + std::to_string(n);
        if (factory.IsNameInUse(candidate))
            continue;
        instanceNumbers.Take(n);
        return candidate;
    }
    // Reached when no number is free or when every free number's name is held.
    throw PLContraptionCreationError(typeName,
                                     std::string("No further ") + typeName + " contraption can be made: all " +
                                         std::to_string(PLInstanceNumberSet::MaxNumber) +
                                         " instance numbers of the type are in use.");
}

void PLContraptionMaker::ReleaseInstanceName(PLContraption* contraption)
{
    const std::string& name = contraption->GetName();
    std::size_t start = name.size();
    // Scans back at most 9 characters to the last '_'; a longer tail, or a name with no '_',
    // releases nothing. Example: "osc_12" releases 12, and "osc_ab" reads as 0, which Release
    // ignores.
    while (start > 0 && name.size() - start < 9 && name[start - 1] != '_')
        --start;
    if (start == name.size() || start == 0 || name[start - 1] != '_')
        return;
    int n = 0;  // leading digits; none reads as 0
    std::from_chars(name.data() + start, name.data() + name.size(), n);
    instanceNumbers.Release(n);
}

// --- factory --------------------------------------------------------------

PLContraptionFactory& PLContraptionFactory::Instance()
{
    static PLContraptionFactory factory;
    return factory;
}

int PLContraptionFactory::RegisterMaker(PLContraptionMaker* maker)
{
    makers.push_back(maker);
    // emplace keeps an existing entry, so FindMaker returns the first maker registered under a
    // type name.
    makersByType.emplace(maker->GetTypeName(), maker);  // the first registration of a name keeps it
    return static_cast<int>(makers.size()) - 1;
}

void PLContraptionFactory::UnregisterMaker(PLContraptionMaker* maker)
{
    const auto it = std::find(makers.begin(), makers.end(), maker);
    if (it == makers.end())
        return;
    makers.erase(it);
    // The makers after the removed one shift down a place, so each index is set again to match its
    // position.
    for (std::size_t i = 0; i < makers.size(); ++i)
        makers[i]->index = static_cast<int>(i);
    const auto named = makersByType.find(std::string_view(maker->GetTypeName()));
    // Only an entry that points to this maker is removed, so a same-named maker that lost the
    // emplace leaves the first maker's entry in place.
    if (named != makersByType.end() && named->second == maker)
        makersByType.erase(named);
}

PLContraptionMaker* PLContraptionFactory::GetMaker(int index) const
{
    if (index < 0 || index >= GetMakerCount())
        return nullptr;
    return makers[index];
}

PLContraptionMaker* PLContraptionFactory::FindMaker(std::string_view typeName) const
{
    const auto it = makersByType.find(typeName);
    return it == makersByType.end() ? nullptr : it->second;
}

std::unique_ptr<PLContraption> PLContraptionFactory::CreateContraptionByIndex(int index, std::string_view requestedName)
{
    PLContraptionMaker* maker = GetMaker(index);
    // An index out of range gives null instead of an exception, unlike an unknown type name in
    // CreateContraption.
    return maker ? maker->Create(requestedName) : nullptr;
}

std::unique_ptr<PLContraption> PLContraptionFactory::CreateContraption(std::string_view typeName,
                                                                       std::string_view requestedName)
{
    PLContraptionMaker* maker = FindMaker(typeName);
    if (!maker)
        throw PLUnknownContraptionTypeError(std::string(typeName));
    return maker->Create(requestedName);
}

std::unique_ptr<PLContraption> PLContraptionFactory::ReadContraption(std::istream& is, MGDynSigContext* context)
{
    std::string type, name;
    // A missing type or name word gives null; an unknown type throws from CreateContraption.
    if (!ReadWord(is, type) || !ReadWord(is, name))
        return nullptr;
    std::unique_ptr<PLContraption> made = CreateContraption(type, name);
    if (made) {
        made->GetProcessor()->SetContext(context);
        // The body's outcome is left in the stream's state; the contraption is returned even when
        // its body failed to read.
        ReadContraptionBody(is, *made);
    }
    return made;
}

void PLContraptionFactory::RegisterContraption(PLContraption* contraption)
{
    contraptions.push_back(contraption);
    // As with makers, emplace leaves an existing entry of the same name in place, and
    // UnregisterContraption removes only the entry that points to the contraption going.
    contraptionsByName.emplace(contraption->GetName(), contraption);
}

void PLContraptionFactory::UnregisterContraption(PLContraption* contraption)
{
    const auto it = std::find(contraptions.begin(), contraptions.end(), contraption);
    if (it != contraptions.end())
        contraptions.erase(it);
    const auto named = contraptionsByName.find(std::string_view(contraption->GetName()));
    if (named != contraptionsByName.end() && named->second == contraption)
        contraptionsByName.erase(named);
}

PLContraption* PLContraptionFactory::GetContraption(int index) const
{
    if (index < 0 || index >= GetContraptionCount())
        return nullptr;
    return contraptions[index];
}

PLContraption* PLContraptionFactory::FindContraption(std::string_view name) const
{
    const auto it = contraptionsByName.find(name);
    return it == contraptionsByName.end() ? nullptr : it->second;
}

void PLContraptionFactory::ClearInstanceNumbers()
{
    // Frees every number of every registered maker. Live contraptions keep their names, and
    // MakeInstanceName's name-in-use checks still see those names.
    for (PLContraptionMaker* m : makers)
        m->ClearInstanceNumbers();
}
