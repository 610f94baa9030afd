/*
 * Turns log texts into classic devices for the search loop of the base class, which calls
 * take_device_ for each entry.
 */
#include "models/home/search_classic_blue_thread.h"

#include "common/parsing/value_object_line_readers.h"

namespace tessara::home_model {

SearchBlueThread::SearchBlueThread(std::shared_ptr<ZoltenQAPI> api, QString mode, QObject* parent, Message* message_log)
    : SearchThreadBase(std::move(api), std::move(mode), parent, message_log)
{}

bool SearchBlueThread::take_device_(const QString& text, QString* address, QString* name)
{
    const std::optional<BlueVO> device =
        mode_ == QStringLiteral("quick") ? parse_from_quick_search_text<BlueVO>(text) : parse_from_text<BlueVO>(text);
    // Log lines that hold no device end here, as do repeats; BlueVO's own equality decides what a
    // repeat is.
    if (!device || device->device_address().isEmpty() || found_.contains(*device)) {
        return false;
    }
    // Added before the signal, so the list sent includes the new device.
    found_.append(*device);
    emit blue_found_signal(found_);
    *address = device->device_address();
    *name = device->blue_name();
    return true;
}

}  // namespace tessara::home_model
