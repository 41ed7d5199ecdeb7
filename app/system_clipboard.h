// The desktop's clipboard behind the core's text clipboard, so preset text
// ("preset: ...") and patch fragments travel between programs.
#pragma once

#include "engine/model/contraption.h"

#include <string>

// GUI thread (the clipboard belongs to it).
class PLSystemClipboard final : public PLTextClipboard {
public:
    // The clipboard's plain text (UTF-8); false when it holds no text.
    bool GetText(std::string& text) override;
    void SetText(const std::string& text) override;
};

// Installs the desktop's clipboard as the core's text clipboard for the rest
// of the run.
void PLInstallSystemClipboard();
