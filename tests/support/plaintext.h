#pragma once

#include <QLabel>
#include <QTextDocument>

namespace TestSupport {

// Text with markup, as a service (or whoever stands in for it) could send where a plain text belongs:
// shown as markup it would load a local file and offer a link.
inline QString markupText()
{
    return QStringLiteral("<img src=\"file:///etc/hostname\"><a href=\"file:///\">Click</a> <b>here</b>");
}

// Whether `label` shows its text as it stands. A label left to decide for itself (Qt::AutoText) takes
// text that looks like markup for rich text, as QLabel does.
inline bool showsPlainText(const QLabel *label)
{
    return label->textFormat() == Qt::PlainText
        || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

} // namespace TestSupport
