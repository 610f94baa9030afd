#pragma once
// The "Edit" button of a codec row: the quick-command rows' button, drawn
// white.

#include "widgets/table_button.h"

namespace tessara {

class _TableButton : public TableButton {
    Q_OBJECT

public:
    explicit _TableButton(const QString& text, QWidget* parent = nullptr);
};

}  // namespace tessara
