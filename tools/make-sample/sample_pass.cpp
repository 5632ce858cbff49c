#include "tools/make-sample/sample_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <stdexcept>

#include "decode/block_builder.h"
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
  explicit SampleSatellite(std::uint32_t seed) : rng_(seed) {}

  // The raw fields of the next housekeeping packet.
  RawValues NextPacket() {
    const double t = double(s_.packets * kSampleStepSeconds);
    const std::int64_t obc_seconds = kSampleStartSeconds + s_.packets * kSampleStepSeconds;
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
    v[0] = shadow ? 5.05 + rng_.Noise(0.02) : 5.75 + 0.1 * std::sin(theta * 3) + rng_.Noise(0.03);
    v[1] = v[2] = v[3] = 1;  // antennas released, gyroscope on
    v[4] = battery + rng_.Noise(0.005);
    v[5] = 1;
    v[6] = 0;
    v[7] = 1;
    v[8] = 0;
    v[9] = battery + rng_.Noise(0.004);
    v[10] = 1;
    v[11] = s_.coils & 1;
    v[12] = (s_.coils >> 1) & 1;
    v[13] = (s_.coils >> 2) & 1;
    v[14] = 5.0 + rng_.Noise(0.01);
    v[15] = v[16] = 1;
    v[17] = 0;
    v[18] = 1;
    v[19] = 3.3 + rng_.Noise(0.005);
    v[20] = (s_.packets / 40) % 2;  // the GPS receiver is switched on and off
    v[21] = v[22] = 1;
    v[23] = 0;
    v[24] = shadow ? 0 : 380 + rng_.Noise(25);
    v[25] = v[26] = 1;
    v[27] = 0;
    v[28] = 1;
    v[29] = shadow ? 0 : 360 + rng_.Noise(25);
    v[30] = 0;
    v[31] = 1;
    v[32] = 0;
    v[33] = (shadow ? 14 : 19) + 2 * std::sin(theta) + rng_.Noise(0.3);
    v[34] = v[33] + 0.8 + rng_.Noise(0.3);
    v[35] = rng_.Int(4, 9);
    v[36] = rng_.Int(3, 8);
    v[37] = 150 + rng_.Noise(12);
    v[38] = 0;
    v[39] = 0;
    v[40] = 1;  // 9600 bps
    v[41] = shadow ? 0 : 480 + rng_.Noise(30);
    if (rng_.Chance(0.05)) ++s_.immediate_tc;
    if (rng_.Chance(0.02)) ++s_.time_tagged_tc;
    v[42] = s_.immediate_tc % 256;
    v[43] = s_.time_tagged_tc % 256;
    v[44] = v[46] = v[47] = v[48] = 0;
    v[45] = s_.immediate_tc / 40;  // a rare rejected command
    v[49] = 9.5 + rng_.Noise(1.0);
    v[50] = 1000 - s_.time_tagged_tc % 24;
    v[51] = double(kSampleStepSeconds);
    v[52] = double(obc_seconds);
    v[53] = 1234567 + t;
    v[54] = s_.coils & 1;
    v[55] = 0;
    v[56] = 1;
    v[57] = 1;
    v[58] = 0;
    v[59] = 0;
    v[60] = 5;  // TRX1
    v[61] = 42;
    v[62] = 3;  // ACT
    v[63] = 0;
    v[64] = 0;
    v[65] = 987654 + t;
    v[66] = 7;
    // Solar-array currents follow the sun in the body frame.
    v[95] = std::max(0.0, sun.x) * 520 + rng_.Noise(3);
    v[67] = std::max(0.0, -sun.x) * 520 + rng_.Noise(3);
    v[96] = std::max(0.0, sun.y) * 300 + rng_.Noise(3);
    v[98] = std::max(0.0, -sun.y) * 300 + rng_.Noise(3);
    v[97] = std::max(0.0, sun.z) * 300 + rng_.Noise(3);
    v[99] = std::max(0.0, -sun.z) * 300 + rng_.Noise(3);
    v[68] = shadow ? 0 : 450 + rng_.Noise(30);
    v[69] = 24 + 3 * std::sin(theta) + rng_.Noise(0.4);
    v[70] = 17 + 4 * std::sin(theta) + rng_.Noise(0.4);
    v[71] = 3000 + 150 * std::sin(t / 900) + rng_.Noise(10);
    v[72] = 2600 + 120 * std::cos(t / 700) + rng_.Noise(10);
    v[73] = 3400 + 90 * std::sin(t / 500) + rng_.Noise(10);
    // The fields hold no sign: the quaternion's components as magnitudes.
    for (int i = 0; i < 4; ++i) v[74 + i] = std::abs(attitude[i]);
    v[78] = std::abs(sun.x);
    v[79] = std::abs(sun.y);
    v[80] = std::abs(sun.z);
    const double field = 30000 + 15000 * std::cos(2 * theta);  // nT, stronger over the poles
    v[81] = std::abs(field * std::cos(theta)) + rng_.Noise(60);
    v[82] = std::abs(field * std::sin(theta) * 0.6) + rng_.Noise(60);
    v[83] = std::abs(field * 0.5) + rng_.Noise(60);
    for (int i = 0; i < 3; ++i) v[84 + i] = std::abs(desired[i]);
    v[109] = std::abs(desired[3]);
    v[87] = 2;
    v[88] = 1;
    v[89] = shadow ? 1 : 0;
    v[90] = 0;
    v[91] = 0.25 + rng_.Noise(0.02);
    v[92] = 0.18 + rng_.Noise(0.02);
    v[93] = 0.31 + rng_.Noise(0.02);
    v[94] = 26 + 2 * std::sin(theta) + rng_.Noise(0.3);
    v[100] = std::abs(eci.x);
    v[101] = std::abs(eci.y);
    v[102] = std::abs(eci.z);
    v[103] = std::abs(ef.x);
    v[104] = std::abs(ef.y);
    v[105] = std::abs(ef.z);
    v[106] = 2;
    v[107] = 0;
    v[108] = 21000 - double(s_.packets / 3);
    if (rng_.Chance(0.03)) s_.coils = (s_.coils + 1) % 8;

    RawValues raw{};
    for (int k = 0; k < kChannelCount; ++k) raw[k] = RawForValue(k, v[k]);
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

  Random rng_;
  State s_;
};

}  // namespace

std::vector<Bytes> MakeSamplePass(const SamplePassOptions& options) {
  if (options.blocks < 0) throw std::invalid_argument("the number of blocks cannot be negative");
  SampleSatellite satellite(options.seed);
  std::vector<Bytes> blocks;
  blocks.reserve(std::size_t(options.blocks));
  for (int i = 0; i < options.blocks; ++i) blocks.push_back(satellite.NextBlock());
  return blocks;
}

}  // namespace quorvel
