#include "models/home/search_le_blue_thread.h"

#include "common/parsing/value_object_line_readers.h"

namespace tessara {

SearchLEBlueThread::SearchLEBlueThread(std::shared_ptr<ZoltenQAPI> api, QString mode, QObject* parent,
                                       Message* message_log)
    : SearchThreadBase(std::move(api), std::move(mode), parent, message_log)
{}

bool SearchLEBlueThread::take_device_(const QString& text, QString* address, QString* name)
{
    // The quick parse of an LE line is the same as the normal one.
    const std::optional<LEBlueVO> device = parse_from_text<LEBlueVO>(text);
    if (!device || device->device_address().isEmpty() || found_.contains(*device)) {
        return false;
    }
    found_.append(*device);
    emit le_blue_found_signal(found_);
    *address = device->device_address();
    *name = device->blue_name();
    return true;
}

}  // namespace tessara
