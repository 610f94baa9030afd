#pragma once
// Hands each received line to its subscribers, in subscription order.

#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

namespace tessara {

/// A line as the distributor hands it on.
struct DistributedLine {
    QString text;
    /// Shown to the user (the display decision).
    bool show_to_user = true;
    /// May carry a secret: logs show it masked.
    bool mask_in_log = false;
};

class DataDistributor {
public:
    /// Called with the line only.
    using LineConsumer = std::function<void(const QString& line)>;
    /// Called with the line and its show flag (and whether logs mask it).
    using LineAndVisibilityConsumer = std::function<void(const DistributedLine& line)>;
    using Subscriber = std::variant<LineConsumer, LineAndVisibilityConsumer>;
    using SubscriptionId = std::uint64_t;

    /// Appends a subscriber; the id removes it again.
    SubscriptionId subscribe(Subscriber callback);
    /// Removes the subscriber when present; does nothing otherwise.
    void unsubscribe(SubscriptionId id);
    /// Calls every subscriber in order.  An error of one is logged and the
    /// next still gets the line.
    void distribute(const QString& line, bool show_to_user = true, bool mask_in_log = false);

private:
    std::recursive_mutex lock_;
    std::vector<std::pair<SubscriptionId, Subscriber>> subscribers_;
    SubscriptionId next_id_ = 1;
};

}  // namespace tessara
