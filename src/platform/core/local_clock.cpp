#include "platform/core/local_clock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <ctime>
#include <mutex>

#include "platform/core/log.h"

namespace platform {
namespace {

struct FakeClock {
  std::mutex mutex;
  std::optional<DateTime> now;
};

FakeClock& Fake() {
  static FakeClock fake;
  return fake;
}

DateTime RealNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // A leap second (tm_sec 60) is folded into the second before it.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

bool OnlySpaces(const char* text) {
  return std::all_of(text, text + std::char_traits<char>::length(text),
                     [](unsigned char c) { return std::isspace(c) != 0; });
}

// Strictly "YYYY-MM-DD": ten characters, digits and two dashes.
std::optional<DateTime> ParseIso(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return {};
  auto number = [&](std::size_t from, std::size_t length, int& out) {
    const char* first = text.data() + from;
    const char* last = first + length;
    if (!std::all_of(first, last, [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
    return std::from_chars(first, last, out).ptr == last;
  };
  DateTime date;
  if (!number(0, 4, date.year) || !number(5, 2, date.month) || !number(8, 2, date.day)) return {};
  if (!date.IsValid()) return {};
  return date;
}

}  // namespace

DateTime LocalClock::Now() {
  {
    std::lock_guard lock(Fake().mutex);
    if (Fake().now) return *Fake().now;
  }
  return RealNow();
}

void LocalClock::SetFake(const DateTime& now) {
  std::lock_guard lock(Fake().mutex);
  Fake().now = now;
}

void LocalClock::AdvanceFake(std::chrono::seconds step) {
  std::lock_guard lock(Fake().mutex);
  DateTime from = Fake().now.value_or(RealNow());
  Fake().now = DateTime::FromLocalSeconds(from.ToLocalSeconds() + step);
}

void LocalClock::UseRealTime() {
  std::lock_guard lock(Fake().mutex);
  Fake().now.reset();
}

bool LocalClock::IsFake() {
  std::lock_guard lock(Fake().mutex);
  return Fake().now.has_value();
}

void LocalClock::UseDeviceLocale() {
  if (std::setlocale(LC_TIME, "") == nullptr) {
    Log::Warning("The locale named by the environment is not installed; dates are written as in the C locale");
  }
}

std::string LocalClock::ShortDateText(const DateTime& time) {
  DateTime date = time.StartOfDay();
  std::chrono::local_days days = std::chrono::floor<std::chrono::days>(date.ToLocalSeconds());
  std::tm fields{};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  // Some locales' short date names the weekday, so it is filled in too.
  fields.tm_wday = static_cast<int>(std::chrono::weekday{days}.c_encoding());
  fields.tm_yday = static_cast<int>(
      (days - std::chrono::local_days{std::chrono::year{date.year} / 1 / 1}).count());
  fields.tm_isdst = -1;
  char text[128];
  std::size_t length = std::strftime(text, sizeof text, "%x", &fields);
  if (length == 0) return IsoDateText(date);  // a locale with no usable short date
  return std::string(text, length);
}

std::optional<DateTime> LocalClock::ParseShortDate(const std::string& text) {
  // strptime sees a C string: text after an embedded NUL would be silently ignored.
  if (text.find('\0') != std::string::npos) return {};
  std::tm fields{};  // tm_mday 0 stays invalid if the locale's format has no day
  const char* end = strptime(text.c_str(), "%x", &fields);
  if (end != nullptr && OnlySpaces(end)) {
    // strptime takes any day 1..31 whatever the month, so 02/30 is caught here.
    DateTime date{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
    if (date.IsValid()) return date;
  }
  return ParseIso(text);
}

std::string LocalClock::IsoDateText(const DateTime& time) {
  return fmt::format("{:04}-{:02}-{:02}", time.year, time.month, time.day);
}

}  // namespace platform
