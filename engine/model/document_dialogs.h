// What the patch document uses of the application: its dialogs and its own
// document sections.
#pragma once

#include "engine/model/document_base.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The patch document's dialogs: the base questions plus the report of
// unavailable contraption types and a plain message box. The application
// implements it (and keeps ownership); the document never deletes it.
class PLDocumentDialogs : public KVDocumentDialogs {
public:
    // The types for which a document load created nothing, one entry per
    // record (repeats kept).
    virtual void ReportUnknownContraptions(const std::vector<std::string>& typeNames) = 0;
    // A message box with an OK button (text may hold line ends).
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // The same with the exclamation icon; a plain message here.
    virtual void ShowWarning(const std::string& text, const std::string& caption) { ShowMessage(text, caption); }
};

// The dialogs of a program without windows (the render harness, benchmarks,
// tests): every question is answered No, file dialogs are cancelled, and
// what the document reports is kept in order and passed to the sink, if
// any, as one line each.
class PLHeadlessDocumentDialogs final : public PLDocumentDialogs {
public:
    using Sink = std::function<void(const std::string& line)>;

    explicit PLHeadlessDocumentDialogs(Sink sink_ = {}) : sink(std::move(sink_)) {}

    bool AskSaveChanges(bool& cancelled) override
    {
        cancelled = false;
        return false;
    }
    bool ConfirmRevert() override { return false; }
    std::optional<std::string> AskOpenFileName() override { return std::nullopt; }
    std::optional<std::string> AskSaveFileName() override { return std::nullopt; }
    // Kept as "Document Contains Unavailable Contraptions: A (used 2) B (used 1)".
    void ReportUnknownContraptions(const std::vector<std::string>& typeNames) override;
    // Kept as "caption: text".
    void ShowMessage(const std::string& text, const std::string& caption) override;

    const std::vector<std::string>& UnknownTypes() const { return unknownTypes; }  // one per record
    const std::vector<std::string>& Messages() const { return messages; }          // in order

private:
    void Keep(std::string line);

    Sink sink;
    std::vector<std::string> unknownTypes;
    std::vector<std::string> messages;
};

// The application's own sections of the document text (the view layout).
// Owned by the document.
class PLDocAppData {
public:
    virtual ~PLDocAppData() = default;
    // Offered every section header line but "end" and "tempo:" (without its
    // line end). True when the section is this object's and its lines have
    // been consumed; otherwise nothing is read.
    virtual bool ReadSection(const std::string& line, std::istream& is) = 0;
    // Writes this object's sections (right after the tempo section).
    virtual void WriteSections(std::ostream& os) = 0;
};

// The application data of a program without windows: it keeps the
// "splitter:" and "visual1:" sections it read, line for line, and writes
// them back unchanged in the order first read, so a document read and saved
// without the GUI loses nothing. Until it reads any, it writes none.
class PLHeadlessDocAppData final : public PLDocAppData {
public:
    bool ReadSection(const std::string& line, std::istream& is) override;
    void WriteSections(std::ostream& os) override;

private:
    struct Section {
        std::string header;              // "splitter:" or "visual1:"
        std::vector<std::string> lines;  // its tab-led lines, tab included, no line end
    };
    std::vector<Section> sections;
};
