// The system's clocks through the performance counter and the local time, and sleeps that end on time.
#include <windows.h>

#include "platform/retrace_clock.h"
#include "platform/system_clock.h"

namespace pc {

std::int64_t MonotonicNs() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    const auto ticks = static_cast<std::int64_t>(count.QuadPart);
    // In two parts, so that a counter of many days at a high frequency does not overflow.
    return ticks / frequency * kNsPerSecond + ticks % frequency * kNsPerSecond / frequency;
}

TimeOfDay LocalTimeOfDay() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {static_cast<std::uint8_t>(local.wHour), static_cast<std::uint8_t>(local.wMinute),
            static_cast<std::uint8_t>(local.wSecond), static_cast<std::uint8_t>(local.wMilliseconds / 10)};
}

void SleepUntilNs(std::int64_t ns) {
    // Sleep counts in milliseconds of the system's timer, which may wake late by as much; the last
    // millisecond is given up in slices until the moment has come.
    for (std::int64_t left = ns - MonotonicNs(); left > 0; left = ns - MonotonicNs()) {
        if (left > 2 * kNsPerMs) {
            Sleep(static_cast<DWORD>((left - kNsPerMs) / kNsPerMs));
        } else {
            (void)SwitchToThread();
        }
    }
}

std::tm LocalCalendar(std::time_t when) {
    std::tm local{};
    (void)localtime_s(&local, &when);
    return local;
}

}  // namespace pc
