#pragma once
// Reads the LE Audio settings of the dongle off the GUI thread: the LE mode,
// the Broadcast ID, name, code and advertising SID, in this order, each
// emitted as soon as it is read.  A read that fails ends the run there; its
// error is logged and kept for the window to show.

#include <QString>
#include <QThread>

#include <memory>
#include <mutex>
#include <optional>

namespace tessara {

class LEModel;

class SyncThread : public QThread {
    Q_OBJECT
public:
    /// `model` outlives the thread's run.
    explicit SyncThread(std::shared_ptr<const LEModel> model, QObject* parent = nullptr);

    /// The text of the error that ended the last run early, if one did.
    std::optional<QString> failure() const;

signals:
    void current_mode(const QString& mode);
    void broadcast_id(const QString& broadcast_id);
    void broadcast_name(const QString& name);
    void broadcast_password(const QString& code);
    void broadcast_sid(const QString& sid);

protected:
    void run() override;

private:
    std::shared_ptr<const LEModel> _model;
    mutable std::mutex mutex_;
    std::optional<QString> failure_;
};

}  // namespace tessara
