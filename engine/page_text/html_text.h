#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// The text a browser shows for a page: what `document.body.innerHTML = html;
// document.body.innerText` gives in a fresh document.
QString HtmlToText(const QString &html);
// The same, stopped early (the text so far, or less) once `cancelled` is set from another thread.
QString HtmlToText(const QString &html, const std::atomic<bool> *cancelled);
