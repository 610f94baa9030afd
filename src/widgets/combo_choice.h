#pragma once
// Choosing an item of a combo box from the program's side, as a user would.

#include <QComboBox>
#include <QString>

namespace tessara {

/// Makes `text` the current item of `combo`, first adding it at the top when
/// the combo lacks it; the combo's change signals run as for a user's choice.
inline void choose_item(QComboBox* combo, const QString& text)
{
    int index = combo->findText(text);
    if (index < 0) {
        combo->insertItem(0, text);
        index = 0;
    }
    combo->setCurrentIndex(index);
}

}  // namespace tessara
