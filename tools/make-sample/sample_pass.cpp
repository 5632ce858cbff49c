// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/make-sample/sample_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "decode/block_builder.h"
#include "decode/definition.h"
#include "decode/housekeeping.h"

namespace quorvel {
namespace {

constexpr double kPi = 3.14159265358979323846;
// One turn of the Earth's rotation rate; only the Earth-fixed position below uses it.
constexpr double kOrbitPeriod = 5700.0;  // s, a 500 km sun-synchronous orbit
constexpr double kOrbitRadius = 6878.0;  // km
constexpr double kEarthRadius = 6371.0;  // km
constexpr double kInclination = 97.4 * kPi / 180.0;
constexpr double kEarthRate = 7.2921159e-5;  // rad/s

// The engine is fully specified by the standard; the distributions are not,
// so the numbers are drawn with arithmetic of our own.
class Random {
 public:
  // The engine is seeded once, and every draw in the class comes from this one sequence in call
  // order. So the same seed and the same calls give the same values and bytes.
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Divides a 32-bit draw by 2^32, so the result lies in [low, high) and never reaches high; a
  // draw of 2^31 on (0, 10) gives 5.
  double Uniform(double low, double high) { return low + (high - low) * (double(engine_()) / 4294967296.0); }
  // Returns a whole number in [low, high], both ends included, by taking the draw modulo the count
  // of values; Int(1, 4) takes it modulo 4 and adds 1.
  int Int(int low, int high) { return low + int(engine_() % std::uint32_t(high - low + 1)); }
  bool Chance(double p) { return Uniform(0.0, 1.0) < p; }
  // Roughly normal noise of the given spread.
  double Noise(double sigma) {
    // Four uniform draws on [-1, 1] sum to a hump-shaped value with variance 4/3. Scaling by
    // 0.866, about the square root of 3 over 2, brings its standard deviation to about sigma. The
    // result never exceeds about 3.46 sigma in magnitude.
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

// Expands q v q* into the 3x3 rotation matrix of a unit quaternion and multiplies v by it. For q =
// (0, 0, sin 45°, cos 45°) the vector (1, 0, 0) becomes (0, 1, 0).
Vec3 Rotate(const std::array<double, 4>& q, const Vec3& v) {
  // q = (x, y, z, w), unit; v' = q v q*
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {(1 - 2 * (y * y + z * z)) * v.x + 2 * (x * y - z * w) * v.y + 2 * (x * z + y * w) * v.z,
          2 * (x * y + z * w) * v.x + (1 - 2 * (x * x + z * z)) * v.y + 2 * (y * z - x * w) * v.z,
          2 * (x * z - y * w) * v.x + 2 * (y * z + x * w) * v.y + (1 - 2 * (x * x + y * y)) * v.z};
}

// Builds the unit quaternion (x, y, z, w) for a turn of angle radians about axis. Dividing by the
// axis length n lets an unnormalised axis be passed, such as (0.3, 0.5, 0.81) below, whose length
// is about 0.998.
std::array<double, 4> AxisAngle(Vec3 axis, double angle) {
  const double n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  const double s = std::sin(angle / 2) / n;
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// Looks a channel up by its exact name and throws std::logic_error when the definition lacks it,
// so a name that does not match stops NextPacket with that name in the message.
ChannelIndex ChannelOf(const Definition& definition, std::string_view name) {
  const std::optional<ChannelIndex> k = definition.FindByName(name);
  if (!k) throw std::logic_error("the definition has no channel \"" + std::string(name) + "\"");
  return *k;
}

// NextPacket turns elapsed time into channel values, and NextBlock packs packets and other frames
// into blocks. All state that moves on lives in s_, so a rejected block can be undone.
class SampleSatellite {
 public:
  SampleSatellite(std::uint32_t seed, std::int64_t start_seconds, std::int64_t step_seconds)
      : start_seconds_(start_seconds), step_seconds_(step_seconds), rng_(seed) {}

  // The raw fields of the next housekeeping packet.
  RawValues NextPacket() {
    // Time follows from the number of packets already made, so packet n (from 0) sits n * step
    // seconds into the pass; with a 10 s step the fourth packet has t = 30.
    const double t = double(s_.packets * step_seconds_);
    const std::int64_t obc_seconds = start_seconds_ + s_.packets * step_seconds_;
    // Counted before the values below, so the GPS switch and free pages see the count including
    // this packet: the first packet uses packets = 1.
    ++s_.packets;

    // Where the satellite is, and whether the Earth hides the sun (the sun
    // lies along +X of the inertial frame).
    const double theta = 2 * kPi * t / kOrbitPeriod + 0.4;
    // A circular orbit: theta is the angle in the orbit plane, tilted by the inclination about X.
    // Theta grows by 2 pi every orbit period and starts at 0.4 rad.
    const Vec3 eci{kOrbitRadius * std::cos(theta), kOrbitRadius * std::sin(theta) * std::cos(kInclination),
                   kOrbitRadius * std::sin(theta) * std::sin(kInclination)};
    // The satellite is in shadow when on the far side (x < 0) and within an Earth radius of the X
    // axis, a cylinder model. At theta = pi it sits at (-6878, 0, 0) and so is in shadow.
    const bool shadow = eci.x < 0 && std::hypot(eci.y, eci.z) < kEarthRadius;
    // Earth-fixed coordinates turn the inertial ones about Z by the Earth's rotation angle, which
    // starts at 1.3 rad and grows at kEarthRate.
    const double earth_angle = 1.3 + kEarthRate * t;
    const Vec3 ef{eci.x * std::cos(earth_angle) + eci.y * std::sin(earth_angle),
                  -eci.x * std::sin(earth_angle) + eci.y * std::cos(earth_angle), eci.z};

    // Battery charge: up in sunlight, down in shadow.
    s_.charge = std::clamp(s_.charge + (shadow ? -0.012 : 0.008), 0.0, 1.0);
    // The clamp keeps the charge in [0, 1], so the battery voltage stays between 3.9 V and 4.1 V;
    // the starting charge 0.6 gives 4.02 V.
    const double battery = 3.9 + 0.2 * s_.charge;

    // The attitude turns about one fixed axis at 0.0004 rad per second. The desired attitude is
    // the same turn 0.02 rad further on, so the two stay a small, steady angle apart.
    const auto attitude = AxisAngle({0.3, 0.5, 0.81}, 0.3 + 0.0004 * t);
    const auto desired = AxisAngle({0.3, 0.5, 0.81}, 0.3 + 0.0004 * t + 0.02);
    // The sun's direction in the body frame is inertial +X turned by the attitude. In shadow it is
    // the zero vector, so the solar-array currents below drop to noise alone.
    const Vec3 sun = shadow ? Vec3{0, 0, 0} : Rotate(attitude, {1, 0, 0});

    // The QUORVEL-4 channels, found by their names in the built-in definition.
    const Definition& definition = BuiltInDefinition();
    // Every assignment below goes through ChannelOf, so each packet looks up each name afresh and
    // any unknown name throws.
    const auto named = [&definition](std::string_view name) { return ChannelOf(definition, name); };
    // One value per channel, all starting at 0; a channel not named below stays 0 before its raw
    // conversion.
    std::vector<double> v(static_cast<std::size_t>(definition.channelCount()));
    v[named("Solar array bus (V)")] =
        shadow ? 5.05 + rng_.Noise(0.02) : 5.75 + 0.1 * std::sin(theta * 3) + rng_.Noise(0.03);
    v[named("Antenna release #0")] = v[named("Antenna release #1")] = v[named("Gyroscope #1")] =
        1;  // antennas released, gyroscope on
    v[named("Battery #0 (V)")] = battery + rng_.Noise(0.005);
    v[named("Transceiver #0")] = 1;
    v[named("Transceiver #1")] = 0;
    v[named("TNC #0")] = 1;
    v[named("TNC #1")] = 0;
    v[named("Battery #1 (V)")] = battery + rng_.Noise(0.004);
    v[named("MAX21000 LSM303")] = 1;
    v[named("Magnetic coil X")] = s_.coils & 1;
    v[named("Magnetic coil Y")] = (s_.coils >> 1) & 1;
    v[named("Magnetic coil Z")] = (s_.coils >> 2) & 1;
    v[named("5V bus (V)")] = 5.0 + rng_.Noise(0.01);
    v[named("Wheel drive electronic")] = v[named("Onboard computer #0")] = 1;
    v[named("Onboard computer #1")] = 0;
    v[named("Payload data handling")] = 1;
    v[named("3V3 bus (V)")] = 3.3 + rng_.Noise(0.005);
    v[named("GPS receiver")] = (s_.packets / 40) % 2;  // the GPS receiver is switched on and off
    v[named("Sun sensor system")] = v[named("Magn field sensor #0")] = 1;
    v[named("Magn field sensor #1")] = 0;
    v[named("Charger #0 output (mA)")] = shadow ? 0 : 380 + rng_.Noise(25);
    v[named("Temperature sensors")] = v[named("CAN bus #0")] = 1;
    v[named("CAN Bus #1")] = 0;
    v[named("WDE CAN bus #0")] = 1;
    v[named("Charger #1 output (mA)")] = shadow ? 0 : 360 + rng_.Noise(25);
    v[named("WDE CAN bus #1")] = 0;
    v[named("5V main switch")] = 1;
    v[named("Startup OBDH ID")] = 0;
    v[named("Battery #0 (°C)")] = (shadow ? 14 : 19) + 2 * std::sin(theta) + rng_.Noise(0.3);
    // Reads back the value just written, so battery #1 runs about 0.8 degrees warmer than battery
    // #0.
    v[named("Battery #1 (°C)")] = v[named("Battery #0 (°C)")] + 0.8 + rng_.Noise(0.3);
    v[named("TRX #0 signal strength (S)")] = rng_.Int(4, 9);
    v[named("TRX #1 signal strength (S)")] = rng_.Int(3, 8);
    v[named("Wheel drive electronic (mA)")] = 150 + rng_.Noise(12);
    v[named("Receiving TNC ID")] = 0;
    v[named("Active OBC ID")] = 0;
    v[named("TX baudrate (bps)")] = 1;  // 9600 bps
    v[named("Charger #0 input (mA)")] = shadow ? 0 : 480 + rng_.Noise(30);
    // Each packet bumps the immediate-command counter with chance 0.05 and the time-tagged one
    // with chance 0.02. The counters in the state keep growing; only the channels take them modulo
    // 256.
    if (rng_.Chance(0.05)) ++s_.immediate_tc;
    if (rng_.Chance(0.02)) ++s_.time_tagged_tc;
    v[named("Ctr immediate TC")] = s_.immediate_tc % 256;
    v[named("Ctr time tagged TC")] = s_.time_tagged_tc % 256;
    v[named("Err command check")] = v[named("Err time-tagged TC")] = v[named("Err time tag")] =
        v[named("Err command code")] = 0;
    // Integer division gives one more rejected command for every 40 immediate commands counted, so
    // it starts at 0 from the initial 12.
    v[named("Err immediate TC")] = s_.immediate_tc / 40;  // a rare rejected command
    v[named("RX TNC quality byte (dB)")] = 9.5 + rng_.Noise(1.0);
    // Runs from 1000 down to 977 as the time-tagged counter passes through each stretch of 24.
    v[named("Free command pool")] = 1000 - s_.time_tagged_tc % 24;
    v[named("Housekeeping rate (s)")] = double(step_seconds_);
    v[named("Onboard time UTC (s)")] = double(obc_seconds);
    v[named("OBDH uptime (s)")] = 1234567 + t;
    v[named("Magn coil X polarity")] = s_.coils & 1;
    v[named("Magn coil Y polarity")] = 0;
    v[named("Magn coil Z polarity")] = 1;
    v[named("OBC boot slot")] = 1;
    v[named("Beacon mode")] = 0;
    v[named("reserve10")] = 0;
    v[named("Com system mode")] = 5;  // TRX1
    v[named("Ctr active OBC boot")] = 42;
    v[named("Satellite mode")] = 3;  // ACT
    v[named("Err ctr CAN bus")] = 0;
    v[named("OBC select CAN bus")] = 0;
    v[named("PCU uptime (s)")] = 987654 + t;
    v[named("Ctr PCU boot")] = 7;
    // Solar-array currents follow the sun in the body frame.
    v[named("Solar array X+ (mA)")] = std::max(0.0, sun.x) * 520 + rng_.Noise(3);
    v[named("Solar array X- (mA)")] = std::max(0.0, -sun.x) * 520 + rng_.Noise(3);
    v[named("Solar array Y+ (mA)")] = std::max(0.0, sun.y) * 300 + rng_.Noise(3);
    v[named("Solar array Y- (mA)")] = std::max(0.0, -sun.y) * 300 + rng_.Noise(3);
    v[named("Solar array Z+ (mA)")] = std::max(0.0, sun.z) * 300 + rng_.Noise(3);
    v[named("Solar array Z- (mA)")] = std::max(0.0, -sun.z) * 300 + rng_.Noise(3);
    v[named("Charger #1 input (mA)")] = shadow ? 0 : 450 + rng_.Noise(30);
    v[named("PCU ext. ADC #0 (°C)")] = 24 + 3 * std::sin(theta) + rng_.Noise(0.4);
    v[named("MFS #0 (°C)")] = 17 + 4 * std::sin(theta) + rng_.Noise(0.4);
    v[named("Wheel speed X (rpm)")] = 3000 + 150 * std::sin(t / 900) + rng_.Noise(10);
    v[named("Wheel speed Y (rpm)")] = 2600 + 120 * std::cos(t / 700) + rng_.Noise(10);
    v[named("Wheel speed Z (rpm)")] = 3400 + 90 * std::sin(t / 500) + rng_.Noise(10);
    // The fields hold no sign: the quaternion's components as magnitudes.
    v[named("ACS quaternion X")] = std::abs(attitude[0]);
    v[named("ACS quaternion Y")] = std::abs(attitude[1]);
    v[named("ACS quaternion Z")] = std::abs(attitude[2]);
    v[named("ACS quaternion SC")] = std::abs(attitude[3]);
    v[named("Sun vector X")] = std::abs(sun.x);
    v[named("Sun vector Y")] = std::abs(sun.y);
    v[named("Sun vector Z")] = std::abs(sun.z);
    const double field = 30000 + 15000 * std::cos(2 * theta);  // nT, stronger over the poles
    // The absolute value is taken before the noise is added, so a reading near zero can still dip
    // slightly below it.
    v[named("MFS #0: Vector X (nT)")] = std::abs(field * std::cos(theta)) + rng_.Noise(60);
    v[named("MFS #0: Vector Y (nT)")] = std::abs(field * std::sin(theta) * 0.6) + rng_.Noise(60);
    v[named("MFS #0: Vector Z (nT)")] = std::abs(field * 0.5) + rng_.Noise(60);
    v[named("Desired quatern X")] = std::abs(desired[0]);
    v[named("Desired quatern Y")] = std::abs(desired[1]);
    v[named("Desired quatern Z")] = std::abs(desired[2]);
    v[named("Desired quatern SC")] = std::abs(desired[3]);
    v[named("ACS mode")] = 2;
    v[named("G/S contact flag")] = 1;
    v[named("Shadow flag")] = shadow ? 1 : 0;
    v[named("ACS Error Code")] = 0;
    v[named("Gyro #1 rate X cal (deg/s)")] = 0.25 + rng_.Noise(0.02);
    v[named("Gyro #1 rate Y cal (deg/s)")] = 0.18 + rng_.Noise(0.02);
    v[named("Gyro #1 rate Z Cal (deg/s)")] = 0.31 + rng_.Noise(0.02);
    v[named("OBC ext. ADC #0 (°C)")] = 26 + 2 * std::sin(theta) + rng_.Noise(0.3);
    v[named("X Position ECI (km)")] = std::abs(eci.x);
    v[named("Y Position ECI (km)")] = std::abs(eci.y);
    v[named("Z Position ECI (km)")] = std::abs(eci.z);
    v[named("X Position EF (km)")] = std::abs(ef.x);
    v[named("Y Position EF (km)")] = std::abs(ef.y);
    v[named("Z Position EF (km)")] = std::abs(ef.z);
    v[named("ACS curr mode")] = 2;
    v[named("Chip erase")] = 0;
    // Integer division on the packet count: one page fewer every three packets.
    v[named("Free pages")] = 21000 - double(s_.packets / 3);
    // The coil mask changes after this packet's values are set, so a change shows from the next
    // packet. It counts 0 to 7 and wraps; bit 0 also drives the X polarity.
    if (rng_.Chance(0.03)) s_.coils = (s_.coils + 1) % 8;

    // Values become raw fields channel by channel through the definition's own conversion.
    RawValues raw = NoRawValues(definition);
    for (const ChannelIndex k : definition.Channels()) raw[k] = RawForValue(definition, k, v[k]);
    return raw;
  }

  // One candidate block; counters move on only for a block that is kept.
  Bytes NextBlock() {
    for (;;) {
      // One to four housekeeping frames per block: the flags are set for the first ones and then
      // shuffled, so they can fall at any positions.
      const int housekeeping = rng_.Int(1, 4);
      std::array<bool, 4> is_housekeeping{};
      for (int i = 0; i < housekeeping; ++i) is_housekeeping[i] = true;
      // Shuffles from the back: position i swaps with one drawn from 0..i, so each position can
      // end up holding any flag.
      for (int i = 3; i > 0; --i) std::swap(is_housekeeping[i], is_housekeeping[rng_.Int(0, i)]);

      // A copy of the state, restored when the block is drawn again so counters, charge and packet
      // count do not move on for a rejected block. The random engine is not restored, so the
      // redraw differs.
      const State before = s_;
      std::array<FrameFields, 4> frames{};
      std::array<std::uint8_t, 4> apids{};
      for (int f = 0; f < 4; ++f) {
        static constexpr std::uint8_t kOtherApids[] = {1, 2, 3, 30, 31};
        // A non-housekeeping frame gets one of the five other APIDs at random.
        apids[f] = is_housekeeping[f] ? 0 : kOtherApids[rng_.Int(0, 4)];
        frames[f].apid = apids[f];
        // Frames in a block take consecutive master counts, wrapping at 256 through the 8-bit
        // cast. Each APID keeps its own virtual count, which moves on only for frames of that
        // APID.
        frames[f].mc = std::uint8_t(s_.master_count + f);
        frames[f].vc = s_.virtual_count[apids[f]]++;
        // NextPacket is called only for housekeeping frames, so simulated time moves one step per
        // housekeeping frame, not per frame.
        if (apids[f] == 0) frames[f].raw = NextPacket();
      }
      Bytes block = BuildBlock(frames);
      // The other APIDs carry payloads of their own, which only count here.
      for (int f = 0; f < 4; ++f) {
        if (apids[f] == 0) continue;
        // Frames are 150 bytes apart in the block, and each body starts after its sync marker; for
        // frame 2 the body begins at 300 plus the marker length. Positions from kPacketFirstByte
        // to 141 count from 1, hence the minus one.
        const std::size_t body = std::size_t(f) * 150 + kSyncMarker.size();
        for (std::size_t p = kPacketFirstByte; p <= 141; ++p)
          block[body + p - 1] = std::uint8_t(rng_.Int(0, 255));
      }
      // Random bytes may happen to form a sync marker, which would cut a frame
      // short: such a block is drawn again.
      if (CutAtSyncMarkers(block).size() == 5) {
        // Four frames were used, so the master count moves on by four, and only for a kept block.
        s_.master_count = std::uint8_t(s_.master_count + 4);
        return block;
      }
      // Every state change of the rejected block is undone, including packets already built, so
      // the next attempt rebuilds them from the same time.
      s_ = before;
    }
  }

 private:
  // Everything that moves on from block to block, so a block drawn again
  // starts from the same point.
  struct State {
    // Housekeeping packets made so far; it sets the simulated time and the onboard clock.
    std::int64_t packets = 0;
    // Battery charge as a fraction, kept in [0, 1] by NextPacket.
    double charge = 0.6;
    // Three bits, one each for magnetic coils X, Y and Z.
    int coils = 0;
    int immediate_tc = 12;
    int time_tagged_tc = 3;
    std::uint8_t master_count = 0;
    // One 8-bit virtual frame count per APID, indexed by the APID value itself.
    std::array<std::uint8_t, kApidCount> virtual_count{};
  };

  std::int64_t start_seconds_;
  std::int64_t step_seconds_;
  Random rng_;
  State s_;
};

}  // namespace

// Throws for a negative count, and zero gives an empty list. All blocks come from one satellite,
// so each block carries on the counters and time of the one before.
std::vector<Bytes> MakeSamplePass(const SamplePassOptions& options) {
  if (options.blocks < 0) throw std::invalid_argument("the number of blocks cannot be negative");
  SampleSatellite satellite(options.seed, options.start_seconds, options.step_seconds);
  std::vector<Bytes> blocks;
  blocks.reserve(std::size_t(options.blocks));
  for (int i = 0; i < options.blocks; ++i) blocks.push_back(satellite.NextBlock());
  return blocks;
}

}  // namespace quorvel
