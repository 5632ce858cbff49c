#include "decode/channel_table.h"

namespace quorvel {

namespace {
using F = DisplayForm;
}  // namespace

// value = raw * scale + offset. The calibration constants are kept exactly as
// issued (0.152587891, not the nearby 10000 / 65536): exported values must match,
// digit for digit, what other tools compute from the same constants.
const std::array<ChannelInfo, kChannelCount> ChannelTable{{
    // caption, unit, first bit, bits, scale, offset, display form
    {"Solar array bus", "V", 1, 12, 0.001619779146, 0, F::TwoDecimals},             // 0
    {"Antenna release #0", "", 13, 1, 1, 0, F::Switch},                             // 1
    {"Antenna release #1", "", 14, 1, 1, 0, F::Switch},                             // 2
    {"Gyroscope #1", "", 15, 1, 1, 0, F::Switch},                                   // 3
    {"Battery #0", "V", 16, 12, 0.00337252651687956, 0, F::TwoDecimals},            // 4
    {"Transceiver #0", "", 28, 1, 1, 0, F::Switch},                                 // 5
    {"Transceiver #1", "", 29, 1, 1, 0, F::Switch},                                 // 6
    {"TNC #0", "", 30, 1, 1, 0, F::Switch},                                         // 7
    {"TNC #1", "", 31, 1, 1, 0, F::WholeNumber},                                    // 8
    {"Battery #1", "V", 32, 12, 0.00337252651687956, 0, F::TwoDecimals},            // 9
    {"MAX21000 LSM303", "", 44, 1, 1, 0, F::Switch},                                // 10
    {"Magnetic coil X", "", 45, 1, 1, 0, F::Switch},                                // 11
    {"Magnetic coil Y", "", 46, 1, 1, 0, F::Switch},                                // 12
    {"Magnetic coil Z", "", 47, 1, 1, 0, F::Switch},                                // 13
    {"5V bus", "V", 48, 12, 0.001619779146, 0, F::TwoDecimals},                     // 14
    {"Wheel drive electronic", "", 60, 1, 1, 0, F::Switch},                         // 15
    {"Onboard computer #0", "", 61, 1, 1, 0, F::Switch},                            // 16
    {"Onboard computer #1", "", 62, 1, 1, 0, F::Switch},                            // 17
    {"Payload data handling", "", 63, 1, 1, 0, F::Switch},                          // 18
    {"3V3 bus", "V", 64, 12, 0.001220703125, 0, F::TwoDecimals},                    // 19
    {"GPS receiver", "", 76, 1, 1, 0, F::Switch},                                   // 20
    {"Sun sensor system", "", 77, 1, 1, 0, F::Switch},                              // 21
    {"Magn field sensor #0", "", 78, 1, 1, 0, F::Switch},                           // 22
    {"Magn field sensor #1", "", 79, 1, 1, 0, F::Switch},                           // 23
    {"Charger #0 output", "mA", 80, 12, 0.6103515625, 0, F::TwoDecimals},           // 24
    {"Temperature sensors", "", 92, 1, 1, 0, F::Switch},                            // 25
    {"CAN bus #0", "", 93, 1, 1, 0, F::Switch},                                     // 26
    {"CAN Bus #1", "", 94, 1, 1, 0, F::Switch},                                     // 27
    {"WDE CAN bus #0", "", 95, 1, 1, 0, F::Switch},                                 // 28
    {"Charger #1 output", "mA", 96, 12, 0.6103515625, 0, F::TwoDecimals},           // 29
    {"WDE CAN bus #1", "", 108, 1, 1, 0, F::Switch},                                // 30
    {"5V main switch", "", 109, 1, 1, 0, F::Switch},                                // 31
    {"Startup OBDH ID", "", 110, 1, 1, 0, F::WholeNumber},                          // 32
    {"Battery #0", "°C", 111, 12, 0.244140625, -50, F::TwoDecimals},                // 33
    {"Battery #1", "°C", 123, 12, 0.244140625, -50, F::TwoDecimals},                // 34
    {"TRX #0 signal strength", "S", 135, 8, 1, 0, F::WholeNumber},                  // 35
    {"TRX #1 signal strength", "S", 143, 8, 1, 0, F::WholeNumber},                  // 36
    {"Wheel drive electronic", "mA", 151, 12, 0.30517578125, 0, F::TwoDecimals},    // 37
    {"Receiving TNC ID", "", 163, 1, 1, 0, F::Switch},                              // 38
    {"Active OBC ID", "", 164, 1, 1, 0, F::Switch},                                 // 39
    {"TX baudrate", "bps", 165, 1, 1, 0, F::TransmitRate},                          // 40
    {"Charger #0 input", "mA", 166, 12, 0.30517578125, 0, F::TwoDecimals},          // 41
    {"Ctr immediate TC", "", 178, 8, 1, 0, F::WholeNumber},                         // 42
    {"Ctr time tagged TC", "", 186, 8, 1, 0, F::WholeNumber},                       // 43
    {"Err command check", "", 194, 8, 1, 0, F::WholeNumber},                        // 44
    {"Err immediate TC", "", 202, 8, 1, 0, F::WholeNumber},                         // 45
    {"Err time-tagged TC", "", 210, 8, 1, 0, F::WholeNumber},                       // 46
    {"Err time tag", "", 218, 8, 1, 0, F::WholeNumber},                             // 47
    {"Err command code", "", 226, 8, 1, 0, F::WholeNumber},                         // 48
    {"RX TNC quality byte", "dB", 234, 8, 0.0548780487, 1.573172, F::TwoDecimals},  // 49
    {"Free command pool", "", 242, 10, 1, 0, F::WholeNumber},                       // 50
    {"Housekeeping rate", "s", 252, 16, 1, 0, F::WholeNumber},                      // 51
    {"Onboard time UTC", "s", 268, 32, 1, 0, F::OnboardDate},                       // 52
    {"OBDH uptime", "s", 300, 32, 1, 0, F::WholeNumber},                            // 53
    {"Magn coil X polarity", "", 332, 1, 1, 0, F::WholeNumber},                     // 54
    {"Magn coil Y polarity", "", 333, 1, 1, 0, F::WholeNumber},                     // 55
    {"Magn coil Z polarity", "", 334, 1, 1, 0, F::WholeNumber},                     // 56
    {"OBC boot slot", "", 335, 4, 1, 0, F::WholeNumber},                            // 57
    {"Beacon mode", "", 339, 1, 1, 0, F::Switch},                                   // 58
    {"reserve10", "", 340, 3, 1, 0, F::WholeNumber},                                // 59
    {"Com system mode", "", 343, 4, 1, 0, F::CommunicationMode},                    // 60
    {"Ctr active OBC boot", "", 347, 16, 1, 0, F::WholeNumber},                     // 61
    {"Satellite mode", "", 363, 8, 1, 0, F::SatelliteMode},                         // 62
    {"Err ctr CAN bus", "", 371, 8, 1, 0, F::WholeNumber},                          // 63
    {"OBC select CAN bus", "", 379, 8, 1, 0, F::WholeNumber},                       // 64
    {"PCU uptime", "s", 387, 32, 1, 0, F::WholeNumber},                             // 65
    {"Ctr PCU boot", "", 419, 16, 1, 0, F::WholeNumber},                            // 66
    {"Solar array X-", "mA", 435, 12, 0.152587891, 0, F::TwoDecimals},              // 67
    {"Charger #1 input", "mA", 447, 12, 0.30517578125, 0, F::TwoDecimals},          // 68
    {"PCU ext. ADC #0", "°C", 459, 12, 0.125, 0, F::TwoDecimals},                   // 69
    {"MFS #0", "°C", 471, 12, 0.06103515625, -50, F::TwoDecimals},                  // 70
    {"Wheel speed X", "rpm", 483, 16, 1, 0, F::WholeNumber},                        // 71
    {"Wheel speed Y", "rpm", 499, 16, 1, 0, F::WholeNumber},                        // 72
    {"Wheel speed Z", "rpm", 515, 16, 1, 0, F::WholeNumber},                        // 73
    {"ACS quaternion X", "", 531, 16, 0.0001, 0, F::TwoDecimals},                   // 74
    {"ACS quaternion Y", "", 547, 16, 0.0001, 0, F::TwoDecimals},                   // 75
    {"ACS quaternion Z", "", 563, 16, 0.0001, 0, F::TwoDecimals},                   // 76
    {"ACS quaternion SC", "", 579, 16, 0.0001, 0, F::TwoDecimals},                  // 77
    {"Sun vector X", "", 595, 16, 0.0001, 0, F::WholeNumber},                       // 78
    {"Sun vector Y", "", 611, 16, 0.0001, 0, F::WholeNumber},                       // 79
    {"Sun vector Z", "", 627, 16, 0.0001, 0, F::WholeNumber},                       // 80
    {"MFS #0: Vector X", "nT", 643, 16, 10, 0, F::WholeNumber},                     // 81
    {"MFS #0: Vector Y", "nT", 659, 16, 10, 0, F::WholeNumber},                     // 82
    {"MFS #0: Vector Z", "nT", 675, 16, 10, 0, F::WholeNumber},                     // 83
    {"Desired quatern X", "", 691, 16, 0.0001, 0, F::TwoDecimals},                  // 84
    {"Desired quatern Y", "", 707, 16, 0.0001, 0, F::TwoDecimals},                  // 85
    {"Desired quatern Z", "", 723, 16, 0.0001, 0, F::TwoDecimals},                  // 86
    {"ACS mode", "", 739, 4, 1, 0, F::WholeNumber},                                 // 87
    {"G/S contact flag", "", 743, 1, 1, 0, F::Switch},                              // 88
    {"Shadow flag", "", 744, 1, 1, 0, F::Switch},                                   // 89
    {"ACS Error Code", "", 745, 8, 1, 0, F::WholeNumber},                           // 90
    {"Gyro #1 rate X cal", "deg/s", 753, 16, 0.001, 0, F::TwoDecimals},             // 91
    {"Gyro #1 rate Y cal", "deg/s", 769, 16, 0.001, 0, F::TwoDecimals},             // 92
    {"Gyro #1 rate Z Cal", "deg/s", 785, 16, 0.001, 0, F::TwoDecimals},             // 93
    {"OBC ext. ADC #0", "°C", 801, 12, 0.125, 0, F::TwoDecimals},                   // 94
    {"Solar array X+", "mA", 813, 12, 0.152587891, 0, F::TwoDecimals},              // 95
    {"Solar array Y+", "mA", 825, 12, 0.152587891, 0, F::TwoDecimals},              // 96
    {"Solar array Z+", "mA", 837, 12, 0.152587891, 0, F::TwoDecimals},              // 97
    {"Solar array Y-", "mA", 849, 12, 0.152587891, 0, F::TwoDecimals},              // 98
    {"Solar array Z-", "mA", 861, 12, 0.152587891, 0, F::TwoDecimals},              // 99
    {"X Position ECI", "km", 873, 16, 1, 0, F::WholeNumber},                        // 100
    {"Y Position ECI", "km", 889, 16, 1, 0, F::WholeNumber},                        // 101
    {"Z Position ECI", "km", 905, 16, 1, 0, F::WholeNumber},                        // 102
    {"X Position EF", "km", 921, 16, 1, 0, F::WholeNumber},                         // 103
    {"Y Position EF", "km", 937, 16, 1, 0, F::WholeNumber},                         // 104
    {"Z Position EF", "km", 953, 16, 1, 0, F::WholeNumber},                         // 105
    {"ACS curr mode", "", 969, 4, 1, 0, F::WholeNumber},                            // 106
    {"Chip erase", "", 973, 1, 1, 0, F::WholeNumber},                               // 107
    {"Free pages", "", 974, 15, 1, 0, F::WholeNumber},                              // 108
    {"Desired quatern SC", "", 989, 16, 0.0001, 0, F::TwoDecimals},                 // 109
}};

}  // namespace quorvel
