// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "decode/time_services.h"

namespace quorvel {

namespace {

void AppendNonFinite(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NAN";
  } else {
    out += v < 0 ? "-INF" : "INF";
  }
}

void AppendInteger(std::string& out, std::int64_t i) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

// A decimal number d[0].d[1]d[2]... x 10^exp10 with n significant digits.
struct Decimal {
  char digits[24];
  int n = 0;
  int exp10 = 0;
};

// Parses to_chars' scientific form "[-]d[.ddd]e[+-]xx" (sign already skipped).
void ParseScientific(const char* p, const char* end, Decimal& d) {
  d.n = 0;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.n++] = *p;
  }
  ++p;  // 'e'
  const bool negative_exp = *p == '-';
  ++p;
  int e = 0;
  for (; p != end; ++p) e = e * 10 + (*p - '0');
  d.exp10 = negative_exp ? -e : e;
}

constexpr int kSignificant = 15;

// The bounds of a 15-digit mantissa.
constexpr std::uint64_t kTen14 = 100000000000000ull;
constexpr std::uint64_t kTen15 = 1000000000000000ull;

// 5^0 .. 5^19; 5^19 < 2^45, so a 53-bit mantissa times any of them fits in
// 128 bits.
constexpr std::array<std::uint64_t, 20> kPowersOfFive = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
  return p;
}();

// The 15-digit rounding of a normal positive double between about 1e-5 and
// 1e15, computed exactly in integers: v = m * 2^e, so v * 10^p = m * 5^p *
// 2^(e + p), and the shift by e + p rounds exactly, a tie to the even
// neighbour as printf does. Returns false outside that range.
bool FifteenDigitsByIntegers(double magnitude, Decimal& d) {
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased == 0x7FF) return false;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;
  // floor(log10(v)), possibly one too small or too large; corrected below.
  int x = ((biased - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int p = 14 - x;
    if (p < 0 || p >= static_cast<int>(kPowersOfFive.size())) return false;
    const unsigned __int128 t = static_cast<unsigned __int128>(m) * kPowersOfFive[p];
    const int s = e + p;
    std::uint64_t r;
    if (s >= 0) {
      if (s >= 64 || (t >> (64 - s)) != 0) return false;
      r = static_cast<std::uint64_t>(t << s);
    } else if (s > -128) {
      const int shift = -s;
      const unsigned __int128 q = t >> shift;
      const unsigned __int128 rest = t - (q << shift);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      if (q >> 64) return false;
      r = static_cast<std::uint64_t>(q);
      if (rest > half || (rest == half && (r & 1))) ++r;
    } else {
      return false;
    }
    // Exactly 15 digits, or the exponent guess was off (or the rounding
    // carried into a new decade): move it and round again.
    if (r >= kTen15) {
      ++x;
    } else if (r < kTen14) {
      --x;
    } else {
      std::to_chars(d.digits, d.digits + sizeof d.digits, r);
      d.n = kSignificant;
      d.exp10 = x;
      return true;
    }
  }
  return false;
}

// The value's digits rounded to 15 significant ones, exactly as printf's
// "%.15G" rounds them.
void FifteenDigits(double magnitude, Decimal& d) {
  if (FifteenDigitsByIntegers(magnitude, d)) return;
  char buf[48];
  // The shortest digits that read back as the same double. When they are 15
  // or fewer they are the 15-digit rounding itself: the double's neighbours
  // are closer together than 15-digit steps. With 16 or 17 digits, rounding
  // them at the 15th gives the same result as rounding the exact value,
  // unless the 16 digits end in exactly 5 (a seeming tie, which the exact
  // value may break either way); that rare case asks for the exact digits.
  // Subnormal numbers have fewer bits than 15 digits need, so their shortest
  // digits say little about the exact value: they take the exact digits too.
  auto exact = [&] {
    const auto r =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, kSignificant - 1);
    ParseScientific(buf, r.ptr, d);
  };
  if (magnitude < std::numeric_limits<double>::min()) {
    exact();
    return;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  ParseScientific(buf, r.ptr, d);
  if (d.n <= kSignificant) return;
  if (d.n == kSignificant + 1 && d.digits[kSignificant] == '5') {
    exact();
    return;
  }
  const bool round_up = d.digits[kSignificant] >= '5';
  d.n = kSignificant;
  if (!round_up) return;
  int i = kSignificant - 1;
  while (i >= 0 && d.digits[i] == '9') {
    d.digits[i] = '0';
    --i;
  }
  if (i >= 0) {
    ++d.digits[i];
  } else {
    // 999...9 rounded up: one digit more before the point.
    d.digits[0] = '1';
    d.n = 1;
    ++d.exp10;
  }
}

}  // namespace

std::string TwoDecimalsText(double v, char decimal_separator) {
  return DecimalsText(v, 2, decimal_separator);
}

std::string DecimalsText(double v, int decimals, char decimal_separator) {
  if (!std::isfinite(v)) {
    std::string s;
    AppendNonFinite(s, v);
    return s;
  }
  char buf[352];  // the longest fixed form of a double with nine decimals
  const auto r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(decimals, 0, 9));
  std::string s(buf, r.ptr);
  bool all_zero = true;
  for (char& c : s) {
    if (c == '.') {
      c = decimal_separator;
    } else if (c >= '1' && c <= '9') {
      all_zero = false;
    }
  }
  // -0.001 rounds to zero, which has no sign.
  if (all_zero && !s.empty() && s[0] == '-') s.erase(0, 1);
  return s;
}

std::string WholeNumberText(double v) {
  if (!std::isfinite(v)) {
    std::string s;
    AppendNonFinite(s, v);
    return s;
  }
  // The default rounding mode sends an exact half to the even neighbour.
  const double r = std::nearbyint(v);
  if (std::fabs(r) < 9.0e18) {
    std::string s;
    AppendInteger(s, static_cast<std::int64_t>(r));  // -0.0 becomes "0"
    return s;
  }
  char buf[352];
  const auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
  return std::string(buf, res.ptr);
}

std::string SwitchText(double v) { return v != 0 ? "True" : "False"; }

std::string OnboardDateText(double v) { return OnboardTimeText(ObcSecondsToInstant(v), TimeForm::kOnboard); }

void AppendGeneralNumber(std::string& out, double v, char decimal_separator) {
  if (!std::isfinite(v)) {
    AppendNonFinite(out, v);
    return;
  }
  // Whole numbers below 10^15 (most channels) are written as integers: their
  // digits are exact and at most 15. Zero of either sign is "0".
  if (v > -1e15 && v < 1e15) {
    const auto i = static_cast<std::int64_t>(v);
    if (static_cast<double>(i) == v) {
      AppendInteger(out, i);
      return;
    }
  }

  // The text is built on the stack and appended once: at most a sign, 15
  // digits, a separator, 4 leading zeros or an exponent of up to 5 characters.
  char buf[32];
  char* p = buf;
  if (std::signbit(v)) *p++ = '-';
  Decimal d;
  FifteenDigits(std::fabs(v), d);
  while (d.n > 1 && d.digits[d.n - 1] == '0') --d.n;

  const int x = d.exp10;
  if (x < -4 || x >= kSignificant) {
    // Exponent form: 1.5E+20, 1E-05.
    *p++ = d.digits[0];
    if (d.n > 1) {
      *p++ = decimal_separator;
      p = std::copy(d.digits + 1, d.digits + d.n, p);
    }
    *p++ = 'E';
    *p++ = x < 0 ? '-' : '+';
    const int e = x < 0 ? -x : x;
    if (e < 10) *p++ = '0';
    p = std::to_chars(p, buf + sizeof buf, e).ptr;
  } else if (x >= 0) {
    // x + 1 digits before the separator.
    const int int_digits = x + 1;
    if (d.n <= int_digits) {
      p = std::copy(d.digits, d.digits + d.n, p);
      p = std::fill_n(p, int_digits - d.n, '0');
    } else {
      p = std::copy(d.digits, d.digits + int_digits, p);
      *p++ = decimal_separator;
      p = std::copy(d.digits + int_digits, d.digits + d.n, p);
    }
  } else {
    // 0.000ddd: -x - 1 zeros after the separator.
    *p++ = '0';
    *p++ = decimal_separator;
    p = std::fill_n(p, -x - 1, '0');
    p = std::copy(d.digits, d.digits + d.n, p);
  }
  out.append(buf, p);
}

std::string GeneralNumberText(double v, char decimal_separator) {
  std::string s;
  AppendGeneralNumber(s, v, decimal_separator);
  return s;
}

}  // namespace quorvel
