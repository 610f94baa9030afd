#pragma once
#include <QObject>
#include <QPointer>

#include <initializer_list>
#include <vector>

namespace tessara {

/// A scope during which the given objects emit no signals.  On leaving it
/// (normally or by an exception) each object is unblocked, whatever its state
/// was before; so nested scopes on one object unblock it at the inner exit.
///
///   { block_signals guard{combo, spin}; combo->setCurrentIndex(2); }
class block_signals {
public:
    block_signals(std::initializer_list<QObject*> objects);
    ~block_signals();
    block_signals(const block_signals&) = delete;
    block_signals& operator=(const block_signals&) = delete;

private:
    std::vector<QPointer<QObject>> objects_;
};

}  // namespace tessara
