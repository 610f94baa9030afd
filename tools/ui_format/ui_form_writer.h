// A window form rewritten as Qt Designer writes it.
#pragma once

#include <QByteArray>
#include <QString>

namespace tessara::ui_format {

struct FormText {
    QByteArray text;  // the form in Designer's layout; empty on error
    QString error;    // what made the input unreadable
};

// Reads a .ui document and writes it again with one element per line,
// children indented by one space, the text of a leaf element kept to the
// byte and whitespace between elements dropped: the layout of Designer's own
// writer (QXmlStreamWriter with automatic formatting, indent 1).
FormText designer_form(const QByteArray& input);

}  // namespace tessara::ui_format
