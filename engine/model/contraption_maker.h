// Makers (one per contraption type) and the factory that knows every type
// and every live contraption.
#pragma once

#include "engine/model/contraption.h"
#include "engine/model/contraption_editor.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class MGDynSigContext;

// A type name that no maker knows.
class PLUnknownContraptionTypeError : public std::runtime_error {
public:
    explicit PLUnknownContraptionTypeError(const std::string& typeName_)
        : std::runtime_error(typeName_), typeName(typeName_)
    {
    }
    const std::string& TypeName() const { return typeName; }

private:
    std::string typeName;
};

// A maker that cannot make a contraption (every instance number in use).
class PLContraptionCreationError : public std::runtime_error {
public:
    PLContraptionCreationError(const std::string& typeName_, const std::string& message)
        : std::runtime_error(message), typeName(typeName_)
    {
    }
    const std::string& TypeName() const { return typeName; }

private:
    std::string typeName;
};

// A message for the user that a maker leaves for its caller, who shows it
// once the graph lock is released.
struct PLMakerMessage {
    std::string text;
    std::string caption;
    bool warning = false;  // shown with the exclamation icon
};

// The instance numbers 1..1024 in use in the names of one type.
class PLInstanceNumberSet {
public:
    static constexpr int MaxNumber = 1024;

    // The lowest free number, now in use; 0 when all are in use.
    int TakeLowestFree();
    // Numbers outside 1..1024 are never free and are ignored by Take and
    // Release.
    bool IsFree(int n) const;
    void Take(int n);
    void Release(int n);
    void Clear();

private:
    std::uint32_t words[MaxNumber / 32] = {};  // bit (n-1) % 32 of word (n-1) / 32 = n in use
};

// The type object of one contraption type.
class PLContraptionMaker {
public:
    // Registers with the factory and keeps the index it gives. The texts
    // are kept by reference and must outlive the maker.
    PLContraptionMaker(const char* typeName, const char* category, int helpContext, bool nameIsTypeName);
    // Does not unregister.
    virtual ~PLContraptionMaker() = default;
    PLContraptionMaker(const PLContraptionMaker&) = delete;
    PLContraptionMaker& operator=(const PLContraptionMaker&) = delete;

    // Whether a contraption of the type can be made now (menu item enabled).
    virtual bool CanCreate() { return true; }
    // Work for the next Create that must not run under the graph lock
    // (loading a plug-in library and opening an instance). The document
    // calls it before it takes the lock; nothing here.
    virtual void Prepare() {}
    // A new contraption with the requested name (empty: a generated one),
    // or null when the maker refuses. The caller owns it (the document takes
    // it over). GUI thread, graph lock held by the caller.
    virtual std::unique_ptr<PLContraption> Create(std::string_view requestedName) = 0;
    // The messages that Prepare and Create left for the user since the last
    // call, oldest first; the caller shows them after releasing the graph
    // lock.
    virtual std::vector<PLMakerMessage> TakeMessages() { return {}; }
    // Whether the last Create refused because contraptions of the type
    // cannot be made here at all (a plug-in whose library or instance is
    // refused), rather than for the moment (an input/output slot taken). A
    // document record of such a type is reported like one of a type without
    // a maker, so the document is not saved over without it.
    virtual bool IsUnavailable() const { return false; }
    // A new editor of a contraption of this type, or null (no editor); the
    // caller owns it (the contraption's editor state takes it over).
    virtual std::unique_ptr<PLContraptionEditor> CreateForm(PLContraption*) { return nullptr; }
    // Whether the type has an editor in this build.
    virtual bool HasEditor() const { return false; }

    int GetIndex() const { return index; }
    const char* GetTypeName() const { return typeName; }
    const char* GetCategory() const { return category; }
    int GetHelpContext() const { return helpContext; }
    bool IsNameTypeName() const { return nameIsTypeName; }
    // Asks the application to show the type's help topic: by its help
    // context, or by its type name when the context is 0.
    void ShowHelp() const;

    // A unique instance name for a new contraption (see the .cpp). Throws
    // PLContraptionCreationError when every number is in use.
    std::string MakeInstanceName(PLContraption* contraption, std::string_view requestedName);
    // Frees the number of a contraption's name.
    void ReleaseInstanceName(PLContraption* contraption);
    void ClearInstanceNumbers() { instanceNumbers.Clear(); }
    const PLInstanceNumberSet& GetInstanceNumbers() const { return instanceNumbers; }

private:
    friend class PLContraptionFactory;

    int index;             // registration index = palette position
    const char* typeName;  // first word of the type's records, e.g. "AuxIn3"
    const char* category;  // menu group
    PLInstanceNumberSet instanceNumbers;
    int helpContext;      // help topic; 0 = none (the help is found by the type name)
    bool nameIsTypeName;  // contraptions are named by the type name itself
};

// Makes processors of class P, without an editor.
template <class P>
class PLFormlessContraptionMakerTemplate : public PLContraptionMaker {
public:
    PLFormlessContraptionMakerTemplate(const char* typeName_, const char* category_, int helpContext_)
        : PLContraptionMaker(typeName_, category_, helpContext_, false)
    {
    }
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override
    {
        return std::make_unique<PLContraption>(this, requestedName, std::make_unique<P>());
    }
};

// Makes processors of class P; the editor comes from the editor registry
// (the GUI registers one per type; a build without the GUI has none).
template <class P>
class PLContraptionMakerTemplate : public PLFormlessContraptionMakerTemplate<P> {
public:
    using PLFormlessContraptionMakerTemplate<P>::PLFormlessContraptionMakerTemplate;
    std::unique_ptr<PLContraptionEditor> CreateForm(PLContraption* contraption) override
    {
        const PLEditorCreator creator = PLFindEditorCreator(this->GetTypeName());
        return creator ? creator(contraption) : nullptr;
    }
    bool HasEditor() const override { return PLFindEditorCreator(this->GetTypeName()) != nullptr; }
};

// The registry of makers (registration order) and of live contraptions
// (creation order). It owns neither: makers live for the whole run,
// contraptions belong to the document. GUI thread.
class PLContraptionFactory {
public:
    // The single factory, made on first use; it lives for the whole run.
    static PLContraptionFactory& Instance();

    // Appends the maker; enters its type name unless already there.
    int RegisterMaker(PLContraptionMaker* maker);
    // Removes it (later makers move up) and erases its name.
    void UnregisterMaker(PLContraptionMaker* maker);
    int GetMakerCount() const { return static_cast<int>(makers.size()); }
    // Null out of range.
    PLContraptionMaker* GetMaker(int index) const;
    PLContraptionMaker* FindMaker(std::string_view typeName) const;

    // The maker's Create (null for an index out of range or a refusal).
    std::unique_ptr<PLContraption> CreateContraptionByIndex(int index, std::string_view requestedName);
    // Throws PLUnknownContraptionTypeError for a type without maker.
    std::unique_ptr<PLContraption> CreateContraption(std::string_view typeName, std::string_view requestedName);
    // Reads a record's type and name, makes the contraption, attaches its
    // processor to context and reads the rest of the record. Null when the
    // maker refused (the rest of the record is left unread). Throws
    // PLUnknownContraptionTypeError; fails the stream for a missing or
    // overlong word.
    std::unique_ptr<PLContraption> ReadContraption(std::istream& is, MGDynSigContext* context);

    void RegisterContraption(PLContraption* contraption);
    void UnregisterContraption(PLContraption* contraption);
    int GetContraptionCount() const { return static_cast<int>(contraptions.size()); }
    PLContraption* GetContraption(int index) const;
    PLContraption* FindContraption(std::string_view name) const;
    bool IsNameInUse(std::string_view name) const { return FindContraption(name) != nullptr; }

    void ClearInstanceNumbers();

private:
    PLContraptionFactory() = default;

    std::vector<PLContraptionMaker*> makers;   // registration order; not owned
    std::vector<PLContraption*> contraptions;  // creation order; not owned
    std::map<std::string, PLContraptionMaker*, std::less<>> makersByType;
    std::map<std::string, PLContraption*, std::less<>> contraptionsByName;
};
