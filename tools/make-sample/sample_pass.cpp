// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/make-sample/sample_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <stdexcept>

#include "decode/block_builder.h"
#include "decode/channel_table.h"
#include "decode/housekeeping.h"

namespace quorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOrbitPeriod = 5700.0;  // s, a 500 km sun-synchronous orbit
constexpr double kOrbitRadius = 6878.0;  // km
constexpr double kEarthRadius = 6371.0;  // km
constexpr double kInclination = 97.4 * kPi / 180.0;
constexpr double kEarthRate = 7.2921159e-5;  // rad/s

// The engine is fully specified by the standard; the distributions are not,
// so the numbers are drawn with arithmetic of our own.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  double Uniform(double low, double high) { return low + (high - low) * (double(engine_()) / 4294967296.0); }
  int Int(int low, int high) { return low + int(engine_() % std::uint32_t(high - low + 1)); }
  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }
  // Roughly normal noise of the given spread.
  double Noise(double sigma) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += Uniform(-1.0, 1.0);
    return sum * sigma * 0.866;
  }

 private:
  std::mt19937 engine_;
};

struct Vec3 {
  double x, y, z;
};

Vec3 Rotate(const std::array<double, 4>& q, const Vec3& v) {
  // q = (x, y, z, w), unit; v' = q v q*
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {(1 - 2 * (y * y + z * z)) * v.x + 2 * (x * y - z * w) * v.y + 2 * (x * z + y * w) * v.z,
          2 * (x * y + z * w) * v.x + (1 - 2 * (x * x + z * z)) * v.y + 2 * (y * z - x * w) * v.z,
          2 * (x * z - y * w) * v.x + 2 * (y * z + x * w) * v.y + (1 - 2 * (x * x + y * y)) * v.z};
}

std::array<double, 4> AxisAngle(Vec3 axis, double angle) {
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const double s = std::sin(angle / 2) / n;
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

class SampleSatellite {
 public:
  SampleSatellite(std::uint32_t seed, std::int64_t start_seconds, std::int64_t step_seconds)
      : start_seconds_(start_seconds), step_seconds_(step_seconds), rng_(seed) {}

  // The raw fields of the next housekeeping packet.
  RawValues NextPacket() {
    const double t = double(s_.packets * step_seconds_);
    const std::int64_t obc_seconds = start_seconds_ + s_.packets * step_seconds_;
    ++s_.packets;

    // Where the satellite is, and whether the Earth hides the sun (the sun
    // lies along +X of the inertial frame).
    const double theta = 2 * kPi * t / kOrbitPeriod + 0.4;
    const Vec3 eci{kOrbitRadius * std::cos(theta), kOrbitRadius * std::sin(theta) * std::cos(kInclination),
                   kOrbitRadius * std::sin(theta) * std::sin(kInclination)};
    const bool shadow = eci.x < 0 && std::hypot(eci.y, eci.z) < kEarthRadius;
    const double earth_angle = 1.3 + kEarthRate * t;
    const Vec3 ef{eci.x * std::cos(earth_angle) + eci.y * std::sin(earth_angle),
                  -eci.x * std::sin(earth_angle) + eci.y * std::cos(earth_angle), eci.z};

    // Battery charge: up in sunlight, down in shadow.
    s_.charge = std::clamp(s_.charge + (shadow ? -0.012 : 0.008), 0.0, 1.0);
    const double battery = 3.9 + 0.2 * s_.charge;

    const auto attitude = AxisAngle({0.3, 0.5, 0.81}, 0.3 + 0.0004 * t);
    const auto desired = AxisAngle({0.3, 0.5, 0.81}, 0.3 + 0.0004 * t + 0.02);
    const Vec3 sun = shadow ? Vec3{0, 0, 0} : Rotate(attitude, {1, 0, 0});

    std::array<double, kChannelCount> v{};
    v[ch::kSolarArrayBusVoltage] =
        shadow ? 5.05 + rng_.Noise(0.02) : 5.75 + 0.1 * std::sin(theta * 3) + rng_.Noise(0.03);
    v[ch::kAntennaRelease0] = v[ch::kAntennaRelease1] = v[ch::kGyroscope1] =
        1;  // antennas released, gyroscope on
    v[ch::kBattery0Voltage] = battery + rng_.Noise(0.005);
    v[ch::kTransceiver0] = 1;
    v[ch::kTransceiver1] = 0;
    v[ch::kTnc0] = 1;
    v[ch::kTnc1] = 0;
    v[ch::kBattery1Voltage] = battery + rng_.Noise(0.004);
    v[ch::kMax21000Lsm303] = 1;
    v[ch::kMagneticCoilX] = s_.coils & 1;
    v[ch::kMagneticCoilY] = (s_.coils >> 1) & 1;
    v[ch::kMagneticCoilZ] = (s_.coils >> 2) & 1;
    v[ch::k5VBusVoltage] = 5.0 + rng_.Noise(0.01);
    v[ch::kWheelDriveElectronic] = v[ch::kOnboardComputer0] = 1;
    v[ch::kOnboardComputer1] = 0;
    v[ch::kPayloadDataHandling] = 1;
    v[ch::k3V3BusVoltage] = 3.3 + rng_.Noise(0.005);
    v[ch::kGpsReceiver] = (s_.packets / 40) % 2;  // the GPS receiver is switched on and off
    v[ch::kSunSensorSystem] = v[ch::kMagnFieldSensor0] = 1;
    v[ch::kMagnFieldSensor1] = 0;
    v[ch::kCharger0OutputCurrent] = shadow ? 0 : 380 + rng_.Noise(25);
    v[ch::kTemperatureSensors] = v[ch::kCanBus0] = 1;
    v[ch::kCanBus1] = 0;
    v[ch::kWdeCanBus0] = 1;
    v[ch::kCharger1OutputCurrent] = shadow ? 0 : 360 + rng_.Noise(25);
    v[ch::kWdeCanBus1] = 0;
    v[ch::k5VMainSwitch] = 1;
    v[ch::kStartupObdhId] = 0;
    v[ch::kBattery0Temperature] = (shadow ? 14 : 19) + 2 * std::sin(theta) + rng_.Noise(0.3);
    v[ch::kBattery1Temperature] = v[ch::kBattery0Temperature] + 0.8 + rng_.Noise(0.3);
    v[ch::kTrx0SignalStrength] = rng_.Int(4, 9);
    v[ch::kTrx1SignalStrength] = rng_.Int(3, 8);
    v[ch::kWheelDriveElectronicCurrent] = 150 + rng_.Noise(12);
    v[ch::kReceivingTncId] = 0;
    v[ch::kActiveObcId] = 0;
    v[ch::kTxBaudrate] = 1;  // 9600 bps
    v[ch::kCharger0InputCurrent] = shadow ? 0 : 480 + rng_.Noise(30);
    if (rng_.Chance(0.05)) ++s_.immediate_tc;
    if (rng_.Chance(0.02)) ++s_.time_tagged_tc;
    v[ch::kCtrImmediateTc] = s_.immediate_tc % 256;
    v[ch::kCtrTimeTaggedTc] = s_.time_tagged_tc % 256;
    v[ch::kErrCommandCheck] = v[ch::kErrTimeTaggedTc] = v[ch::kErrTimeTag] = v[ch::kErrCommandCode] = 0;
    v[ch::kErrImmediateTc] = s_.immediate_tc / 40;  // a rare rejected command
    v[ch::kRxTncQualityByte] = 9.5 + rng_.Noise(1.0);
    v[ch::kFreeCommandPool] = 1000 - s_.time_tagged_tc % 24;
    v[ch::kHousekeepingRate] = double(step_seconds_);
    v[ch::kOnboardTimeUtc] = double(obc_seconds);
    v[ch::kObdhUptime] = 1234567 + t;
    v[ch::kMagnCoilXPolarity] = s_.coils & 1;
    v[ch::kMagnCoilYPolarity] = 0;
    v[ch::kMagnCoilZPolarity] = 1;
    v[ch::kObcBootSlot] = 1;
    v[ch::kBeaconMode] = 0;
    v[ch::kReserve10] = 0;
    v[ch::kComSystemMode] = 5;  // TRX1
    v[ch::kCtrActiveObcBoot] = 42;
    v[ch::kSatelliteMode] = 3;  // ACT
    v[ch::kErrCtrCanBus] = 0;
    v[ch::kObcSelectCanBus] = 0;
    v[ch::kPcuUptime] = 987654 + t;
    v[ch::kCtrPcuBoot] = 7;
    // Solar-array currents follow the sun in the body frame.
    v[ch::kSolarArrayXPlusCurrent] = std::max(0.0, sun.x) * 520 + rng_.Noise(3);
    v[ch::kSolarArrayXMinusCurrent] = std::max(0.0, -sun.x) * 520 + rng_.Noise(3);
    v[ch::kSolarArrayYPlusCurrent] = std::max(0.0, sun.y) * 300 + rng_.Noise(3);
    v[ch::kSolarArrayYMinusCurrent] = std::max(0.0, -sun.y) * 300 + rng_.Noise(3);
    v[ch::kSolarArrayZPlusCurrent] = std::max(0.0, sun.z) * 300 + rng_.Noise(3);
    v[ch::kSolarArrayZMinusCurrent] = std::max(0.0, -sun.z) * 300 + rng_.Noise(3);
    v[ch::kCharger1InputCurrent] = shadow ? 0 : 450 + rng_.Noise(30);
    v[ch::kPcuExtAdc0Temperature] = 24 + 3 * std::sin(theta) + rng_.Noise(0.4);
    v[ch::kMfs0Temperature] = 17 + 4 * std::sin(theta) + rng_.Noise(0.4);
    v[ch::kWheelSpeedX] = 3000 + 150 * std::sin(t / 900) + rng_.Noise(10);
    v[ch::kWheelSpeedY] = 2600 + 120 * std::cos(t / 700) + rng_.Noise(10);
    v[ch::kWheelSpeedZ] = 3400 + 90 * std::sin(t / 500) + rng_.Noise(10);
    // The fields hold no sign: the quaternion's components as magnitudes.
    v[ch::kAcsQuaternionX] = std::abs(attitude[0]);
    v[ch::kAcsQuaternionY] = std::abs(attitude[1]);
    v[ch::kAcsQuaternionZ] = std::abs(attitude[2]);
    v[ch::kAcsQuaternionSc] = std::abs(attitude[3]);
    v[ch::kSunVectorX] = std::abs(sun.x);
    v[ch::kSunVectorY] = std::abs(sun.y);
    v[ch::kSunVectorZ] = std::abs(sun.z);
    const double field = 30000 + 15000 * std::cos(2 * theta);  // nT, stronger over the poles
    v[ch::kMfs0VectorX] = std::abs(field * std::cos(theta)) + rng_.Noise(60);
    v[ch::kMfs0VectorY] = std::abs(field * std::sin(theta) * 0.6) + rng_.Noise(60);
    v[ch::kMfs0VectorZ] = std::abs(field * 0.5) + rng_.Noise(60);
    v[ch::kDesiredQuaternX] = std::abs(desired[0]);
    v[ch::kDesiredQuaternY] = std::abs(desired[1]);
    v[ch::kDesiredQuaternZ] = std::abs(desired[2]);
    v[ch::kDesiredQuaternSc] = std::abs(desired[3]);
    v[ch::kAcsMode] = 2;
    v[ch::kGsContactFlag] = 1;
    v[ch::kShadowFlag] = shadow ? 1 : 0;
    v[ch::kAcsErrorCode] = 0;
    v[ch::kGyro1RateXCal] = 0.25 + rng_.Noise(0.02);
    v[ch::kGyro1RateYCal] = 0.18 + rng_.Noise(0.02);
    v[ch::kGyro1RateZCal] = 0.31 + rng_.Noise(0.02);
    v[ch::kObcExtAdc0Temperature] = 26 + 2 * std::sin(theta) + rng_.Noise(0.3);
    v[ch::kXPositionEci] = std::abs(eci.x);
    v[ch::kYPositionEci] = std::abs(eci.y);
    v[ch::kZPositionEci] = std::abs(eci.z);
    v[ch::kXPositionEf] = std::abs(ef.x);
    v[ch::kYPositionEf] = std::abs(ef.y);
    v[ch::kZPositionEf] = std::abs(ef.z);
    v[ch::kAcsCurrMode] = 2;
    v[ch::kChipErase] = 0;
    v[ch::kFreePages] = 21000 - double(s_.packets / 3);
    if (rng_.Chance(0.03)) s_.coils = (s_.coils + 1) % 8;

    RawValues raw{};
    for (ChannelIndex k : AllChannels()) raw[k] = RawForValue(k, v[k]);
    return raw;
  }

  // One candidate block; counters move on only for a block that is kept.
  Bytes NextBlock() {
    for (;;) {
      const int housekeeping = rng_.Int(1, 4);
      std::array<bool, 4> is_housekeeping{};
      for (int i = 0; i < housekeeping; ++i) is_housekeeping[i] = true;
      for (int i = 3; i > 0; --i) std::swap(is_housekeeping[i], is_housekeeping[rng_.Int(0, i)]);

      const State before = s_;
      std::array<FrameFields, 4> frames{};
      std::array<std::uint8_t, 4> apids{};
      for (int f = 0; f < 4; ++f) {
        static constexpr std::uint8_t kOtherApids[] = {1, 2, 3, 30, 31};
        apids[f] = is_housekeeping[f] ? 0 : kOtherApids[rng_.Int(0, 4)];
        frames[f].apid = apids[f];
        frames[f].mc = std::uint8_t(s_.master_count + f);
        frames[f].vc = s_.virtual_count[apids[f]]++;
        if (apids[f] == 0) frames[f].raw = NextPacket();
      }
      Bytes block = BuildBlock(frames);
      // The other APIDs carry payloads of their own, which only count here.
      for (int f = 0; f < 4; ++f) {
        if (apids[f] == 0) continue;
        const std::size_t body = std::size_t(f) * 150 + kSyncMarker.size();
        for (std::size_t p = kPacketFirstByte; p <= 141; ++p)
          block[body + p - 1] = std::uint8_t(rng_.Int(0, 255));
      }
      // Random bytes may happen to form a sync marker, which would cut a frame
      // short: such a block is drawn again.
      if (CutAtSyncMarkers(block).size() == 5) {
        s_.master_count = std::uint8_t(s_.master_count + 4);
        return block;
      }
      s_ = before;
    }
  }

 private:
  // Everything that moves on from block to block, so a block drawn again
  // starts from the same point.
  struct State {
    std::int64_t packets = 0;
    double charge = 0.6;
    int coils = 0;
    int immediate_tc = 12;
    int time_tagged_tc = 3;
    std::uint8_t master_count = 0;
    std::array<std::uint8_t, kApidCount> virtual_count{};
  };

  std::int64_t start_seconds_;
  std::int64_t step_seconds_;
  Random rng_;
  State s_;
};

}  // namespace

std::vector<Bytes> MakeSamplePass(const SamplePassOptions& options) {
  if (options.blocks < 0) throw std::invalid_argument("the number of blocks cannot be negative");
  SampleSatellite satellite(options.seed, options.start_seconds, options.step_seconds);
  std::vector<Bytes> blocks;
  blocks.reserve(std::size_t(options.blocks));
  for (int i = 0; i < options.blocks; ++i) blocks.push_back(satellite.NextBlock());
  return blocks;
}

}  // namespace quorvel
