// Small helpers the program's windows share.
#pragma once

#include <QWidget>

// Moves a window so that its client area is centred on the primary screen.
void PLCentreOnScreen(QWidget& window);
