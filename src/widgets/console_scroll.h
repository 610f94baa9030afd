#pragma once
// Scrolling shared by the consoles of the main window, the BLE tool and the
// ENC tool.

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace tessara {

/// Scrolls a console down to its newest line, shown from its beginning (the
/// time stamp) when lines are wider than the view.  The text cursor goes to
/// that line's start too: the text edit keeps its cursor in view whenever it
/// lays itself out again (shown, resized), and a cursor left at the end of a
/// wide line would scroll the view sideways to it.
inline void scroll_to_newest_line(QTextEdit* console)
{
    QTextCursor cursor = console->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    console->setTextCursor(cursor);
    console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
    console->horizontalScrollBar()->setValue(console->horizontalScrollBar()->minimum());
}

}  // namespace tessara
