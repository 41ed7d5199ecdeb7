// A test plug-in with an editor window of its own: a 200 x 120 X11 window
// filled with green, made as a child of the window the host gives, which
// asks for mouse buttons and keys, and reads them and is repainted on every
// idle call (as the windows of the common plug-in frameworks). As the tests
// ask, a click sets a parameter and reports it to the host, or takes the
// keyboard focus; or the window takes the keyboard focus when it opens.
// Two parameters; it passes its input through. Its entry is
// exported as "Main".
#include "engine/model/vst_interface.h"
#include "tests/engine/vst_plugins/test_plugin_log.h"

#include <X11/Xlib.h>

#include <cstring>

namespace {

EditorBoxLog theLog{};
VstHostCallbackProc theHost = nullptr;

constexpr int EditorWidth = 200;
constexpr int EditorHeight = 120;
constexpr unsigned long Green = 0x00A000;

struct Instance {
    VstEffect effect{};
    float values[2] = {0.5f, 0.5f};
    VstEditorRect rect{};
    Display* display = nullptr;
    Window window = 0;
    Window field = 0;  // a window a click made and focused
};

Instance& Of(VstEffect* e) { return *static_cast<Instance*>(e->object); }

void Paint(Instance& self)
{
    if (!self.display || !self.window)
        return;
    GC gc = XCreateGC(self.display, self.window, 0, nullptr);
    XSetForeground(self.display, gc, Green);
    XFillRectangle(self.display, self.window, gc, 0, 0, EditorWidth, EditorHeight);
    XFreeGC(self.display, gc);
    XFlush(self.display);
}

void OpenEditor(Instance& self, void* parent)
{
    ++theLog.editorOpens;
    theLog.parentWindow = reinterpret_cast<unsigned long>(parent);
    self.display = XOpenDisplay(nullptr);
    if (!self.display)
        return;
    self.window = XCreateSimpleWindow(self.display, static_cast<Window>(theLog.parentWindow), 0, 0, EditorWidth,
                                      EditorHeight, 0, 0, Green);
    XSelectInput(self.display, self.window, ButtonPressMask | KeyPressMask | KeyReleaseMask);
    XMapWindow(self.display, self.window);
    XSync(self.display, False);
    if (theLog.takeFocus == 3) {
        XSetInputFocus(self.display, self.window, RevertToParent, CurrentTime);
        XSync(self.display, False);
    }
    theLog.editorWindow = self.window;
    Paint(self);
}

void ReadEvents(Instance& self)
{
    while (XPending(self.display)) {
        XEvent event;
        XNextEvent(self.display, &event);
        if (event.type == KeyPress) {
            ++theLog.keyPresses;
        } else if (event.type == ButtonPress) {
            ++theLog.buttonPresses;
            if (theLog.clickValue > 0.0f) {
                self.values[0] = theLog.clickValue;
                theHost(&self.effect, VstHostAutomate, 0, 0, nullptr, theLog.clickValue);
            }
            if (theLog.takeFocus == 1) {
                XSetInputFocus(self.display, self.window, RevertToParent, CurrentTime);
            } else if (theLog.takeFocus == 2 && !self.field) {
                // A small window beside its own in the host's window, at the
                // corner away from the pointer, which takes the focus as
                // soon as it is made.
                self.field = XCreateSimpleWindow(self.display, static_cast<Window>(theLog.parentWindow), 0, 0, 20, 10,
                                                 0, 0, Green);
                XSelectInput(self.display, self.field, KeyPressMask | KeyReleaseMask);
                XMapWindow(self.display, self.field);
                XSetInputFocus(self.display, self.field, RevertToParent, CurrentTime);
                XFlush(self.display);
            }
        }
    }
}

void CloseEditor(Instance& self)
{
    ++theLog.editorCloses;
    if (self.display) {
        if (self.field)
            XDestroyWindow(self.display, self.field);
        if (self.window)
            XDestroyWindow(self.display, self.window);
        XCloseDisplay(self.display);
    }
    self.display = nullptr;
    self.window = 0;
    self.field = 0;
    theLog.editorWindow = 0;
}

void ProcessReplacing(VstEffect*, float** in, float** out, std::int32_t frames)
{
    for (int c = 0; c < 2; ++c)
        std::memcpy(out[c], in[c], sizeof(float) * static_cast<std::size_t>(frames));
}

void SetParameter(VstEffect* e, std::int32_t index, float value)
{
    if (index >= 0 && index < 2)
        Of(e).values[index] = value;
}

float GetParameter(VstEffect* e, std::int32_t index) { return index >= 0 && index < 2 ? Of(e).values[index] : 0.0f; }

std::intptr_t Dispatcher(VstEffect* e, std::int32_t opcode, std::int32_t index, std::intptr_t, void* ptr, float)
{
    Instance& self = Of(e);
    switch (opcode) {
    case VstOpen: ++theLog.opened; return 0;
    case VstClose:
        ++theLog.closed;
        if (self.window)
            theLog.editorOpenWhenClosed = 1;
        delete &self;
        return 0;
    case VstGetParameterName: std::strcpy(static_cast<char*>(ptr), index == 0 ? "Hue" : "Glow"); return 0;
    case VstEditGetRect: {
        ++theLog.getRectCalls;
        auto** out = static_cast<VstEditorRect**>(ptr);
        if (theLog.rectMode == 1)
            return 0;
        const bool empty = theLog.rectMode == 2 && !self.window;
        self.rect = {0, 0, static_cast<std::int16_t>(empty ? 0 : EditorHeight),
                     static_cast<std::int16_t>(empty ? 0 : EditorWidth)};
        *out = &self.rect;
        return 1;
    }
    case VstEditOpen: OpenEditor(self, ptr); return 1;
    case VstEditClose: CloseEditor(self); return 0;
    case VstEditIdle:
        if (self.window) {
            ++theLog.idles;
            ReadEvents(self);
            Paint(self);
        }
        return 0;
    case VstIdentify: return VstIdentifyAnswer;
    default: return 0;
    }
}

}  // namespace

extern "C" EditorBoxLog* EditorBoxTestLog() { return &theLog; }

extern "C" VstEffect* PluginEntry(VstHostCallbackProc) __asm__("Main");
extern "C" VstEffect* PluginEntry(VstHostCallbackProc host)
{
    theHost = host;
    auto* self = new Instance;
    VstEffect& e = self->effect;
    e.magic = VstEffectMagic;
    e.dispatcher = &Dispatcher;
    e.setParameter = &SetParameter;
    e.getParameter = &GetParameter;
    e.numParams = 2;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = VstFlagHasEditor | VstFlagCanProcessReplacing;
    e.object = self;
    e.uniqueID = 0x45644278;  // "EdBx"
    e.processReplacing = &ProcessReplacing;
    return &e;
}
