// What the test plug-ins record of the host's calls, read by the tests
// through each plug-in's exported log function (found with dlsym in the
// library the host loaded).
#pragma once

#include <cstdint>

// "Tone Box" (and its accumulating twin): out[c] = in[c] * Gain + Level.
struct ToneBoxLog {
    static constexpr int ParameterCount = 12;

    int opened;            // VstOpen calls
    int closed;            // VstClose calls
    int mainsChanged[32];  // values of VstMainsChanged, in order
    int mainsChangedCount;
    int setParameterCalls[ParameterCount];  // per parameter
    float lastSetValue[ParameterCount];
    float sampleRate;             // from VstSetSampleRate
    std::intptr_t blockSize;      // from VstSetBlockSize
    std::intptr_t idDuringEntry;  // what the host answered VstHostCurrentId in the entry
    std::intptr_t hostVersion;    // what the host answered VstHostVersion
    std::intptr_t pinConnected;   // what the host answered VstHostPinConnected
    int processCalls;
    int accumulateCalls;
    // Set by the tests.
    int nextParameterCount;  // the parameter count new instances report; 0: ParameterCount
    int automateIndex;       // >= 0: the next process call automates this parameter
    float automateValue;     //   to this value, on the audio thread
    int automateShown;       //   not 0: reported to the host as automateReport (the value as
    float automateReport;    //   the plug-in shows it), as some frameworks do
    int automateInOpen;      // VstOpen automates parameter 0 before the host has the instance
};

// "Editor Box": a plug-in with an editor window of its own (X11).
struct EditorBoxLog {
    int opened;
    int closed;
    int editorOpens;   // VstEditOpen calls
    int editorCloses;  // VstEditClose calls
    int idles;         // VstEditIdle calls while open
    int getRectCalls;
    unsigned long parentWindow;  // the window id the host gave
    unsigned long editorWindow;  // the plug-in's own window, 0 when none
    int editorOpenWhenClosed;    // VstClose came while the editor was open
    // Set by the tests: 0 a 200 x 120 rectangle; 1 no rectangle (null
    // pointer); 2 an empty rectangle until the editor is open.
    int rectMode;
    // Set by the tests: a click into the editor's window takes the keyboard
    // focus for it, as some plug-in frameworks do: 1 for the window itself;
    // 2 for a window the click makes beside it in the host's window (as for
    // a text field); 3: the window takes the focus when it opens, without a
    // click.
    int takeFocus;
    // Set by the tests: > 0, a click into the editor's window sets
    // parameter 0 to this value and reports it to the host, as a knob does.
    float clickValue;
    // What the editor's window received (read on idle calls, as the
    // frameworks do): mouse button presses and key presses.
    int buttonPresses;
    int keyPresses;
};

extern "C" ToneBoxLog* ToneBoxTestLog();
extern "C" EditorBoxLog* EditorBoxTestLog();
