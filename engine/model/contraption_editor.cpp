/*
 * Maps type names to editor creators in one process-wide table; registering a name again
 * overwrites its creator, and an unknown name finds null.
 */
#include "engine/model/contraption_editor.h"

#include <map>
#include <string>

namespace {

std::map<std::string, PLEditorCreator, std::less<>>& Creators()
{
    // Built on first call, so the table exists whenever the first registration runs.
    static std::map<std::string, PLEditorCreator, std::less<>> creators;
    return creators;
}

}  // namespace

void PLRegisterEditorCreator(std::string_view typeName, PLEditorCreator creator)
{
    Creators()[std::string(typeName)] = creator;
}

PLEditorCreator PLFindEditorCreator(std::string_view typeName)
{
    const auto& creators = Creators();
    const auto it = creators.find(typeName);
    return it == creators.end() ? nullptr : it->second;
}
