// The program's pictures, drawn at run time: the program icon, the document
// icon, the exclamation icon of the warning dialogs and the splash picture.
#pragma once

#include <QPixmap>

// The program icon, size x size pixels (designed at 32).
QPixmap PLProgramIcon(int size);
// The icon of a ".plh" document, size x size pixels (designed at 32).
QPixmap PLDocumentIcon(int size);
// A 32 x 32 exclamation mark in a yellow triangle, in the 16 system colours.
QPixmap PLExclamationIcon();
// The splash window's picture.
QPixmap PLSplashPicture();
