// The catalogue: the one ordered registration of the contraption types built
// into the program (the engine's own input/output types among them).
#pragma once

// Registers every built-in type with the factory, once, in palette order
// (later calls do nothing). Call at start-up before any document is read;
// plug-in types follow it.
void PLRegisterBuiltinContraptionTypes();
