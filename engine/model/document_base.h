// A document edited one file at a time: file name, modified flag, and the
// New / Open / Save / Save As / Revert / close commands with their questions.
#pragma once

#include <atomic>
#include <optional>
#include <string>

// How a document asks its user. The application implements it; tests
// script it.
class KVDocumentDialogs {
public:
    virtual ~KVDocumentDialogs() = default;
    // Whether to save the changes: true for Yes, false for No; Cancel sets
    // cancelled (and answers false).
    virtual bool AskSaveChanges(bool& cancelled) = 0;
    // True when the user agrees to discard the changes.
    virtual bool ConfirmRevert() = 0;
    // The file to open, or nothing when cancelled.
    virtual std::optional<std::string> AskOpenFileName() = 0;
    // The file to save to, or nothing when cancelled.
    virtual std::optional<std::string> AskSaveFileName() = 0;
};

// What Open did: replaced the content (with the file read, or, when the
// file could be read only in part, with that part as an untitled document),
// stopped at a question or dialog the user cancelled (or a save that
// failed), or failed to read the file before anything changed. Only Opened
// changes the document.
enum class KVOpenResult { Opened, Cancelled, Failed };

// The base of the patch document. GUI thread, except SetModified (any
// thread: it only sets the flag).
class KVDocument {
public:
    explicit KVDocument(KVDocumentDialogs* dialogs_) : dialogs(dialogs_) {}
    virtual ~KVDocument() = default;
    KVDocument(const KVDocument&) = delete;
    KVDocument& operator=(const KVDocument&) = delete;

    // Empties the document.
    virtual void Clear() = 0;
    // Reads path into the document; sets cleared as soon as the old content
    // is gone. Shows its own messages.
    virtual bool Read(const char* path, bool& cleared) = 0;
    // Writes the document to path. Shows its own messages.
    virtual bool Write(const char* path) = 0;

    // The full path, or null while untitled. A document opened or saved
    // through a symbolic link to its file is that file: its name is the
    // path of the file the link leads to (platform::LinkedFile), and a save
    // writes that file and keeps the link.
    const char* GetFileName() const { return fileName ? fileName->c_str() : nullptr; }
    // The file name without folder and extension, or null while untitled.
    const char* GetTitle();
    bool IsModified() const { return modified.load(std::memory_order_relaxed); }
    void SetModified() { modified.store(true, std::memory_order_relaxed); }
    // Save: modified or untitled. Revert: modified and has a file.
    void GetCommandStates(bool& saveEnabled, bool& revertEnabled) const;

    // False when the user cancelled.
    bool New();
    // The save question, the open dialog, then the file.
    KVOpenResult Open();
    // As Open with the path given; a null path answers the save question
    // only.
    bool OpenFile(const char* path);
    bool Save();
    bool SaveAs();
    bool Revert();
    // The save question; false means the program must not close.
    bool CanClose();

protected:
    void ClearModified() { modified.store(false, std::memory_order_relaxed); }
    // New has emptied the document and made it untitled.
    virtual void OnNew() {}

private:
    // Asks to save when modified: Yes saves, No goes ahead, Cancel stops.
    bool SaveQuestion();
    bool OpenPath(const std::string& path);
    void SetFileName(std::optional<std::string> name);

    KVDocumentDialogs* dialogs;           // not owned
    std::optional<std::string> fileName;  // full path; none = untitled
    std::optional<std::string> title;     // cache of the title; none = not computed
    std::atomic<bool> modified{false};    // changes since the last New, Open, Save or Revert
};
