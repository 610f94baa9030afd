/*
 * Calderix: driver library of the Pellion USB audio and data-acquisition
 * interface.  A flat C interface; every function that names a device takes
 * a DeviceID (its place in the current USB enumeration) unless the argument
 * is called DeviceIndex (the library's slot number, 0 to 255).
 *
 * Results: 0 (or a count) on success, a negative error code on failure; the
 * text of a code comes from ParseErrCode.  StopAO, StopAI, StopRead and
 * StopWrite return nothing.  The library never keeps a pointer passed in
 * beyond the call; the caller owns every buffer (text buffers are 256 bytes).
 *
 * Sample blocks: layout 1 is one array whose element 0 is unused, the
 * channels following one after the other; any other layout is an array of
 * row pointers, one row of doubles per channel.
 *
 * Hosts load the library by path and bind by name; this header gives the
 * prototypes.
 */
#ifndef CALDERIX_H
#define CALDERIX_H

#ifdef __cplusplus
#define CALDERIX_EXTERN_C extern "C"
#else
#define CALDERIX_EXTERN_C
#endif

/* Every export is declared and defined through this one macro. */
#if defined(CALDERIX_BUILDING)
#define CALDERIX_API CALDERIX_EXTERN_C __attribute__((visibility("default")))
#else
#define CALDERIX_API CALDERIX_EXTERN_C
#endif

/* ---- Devices ---------------------------------------------------------- */
CALDERIX_API int GetUsbDeviceCount(int* count);
CALDERIX_API int GetUsbDeviceName(int DeviceID, char* name);
CALDERIX_API int OpenDevice(int DeviceID);
CALDERIX_API int CloseDevice(int DeviceID);
CALDERIX_API int GetDeviceIndexFromID(int DeviceID, int* DeviceIndex);

/* ---- Registers -------------------------------------------------------- */
CALDERIX_API int WriteRegister(int DeviceIndex, unsigned short address, unsigned short value);
CALDERIX_API int ReadRegister(int DeviceIndex, unsigned short address, unsigned short* value);
CALDERIX_API int WriteRegisterByID(int DeviceID, unsigned short address, unsigned short value);

/* ---- Channels and digital I/O ----------------------------------------- */
CALDERIX_API int AI_Channels(int DeviceID);
CALDERIX_API int AO_Channels(int DeviceID);
CALDERIX_API int DIO_Channels(int DeviceID);
CALDERIX_API int Create_AI_Channel(int DeviceID);
CALDERIX_API int Create_AO_Channel(int DeviceID);
CALDERIX_API int Set_AI_Lane_Info(int DeviceID, int laneCount, int channelsPerLane);
CALDERIX_API int Set_AO_Lane_Info(int DeviceID, int laneCount, int channelsPerLane);
CALDERIX_API int DIO_Set_Output_Value(int DeviceID, int channel, int value);
CALDERIX_API int DIO_Get_Input_Value(int DeviceID, int channel, int* value);

/* ---- Stream tasks and start-up exercise ------------------------------- */
CALDERIX_API int GetTaskNum(int* aoTaskCount, int* aiTaskCount);
CALDERIX_API int GetAITaskName(int n, char* taskName, char* deviceName);
CALDERIX_API int GetAOTaskName(int n, char* taskName, char* deviceName);
CALDERIX_API int GetTaskInfo(int n, char* text);
CALDERIX_API int RemoveAITaskByTaskName(const char* taskName);
CALDERIX_API int RemoveAOTaskByTaskName(const char* taskName);
CALDERIX_API int RemoveTask(int direction, int DeviceID);
CALDERIX_API int Dvk_Init(int DeviceID);

/* ---- Sample timing and clocks (direction: 1 output, 0 input) ----------- */
CALDERIX_API int DAQ_Timing(int DeviceID, int direction, double sampleRate, int samplesPerBlock, double* actualRate,
                            int* actualSamples);
CALDERIX_API int Set_MCLK(int DeviceID, double mclkHz, int speedMode);
CALDERIX_API int Set_MCLK_Source_Info(int DeviceID, int direction, int source, int flag);
CALDERIX_API int Set_Bit_Clk_Edge_Sync(int DeviceID, int direction, int value);
CALDERIX_API int Set_Frame_Info(int DeviceID, int direction, int frame, int flag1, int flag2);
CALDERIX_API int Set_MSB_First_and_Justified(int DeviceID, int direction, int msbFirst, int justified);
CALDERIX_API int Set_Bit_Depth(int DeviceID, int direction, int bits);
CALDERIX_API int Set_Word_Width(int DeviceID, int direction, int width);
CALDERIX_API int Set_Channel_Num(int DeviceID, int direction, int channels);

/* ---- Analog output streaming ------------------------------------------ */
CALDERIX_API int StartAO(int DeviceID);
CALDERIX_API int WriteDoubleData(int DeviceID, int layout, double** rows, int channelCount, int samplesPerChannel,
                                 double timeoutSeconds);
CALDERIX_API int WaitAODone(int DeviceID, double timeoutSeconds);
CALDERIX_API void StopAO(int DeviceID);
CALDERIX_API int Clear_AO_Buffer(int DeviceID);
CALDERIX_API int Get_AO_ErrCnt(int DeviceIndex, unsigned short* errorCount, unsigned char* sof, unsigned char* eof,
                               unsigned char* be);

/* ---- Analog input streaming ------------------------------------------- */
CALDERIX_API int StartAI(int DeviceID);
CALDERIX_API int ReadDoubleData(int DeviceID, int samplesPerChannel, int layout, double** rows, double timeoutSeconds);
CALDERIX_API void StopAI(int DeviceID);
CALDERIX_API int Clear_Buffer(int DeviceID, int direction);
CALDERIX_API int Get_AI_ErrCnt(int DeviceIndex, unsigned short* errorCount);

/* ---- Error texts (language: low 8 bits 1 = English, else Chinese in GBK) */
CALDERIX_API const char* ParseErrCode(int language, int code);

/* ---- Identity and calibration memory (direction: 0 input, 1 output) ---- */
CALDERIX_API int ReadModel(int DeviceID, char* name);
CALDERIX_API int ReadSN(int DeviceID, char* serialNumber);
CALDERIX_API int WriteSN(int DeviceID, const char* serialNumber);
CALDERIX_API int Refresh_EEPROM(int DeviceID, int keep);
CALDERIX_API int Read_Coefficient(int DeviceID, int direction, int channel, double* value);
CALDERIX_API int Write_Coefficient(int DeviceID, int direction, int channel, double value);
CALDERIX_API int Read_Offset(int DeviceID, int direction, int channel, double* value);
CALDERIX_API int Write_Offset(int DeviceID, int direction, int channel, double value);
CALDERIX_API int Read_User_Info(int DeviceID, char* text);
CALDERIX_API int Write_User_Info(int DeviceID, const char* text);
CALDERIX_API int Read_Info(int DeviceID, int field, char* text);
CALDERIX_API int Write_Info(int DeviceID, int field, const char* text);

/* ---- Output level, gain and relays ------------------------------------ */
CALDERIX_API int DA_Gain_Control(int DeviceID, int channel, double level);
CALDERIX_API int DA_Relay_Control(int DeviceIndex, int layout, double** rows, int channelCount, int samplesPerChannel,
                                  int apply);
CALDERIX_API int AD_Gain_Control(int DeviceID, int channel, double level, int fixed);
CALDERIX_API int Get_AI_Auto_Gain(int DeviceID, int channel, int* range);

/* ---- Coupling (1 DC, 0 AC), terminals, IEPE and triggers --------------- */
CALDERIX_API int AD_DC_Enable(int DeviceID, unsigned char coupling);
CALDERIX_API int Channel_AD_DC_Enable(int DeviceID, unsigned char coupling, int channel);
CALDERIX_API int Set_AI_Trigger(int DeviceID, unsigned char type, double timeoutSeconds);
CALDERIX_API int Set_AO_Trigger(int DeviceID, unsigned char type, double timeoutSeconds);
CALDERIX_API int Send_Internal_Trigger(int DeviceID);
CALDERIX_API int Get_Terminal_Impedance(int DeviceID, int direction, int* count, char* list);
CALDERIX_API int Set_Terminal_Impedance(int DeviceID, int direction, int choice);
CALDERIX_API int Set_Terminal_Config(int DeviceID, int direction, int config);
CALDERIX_API int Get_Channel_Terminal_Config(int DeviceID, int direction, int* config);
CALDERIX_API int Set_Channel_Terminal_Config(int DeviceID, int direction, int config, int channel);
CALDERIX_API int Set_AI_IEPE(int DeviceID, unsigned char channel, unsigned char on);
CALDERIX_API int Zelmot_ModeSwitch(int DeviceID, unsigned short mode);

/* ---- WAV playback and capture ----------------------------------------- */
CALDERIX_API int Dvk_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level);
CALDERIX_API int Dvk_Start_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel,
                                    double level);
CALDERIX_API int Dvk_Stop_Play_Wav(void);
CALDERIX_API int DvkStartAcquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                     const char* wavPath, double scale);
CALDERIX_API int Dvk_Start_Acquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                       const char* wavPath, double scale);
CALDERIX_API int Dvk_Stop_Acquisition(void);

/* ---- Digital-audio boards (side 0 or 1) -------------------------------- */
CALDERIX_API int SetAnalogInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                               int rightC);
CALDERIX_API int SetOpticalInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                                int rightC);
CALDERIX_API int SetBitDepth(int DeviceIndex, int side, int bits);
CALDERIX_API int SetWordWidth(int DeviceIndex, int side, int width);
CALDERIX_API int SetMSBFirst(int DeviceIndex, int side, int msbFirst);
CALDERIX_API int SetDiv(int DeviceIndex, int side, int divider);
CALDERIX_API int SetFrameAndDataSync(int DeviceIndex, int side, int sync);
CALDERIX_API int SetChannelPara(int DeviceID);
CALDERIX_API int SetEnable(int DeviceIndex, int side, int value);
CALDERIX_API int Zavrin_SetSampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio,
                                      double outputFrameRate, double outputMclkRatio, int highSpeed);
CALDERIX_API int Zavrin_SetDSISampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio, int highSpeed);
CALDERIX_API int Zavrin_SetDSOSampleRate(int DeviceID, double outputFrameRate, double outputMclkRatio, int highSpeed);
CALDERIX_API int Zavrin_GetDSIBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider);
CALDERIX_API int Zavrin_GetDSOBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider);
CALDERIX_API int Zavrin_SetDSIBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider);
CALDERIX_API int Zavrin_SetDSOBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider);
CALDERIX_API int GetAIFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate);
CALDERIX_API int GetAOFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate);
CALDERIX_API int ClearMemoryByPID(int processId);

/* ---- A2B configuration ------------------------------------------------ */
CALDERIX_API int Write_h_File(const char* serialPortName, const char* headerPath);

/* ---- Legacy names: they ignore any arguments and return 0 -------------- */
CALDERIX_API int AddWriteData(void);
CALDERIX_API int CheckReadBufReady(void);
CALDERIX_API int CheckWriteBufReady(void);
CALDERIX_API int FlushEP6(void);
CALDERIX_API int GetReadData(void);
CALDERIX_API int ReadReg(void);
CALDERIX_API int SetReadPktsPerTransfer(void);
CALDERIX_API int SetWritePktsPerTransfer(void);
CALDERIX_API int StartRead(void);
CALDERIX_API int StartWrite(void);
CALDERIX_API int WaitWriteDone(void);
CALDERIX_API int WriteReg(void);
/* Legacy names that do nothing. */
CALDERIX_API void StopRead(void);
CALDERIX_API void StopWrite(void);

#endif /* CALDERIX_H */
