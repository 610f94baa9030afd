// Names kept for hosts written against earlier versions of the library: they
// ignore whatever they are given, touch nothing and log nothing.

#include "calderix.h"

namespace {

int LegacyReturnZero()
{
    return 0;
}
void LegacyDoNothing() {}

}  // namespace

CALDERIX_API int AddWriteData(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int CheckReadBufReady(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int CheckWriteBufReady(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int FlushEP6(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int GetReadData(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int ReadReg(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int SetReadPktsPerTransfer(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int SetWritePktsPerTransfer(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int StartRead(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int StartWrite(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int WaitWriteDone(void)
{
    return LegacyReturnZero();
}
CALDERIX_API int WriteReg(void)
{
    return LegacyReturnZero();
}

CALDERIX_API void StopRead(void)
{
    LegacyDoNothing();
}
CALDERIX_API void StopWrite(void)
{
    LegacyDoNothing();
}
