#pragma once

#include <QIcon>
#include <QPixmap>

// The program's icon, drawn from the SVG built into the program, at every size the desktop asks.
QIcon ProgramIcon();

// The icon as a picture of `size` × `size` pixels.
QPixmap ProgramPicture(int size);
