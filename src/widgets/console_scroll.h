#pragma once
// Scrolling shared by the consoles of the main window, the BLE tool and the
// ENC tool.

#include <QScrollBar>
#include <QTextEdit>

namespace tessara {

/// Scrolls a console down to its newest line, shown from its beginning (the
/// time stamp) when lines are wider than the view.
inline void scroll_to_newest_line(QTextEdit* console)
{
    console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
    console->horizontalScrollBar()->setValue(console->horizontalScrollBar()->minimum());
}

}  // namespace tessara
