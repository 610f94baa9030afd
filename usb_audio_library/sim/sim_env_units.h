#pragma once
// Units plugged when the simulated library loads, as the environment names
// them: for trying the program on simulated Pellion units without a test.
//
//   CALDERIX_SIM_UNITS=Zilvar*2,ZovekS
//
// plugs two Zilvar units and one ZovekS, in that order, each with serial
// number SIM000000001, SIM000000002, ... and every output channel looped to
// the input channel of the same number, scaled so that the volts played come
// back as the volts captured.

#include <string>
#include <vector>

namespace calderix::sim {

class SimBus;

/// One unit to plug: its model name and product id, and its two scales.
struct LoopbackModel {
    const char* name;
    unsigned short productId;
    double outputCodesPerVolt;
    double inputCodesPerVolt;
};

/// The models a loopback unit can be (2 outputs, 2 inputs each).
const std::vector<LoopbackModel>& LoopbackModels();

/// The models `spec` names, in order; the entries it cannot read go to
/// `errors` and are left out.
std::vector<LoopbackModel> ParseUnits(const std::string& spec, std::vector<std::string>& errors);

/// Plugs the units of CALDERIX_SIM_UNITS into `bus` (nothing when it is not
/// set); what it cannot read is reported on the standard error stream.
void PlugUnitsFromEnvironment(SimBus& bus);

}  // namespace calderix::sim
