#include "engine/html_text.h"

QString HtmlToText(const QString &html)
{
    return html; // placeholder until the HTML5 walk lands
}
