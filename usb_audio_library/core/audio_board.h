#pragma once
// The digital-audio board setters: serial-port formats, port routing words,
// the channel-count preset, model 17's clocks and the frame and bit rate
// read-back; and ClearMemoryByPID.

namespace calderix {

// On a DeviceIndex (the exports that take one check nothing more).
int SetBitDepthOnSide(int DeviceIndex, int side, int bits);
int SetWordWidthOnSide(int DeviceIndex, int side, int width);
int SetMsbFirstOnSide(int DeviceIndex, int side, int msbFirst);
int SetDivOnSide(int DeviceIndex, int side, int divider);
int SetFrameAndDataSyncOnSide(int DeviceIndex, int side, int sync);
int SetEnableImpl(int DeviceIndex, int side, int value);

// On a DeviceID.
int SetRoutingInfo(bool analog, int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                   int rightC);
int SetChannelParaImpl(int DeviceID);
/// Model 17's clocks: `input`/`output` select the ports set.
int ZavrinSetSampleRateImpl(int DeviceID, bool input, double inputRate, double inputRatio, bool output,
                            double outputRate, double outputRatio, int highSpeed);
int ZavrinGetDividersImpl(int DeviceID, bool input, short* bclkDivider, short* mclkDivider);
int ZavrinSetDividersImpl(int DeviceID, bool input, int bclkDivider, int mclkDivider);
int GetFrameAndBitRateImpl(int DeviceID, bool input, int* frameRate, int* bitRate);

int ClearMemoryByPidImpl(int processId);

}  // namespace calderix
