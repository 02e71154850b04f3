#pragma once

#include <QByteArray>
#include <QString>

// The text a browser shows for a page: what `document.body.innerHTML = html;
// document.body.innerText` gives in a fresh document.
QString HtmlToText(const QString &html);
