// The calls into the page: each hands its arguments to the host object that page.js passes to the module.
#include "platform/web/web_page.h"

#include <emscripten/emscripten.h>

// The module waits here with Asyncify: its stack is put away, the page runs, and it resumes where it was.
EM_ASYNC_JS(void, vv_page_sleep, (double ms, int untilKey), { await Module["host"].sleep(ms, untilKey != 0); });

EM_JS(void, vv_page_set_mode, (int mode), { Module["host"].setMode(mode); });

EM_JS(void, vv_page_show_picture, (), { Module["host"].showPicture(); });

EM_JS(void, vv_page_show_text, (const void* glyphs, const void* colours), {
    Module["host"].showText(HEAPU16.subarray(glyphs >> 1, (glyphs >> 1) + 2000),
                            HEAPU8.subarray(colours, colours + 2000));
});

EM_JS(void, vv_page_show_text_picture, (const void* rgba),
      { Module["host"].showTextPicture(new Uint8ClampedArray(HEAPU8.buffer, rgba, 720 * 400 * 4)); });

EM_JS(void, vv_page_retrace, (unsigned frames), { Module["host"].retrace(frames); });

EM_JS(void, vv_page_ended, (int code), { Module["host"].ended(code); });

// Hours, minutes, seconds and hundredths packed into the four bytes of one number.
EM_JS(int, vv_page_time_of_day, (), {
    var d = new Date();
    return (d.getHours() << 24) | (d.getMinutes() << 16) | (d.getSeconds() << 8) | Math.floor(d.getMilliseconds() / 10);
});

namespace web {

void PageSleep(double ms, bool untilKey) { vv_page_sleep(ms, untilKey ? 1 : 0); }

void PageSetMode(std::uint8_t mode) { vv_page_set_mode(mode); }

void PageShowPicture() { vv_page_show_picture(); }

void PageShowText(const std::uint16_t* glyphs, const std::uint8_t* colours) { vv_page_show_text(glyphs, colours); }

void PageShowTextPicture(const std::uint8_t* rgba) { vv_page_show_text_picture(rgba); }

void PageRetrace(std::uint32_t frames) { vv_page_retrace(frames); }

void PageEnded(int code) { vv_page_ended(code); }

pc::TimeOfDay PageTimeOfDay() {
    const auto packed = static_cast<std::uint32_t>(vv_page_time_of_day());
    return {static_cast<std::uint8_t>(packed >> 24), static_cast<std::uint8_t>(packed >> 16),
            static_cast<std::uint8_t>(packed >> 8), static_cast<std::uint8_t>(packed)};
}

}  // namespace web
