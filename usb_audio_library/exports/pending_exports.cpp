// Exports whose work is not built into this version of the library yet: each
// answers "No support the device" (-2943) and touches nothing.  StopAO and
// StopAI do nothing.

#include "calderix.h"
#include "core/error_codes.h"

// The arguments are named in the header; here they are unused.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {
constexpr int kNotBuilt = calderix::err::NoSupportDevice;
}  // namespace

CALDERIX_API int AI_Channels(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int AO_Channels(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int DIO_Channels(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int Create_AI_Channel(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int Create_AO_Channel(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int Set_AI_Lane_Info(int DeviceID, int laneCount, int channelsPerLane)
{
    return kNotBuilt;
}
CALDERIX_API int Set_AO_Lane_Info(int DeviceID, int laneCount, int channelsPerLane)
{
    return kNotBuilt;
}
CALDERIX_API int DIO_Set_Output_Value(int DeviceID, int channel, int value)
{
    return kNotBuilt;
}
CALDERIX_API int DIO_Get_Input_Value(int DeviceID, int channel, int* value)
{
    return kNotBuilt;
}
CALDERIX_API int GetTaskNum(int* aoTaskCount, int* aiTaskCount)
{
    return kNotBuilt;
}
CALDERIX_API int GetAITaskName(int n, char* taskName, char* deviceName)
{
    return kNotBuilt;
}
CALDERIX_API int GetAOTaskName(int n, char* taskName, char* deviceName)
{
    return kNotBuilt;
}
CALDERIX_API int GetTaskInfo(int n, char* text)
{
    return kNotBuilt;
}
CALDERIX_API int RemoveAITaskByTaskName(const char* taskName)
{
    return kNotBuilt;
}
CALDERIX_API int RemoveAOTaskByTaskName(const char* taskName)
{
    return kNotBuilt;
}
CALDERIX_API int RemoveTask(int direction, int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Init(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int DAQ_Timing(int DeviceID, int direction, double sampleRate, int samplesPerBlock, double* actualRate,
                            int* actualSamples)
{
    return kNotBuilt;
}
CALDERIX_API int Set_MCLK(int DeviceID, double mclkHz, int speedMode)
{
    return kNotBuilt;
}
CALDERIX_API int Set_MCLK_Source_Info(int DeviceID, int direction, int source, int flag)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Bit_Clk_Edge_Sync(int DeviceID, int direction, int value)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Frame_Info(int DeviceID, int direction, int frame, int flag1, int flag2)
{
    return kNotBuilt;
}
CALDERIX_API int Set_MSB_First_and_Justified(int DeviceID, int direction, int msbFirst, int justified)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Bit_Depth(int DeviceID, int direction, int bits)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Word_Width(int DeviceID, int direction, int width)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Channel_Num(int DeviceID, int direction, int channels)
{
    return kNotBuilt;
}
CALDERIX_API int StartAO(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int WriteDoubleData(int DeviceID, int layout, double** rows, int channelCount, int samplesPerChannel,
                                 double timeoutSeconds)
{
    return kNotBuilt;
}
CALDERIX_API int WaitAODone(int DeviceID, double timeoutSeconds)
{
    return kNotBuilt;
}
CALDERIX_API void StopAO(int DeviceID) {}
CALDERIX_API int Clear_AO_Buffer(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int Get_AO_ErrCnt(int DeviceIndex, unsigned short* errorCount, unsigned char* sof, unsigned char* eof,
                               unsigned char* be)
{
    return kNotBuilt;
}
CALDERIX_API int StartAI(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int ReadDoubleData(int DeviceID, int samplesPerChannel, int layout, double** rows, double timeoutSeconds)
{
    return kNotBuilt;
}
CALDERIX_API void StopAI(int DeviceID) {}
CALDERIX_API int Clear_Buffer(int DeviceID, int direction)
{
    return kNotBuilt;
}
CALDERIX_API int Get_AI_ErrCnt(int DeviceIndex, unsigned short* errorCount)
{
    return kNotBuilt;
}
CALDERIX_API int ReadModel(int DeviceID, char* name)
{
    return kNotBuilt;
}
CALDERIX_API int ReadSN(int DeviceID, char* serialNumber)
{
    return kNotBuilt;
}
CALDERIX_API int WriteSN(int DeviceID, const char* serialNumber)
{
    return kNotBuilt;
}
CALDERIX_API int Refresh_EEPROM(int DeviceID, int keep)
{
    return kNotBuilt;
}
CALDERIX_API int Read_Coefficient(int DeviceID, int direction, int channel, double* value)
{
    return kNotBuilt;
}
CALDERIX_API int Write_Coefficient(int DeviceID, int direction, int channel, double value)
{
    return kNotBuilt;
}
CALDERIX_API int Read_Offset(int DeviceID, int direction, int channel, double* value)
{
    return kNotBuilt;
}
CALDERIX_API int Write_Offset(int DeviceID, int direction, int channel, double value)
{
    return kNotBuilt;
}
CALDERIX_API int Read_User_Info(int DeviceID, char* text)
{
    return kNotBuilt;
}
CALDERIX_API int Write_User_Info(int DeviceID, const char* text)
{
    return kNotBuilt;
}
CALDERIX_API int Read_Info(int DeviceID, int field, char* text)
{
    return kNotBuilt;
}
CALDERIX_API int Write_Info(int DeviceID, int field, const char* text)
{
    return kNotBuilt;
}
CALDERIX_API int DA_Gain_Control(int DeviceID, int channel, double level)
{
    return kNotBuilt;
}
CALDERIX_API int DA_Relay_Control(int DeviceIndex, int layout, double** rows, int channelCount, int samplesPerChannel,
                                  int apply)
{
    return kNotBuilt;
}
CALDERIX_API int AD_Gain_Control(int DeviceID, int channel, double level, int fixed)
{
    return kNotBuilt;
}
CALDERIX_API int Get_AI_Auto_Gain(int DeviceID, int channel, int* range)
{
    return kNotBuilt;
}
CALDERIX_API int AD_DC_Enable(int DeviceID, unsigned char coupling)
{
    return kNotBuilt;
}
CALDERIX_API int Channel_AD_DC_Enable(int DeviceID, unsigned char coupling, int channel)
{
    return kNotBuilt;
}
CALDERIX_API int Set_AI_Trigger(int DeviceID, unsigned char type, double timeoutSeconds)
{
    return kNotBuilt;
}
CALDERIX_API int Set_AO_Trigger(int DeviceID, unsigned char type, double timeoutSeconds)
{
    return kNotBuilt;
}
CALDERIX_API int Send_Internal_Trigger(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int Get_Terminal_Impedance(int DeviceID, int direction, int* count, char* list)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Terminal_Impedance(int DeviceID, int direction, int choice)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Terminal_Config(int DeviceID, int direction, int config)
{
    return kNotBuilt;
}
CALDERIX_API int Get_Channel_Terminal_Config(int DeviceID, int direction, int* config)
{
    return kNotBuilt;
}
CALDERIX_API int Set_Channel_Terminal_Config(int DeviceID, int direction, int config, int channel)
{
    return kNotBuilt;
}
CALDERIX_API int Set_AI_IEPE(int DeviceID, unsigned char channel, unsigned char on)
{
    return kNotBuilt;
}
CALDERIX_API int Zelmot_ModeSwitch(int DeviceID, unsigned short mode)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Start_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel,
                                    double level)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Stop_Play_Wav(void)
{
    return kNotBuilt;
}
CALDERIX_API int DvkStartAcquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                     const char* wavPath, double scale)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Start_Acquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                       const char* wavPath, double scale)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Stop_Acquisition(void)
{
    return kNotBuilt;
}
CALDERIX_API int SetAnalogInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                               int rightC)
{
    return kNotBuilt;
}
CALDERIX_API int SetOpticalInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                                int rightC)
{
    return kNotBuilt;
}
CALDERIX_API int SetBitDepth(int DeviceIndex, int side, int bits)
{
    return kNotBuilt;
}
CALDERIX_API int SetWordWidth(int DeviceIndex, int side, int width)
{
    return kNotBuilt;
}
CALDERIX_API int SetMSBFirst(int DeviceIndex, int side, int msbFirst)
{
    return kNotBuilt;
}
CALDERIX_API int SetDiv(int DeviceIndex, int side, int divider)
{
    return kNotBuilt;
}
CALDERIX_API int SetFrameAndDataSync(int DeviceIndex, int side, int sync)
{
    return kNotBuilt;
}
CALDERIX_API int SetChannelPara(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int SetEnable(int DeviceIndex, int side, int value)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetSampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio,
                                      double outputFrameRate, double outputMclkRatio, int highSpeed)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSISampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio, int highSpeed)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSOSampleRate(int DeviceID, double outputFrameRate, double outputMclkRatio, int highSpeed)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_GetDSIBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_GetDSOBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSIBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSOBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int GetAIFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate)
{
    return kNotBuilt;
}
CALDERIX_API int GetAOFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate)
{
    return kNotBuilt;
}
CALDERIX_API int ClearMemoryByPID(int processId)
{
    return kNotBuilt;
}
CALDERIX_API int Write_h_File(const char* serialPortName, const char* headerPath)
{
    return kNotBuilt;
}
