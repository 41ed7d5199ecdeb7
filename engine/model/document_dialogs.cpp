/*
 * Implements the headless dialogs and application data. ReadSection keeps each "splitter:" or
 * "visual1:" section's tab-led lines, and WriteSections writes them back in first-read order. Each
 * dialog report becomes one line, which Keep stores and passes to the sink.
 */
#include "engine/model/document_dialogs.h"

#include "engine/model/document_text.h"

#include <istream>
#include <map>
#include <ostream>

bool PLHeadlessDocAppData::ReadSection(const std::string& line, std::istream& is)
{
    // Any other header returns false with nothing read, so the document handles it itself.
    if (line != "splitter:" && line != "visual1:")
        return false;
    Section* section = nullptr;
    for (auto& s : sections)
        if (s.header == line)
            section = &s;
    if (!section) {
        sections.push_back(Section{line, {}});
        section = &sections.back();
    }
    // A header read again replaces its lines but keeps its first position.
    section->lines.clear();
    std::string text;
    // Reading stops at the first line not led by a tab, and the tab stays in the kept line.
    while (is.peek() == '\t' && ReadDocumentLine(is, text))
        section->lines.push_back(text);
    return true;
}

void PLHeadlessDocAppData::WriteSections(std::ostream& os)
{
    for (const auto& s : sections) {
        os << s.header << '\n';
        for (const auto& l : s.lines)
            os << l << '\n';
    }
}

void PLHeadlessDocumentDialogs::ReportUnknownContraptions(const std::vector<std::string>& typeNames)
{
    unknownTypes.insert(unknownTypes.end(), typeNames.begin(), typeNames.end());
    // The map counts repeats and sorts the names, so {B, A, B} gives " A (used 1) B (used 2)".
    std::map<std::string, int> uses;
    for (const std::string& name : typeNames)
        ++uses[name];
    std::string line = "Document Contains Unavailable Contraptions:";
    for (const auto& [name, count] : uses)
        line += " " + name + " (used " + std::to_string(count) + ")";
    Keep(std::move(line));
}

void PLHeadlessDocumentDialogs::ShowMessage(const std::string& text, const std::string& caption)
{
    Keep(caption + ": " + text);
}

void PLHeadlessDocumentDialogs::Keep(std::string line)
{
    messages.push_back(line);
    if (sink)
        sink(line);
}
