/*
 * Renders the built-in SVG into transparent square pixmaps and gathers eight sizes into one icon,
 * so each size is drawn from the vector, not scaled from another.
 */
#include "gui/program_icon.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

QPixmap ProgramPicture(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(u":/tervane/tervane.svg"_s);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(ProgramPicture(size));
    return icon;
}
