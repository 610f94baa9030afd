/*
 * Blocks the signals of the given objects for the life of a guard; null pointers are skipped, and
 * an object deleted meanwhile turns its QPointer null, so the destructor passes over it.
 */
#include "utils/qt_utils.h"

namespace tessara {

block_signals::block_signals(std::initializer_list<QObject*> objects)
{
    for (QObject* object : objects) {
        if (object != nullptr) {
            object->blockSignals(true);
            objects_.emplace_back(object);
        }
    }
}

block_signals::~block_signals()
{
    for (const auto& object : objects_) {
        if (object) {
            object->blockSignals(false);
        }
    }
}

}  // namespace tessara
