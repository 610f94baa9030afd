#pragma once
// Opening and closing the port of a dongle interface, shared by both kinds.

#include <QString>
#include <QtGlobal>

namespace tessara {

class SerialPipeline;

/// Opens `port` through the pipeline; throws ConnectionError when it cannot.
bool connect_pipeline(SerialPipeline& pipeline, const QString& port, qint32 baudrate);
/// Closes the pipeline's port; errors are logged, never raised.
void close_pipeline(SerialPipeline& pipeline, const QString& port);

}  // namespace tessara
