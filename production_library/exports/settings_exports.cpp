// SetBaudrate: the rate of every port and connection opened afterwards.

#include "brennock.h"
#include "core/library.h"

BRENNOCK_API int SetBaudrate(int baudRate)
{
    brennock::State().nBaudRate = baudRate;
    return baudRate;
}
