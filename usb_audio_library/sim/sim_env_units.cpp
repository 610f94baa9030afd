/*
 * Turns the CALDERIX_SIM_UNITS variable into plugged units whose inputs capture their own outputs.
 * ParseUnits splits the text and looks each name up in the LoopbackModels table, giving one model
 * per unit and a message per rejected entry. PlugUnitsFromEnvironment prints the messages and
 * plugs what remains, in order. The scales and sources are set after Plug because they need the
 * unit number it returns.
 */
#include "sim/sim_env_units.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/sim_bus.h"

namespace calderix::sim {
namespace {

constexpr uint16_t kVendorId = 0x04B4;
constexpr int kMostUnits = 16;

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Compares without regard to case. The casts matter because std::tolower is undefined for negative
// char values.
bool SameName(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

const std::vector<LoopbackModel>& LoopbackModels()
{
    // Models with two outputs and two inputs on one 48 kHz clock, with the
    // default calibration (nothing is written to a unit's memory): output
    // codes = volts x the output coefficient, input volts = codes / (the
    // input coefficient x 1000).
    static const std::vector<LoopbackModel> models{
        {"Zilvar", 0x1007, 493259756.303272, -2248.02 * 1000},
        {"Zotrin", 0x100E, 493259756.303272, -2248.02 * 1000},
        {"ZovekS", 0x100D, 493259756.303272, -2248.02 * 1000},
    };
    return models;
}

std::vector<LoopbackModel> ParseUnits(const std::string& spec, std::vector<std::string>& errors)
{
    std::vector<LoopbackModel> units;
    std::size_t from = 0;
    while (from <= spec.size()) {
        const auto comma = spec.find(',', from);
        const std::string entry =
            Trimmed(spec.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        // Moving past the end after the last entry stops the loop. A trailing comma leaves from
        // equal to the size, which gives one more, empty entry that is skipped.
        from = comma == std::string::npos ? spec.size() + 1 : comma + 1;
        if (entry.empty()) continue;
        std::string name = entry;
        int count = 1;
        if (const auto star = entry.find('*'); star != std::string::npos) {
            name = Trimmed(entry.substr(0, star));
            const std::string number = Trimmed(entry.substr(star + 1));
            char* end = nullptr;
            const long n = std::strtol(number.c_str(), &end, 10);
            // Testing *end rejects trailing characters, so "Zilvar*2x" fails as a whole instead of
            // counting as 2.
            if (number.empty() || *end != '\0' || n < 1 || n > kMostUnits) {
                errors.push_back("'" + entry + "': the count after * must be 1 to " + std::to_string(kMostUnits));
                continue;
            }
            count = static_cast<int>(n);
        }
        const LoopbackModel* model = nullptr;
        for (const LoopbackModel& m : LoopbackModels()) {
            if (SameName(name, m.name)) model = &m;
        }
        if (model == nullptr) {
            std::string known;
            for (const LoopbackModel& m : LoopbackModels()) known += (known.empty() ? "" : ", ") + std::string(m.name);
            errors.push_back("'" + entry + "': no such model (known: " + known + ")");
            continue;
        }
        // The limit also holds for the whole list: "Zilvar*10,Zotrin*10" yields ten of the first
        // and six of the second, with no message for the rest.
        for (int i = 0; i < count && static_cast<int>(units.size()) < kMostUnits; ++i) units.push_back(*model);
    }
    return units;
}

void PlugUnitsFromEnvironment(SimBus& bus)
{
    const char* spec = std::getenv("CALDERIX_SIM_UNITS");
    if (spec == nullptr || *spec == '\0') return;
    std::vector<std::string> errors;
    const std::vector<LoopbackModel> units = ParseUnits(spec, errors);
    for (const std::string& error : errors) std::fprintf(stderr, "CALDERIX_SIM_UNITS: %s\n", error.c_str());
    int n = 0;
    for (const LoopbackModel& model : units) {
        char serial[16];
        // "SIM" plus nine digits and the terminator take 13 bytes; the modulo keeps the number
        // within nine digits.
        std::snprintf(serial, sizeof serial, "SIM%09d", ++n % 1000000000);
        const int unit = bus.Plug(-1, kVendorId, model.productId, std::string("Quorlix ") + model.name, serial, 1);
        for (int k = 0; k < 2; ++k) {
            bus.SetOutputScale(unit, k, model.outputCodesPerVolt);
            bus.SetInputScale(unit, k, model.inputCodesPerVolt);
            // Input k listens to output k, so both scales of a channel must belong to the same
            // model for the volts to match.
            bus.SetInputSource(unit, k, InputSource{CXSIM_SOURCE_LOOPBACK, static_cast<double>(k), 0.0});
        }
    }
}

}  // namespace calderix::sim
