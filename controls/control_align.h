// Where a control is aligned within its parent.
#pragma once

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
