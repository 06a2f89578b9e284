// Animated WebP output of the headless runner.
#include "formats/video_file.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace formats {
namespace {

std::string outPath;
int frameWidth = 0, frameHeight = 0;
WebPAnimEncoder* encoder = nullptr;
std::vector<std::uint8_t> showing;  // the frame on the screen, not yet handed to the encoder
std::uint64_t showingSince = 0;
bool haveShowing = false;
int handed = 0;
std::string failure;

std::size_t FrameBytes() { return static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight) * 3; }

void Fail(std::string what) {
    if (failure.empty()) failure = std::move(what);
}

// The encoder counts time in milliseconds of an int.
bool FitsTimestamp(std::uint64_t ms) {
    if (ms <= static_cast<std::uint64_t>(INT_MAX)) return true;
    Fail("the run is too long for an animation");
    return false;
}

// Hands the frame on the screen to the encoder, starting at its time; its end is the next one's start.
void HandOver() {
    haveShowing = false;
    if (encoder == nullptr || !failure.empty() || !FitsTimestamp(showingSince)) return;
    // Lossless keeps every palette colour exact. This effort writes a 30-second match in about a megabyte
    // and four seconds; the highest takes minutes for a few per cent less.
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return Fail("libwebp version mismatch");
    config.lossless = 1;
    config.method = 1;
    config.quality = 30;
    picture.use_argb = 1;
    picture.width = frameWidth;
    picture.height = frameHeight;
    if (!WebPPictureImportRGB(&picture, showing.data(), frameWidth * 3) ||
        !WebPAnimEncoderAdd(encoder, &picture, static_cast<int>(showingSince), &config)) {
        Fail(WebPAnimEncoderGetError(encoder));
    }
    WebPPictureFree(&picture);
    ++handed;
}

}  // namespace

void VideoStart(std::string path, int width, int height) {
    if (encoder != nullptr) WebPAnimEncoderDelete(encoder);
    outPath = std::move(path);
    frameWidth = width;
    frameHeight = height;
    WebPAnimEncoderOptions options;
    encoder = WebPAnimEncoderOptionsInit(&options) ? WebPAnimEncoderNew(width, height, &options) : nullptr;
    haveShowing = false;
    handed = 0;
    failure = encoder == nullptr ? "cannot start the WebP encoder" : "";
}

void VideoOffer(const std::uint8_t* rgb, std::uint64_t ms) {
    const std::size_t size = FrameBytes();
    if (haveShowing && std::memcmp(showing.data(), rgb, size) == 0) return;
    if (haveShowing && ms > showingSince) HandOver();
    showing.assign(rgb, rgb + size);
    if (!haveShowing || ms > showingSince) showingSince = ms;
    haveShowing = true;
}

bool VideoFinish(std::uint64_t ms, std::string& error) {
    if (haveShowing && ms > showingSince) HandOver();
    haveShowing = false;
    WebPData data;
    WebPDataInit(&data);
    if (failure.empty() && handed == 0) Fail("no picture was shown");
    if (failure.empty() && FitsTimestamp(ms) &&
        (!WebPAnimEncoderAdd(encoder, nullptr, static_cast<int>(ms), nullptr) ||
         !WebPAnimEncoderAssemble(encoder, &data))) {
        Fail(WebPAnimEncoderGetError(encoder));
    }
    if (failure.empty()) {
        std::FILE* file = std::fopen(outPath.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(data.bytes, 1, data.size, file) == data.size;
        if (file == nullptr || std::fclose(file) != 0 || !written) Fail("cannot write " + outPath);
    }
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    encoder = nullptr;
    error = failure;
    return failure.empty();
}

int VideoFrames() { return handed + (haveShowing ? 1 : 0); }

}  // namespace formats
