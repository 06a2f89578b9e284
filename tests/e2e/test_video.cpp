// The runner's moving pictures, decoded again through libwebp: what they hold, frame by frame and in time.
#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/demux.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats/png_file.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
    std::vector<std::uint8_t> rgb;
    int start, end;  // milliseconds
};

fs::path Scratch(const std::string& name) {
    return fs::temp_directory_path() / ("vv-video-" + name + "-" + std::to_string(getpid()));
}

// Runs the runner with the words given (quoted by the caller) and standard error into a file; the exit code.
int RunRunner(const std::string& words, const fs::path& err) {
    const std::string command = std::string(RUNNER_PATH) + " " + words + " >/dev/null 2>" + err.string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every frame of an animated WebP as whole RGB pictures, with the time each is shown.
bool Decode(const fs::path& file, std::vector<Frame>& frames, int& width, int& height) {
    const std::string bytes = Slurp(file);
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return false;
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) return false;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    width = static_cast<int>(info.canvas_width);
    height = static_cast<int>(info.canvas_height);
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* rgba = nullptr;
        int end = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) break;
        Frame frame{{}, previous, end};
        for (int i = 0; i < width * height; ++i) frame.rgb.insert(frame.rgb.end(), rgba + i * 4, rgba + i * 4 + 3);
        frames.push_back(std::move(frame));
        previous = end;
    }
    WebPAnimDecoderDelete(decoder);
    return !frames.empty();
}

TEST(Video, HoldsEveryShotAndEachFrameForItsTime) {
    const fs::path dir = Scratch("shots"), video = Scratch("run.webp"), err = Scratch("err");
    // The title, a few keys on the board with time between them (the first once the board
    // has faded in), the results, the farewell.
    const std::string keys = "wait:3000 . wait:3000 Right wait:500 Enter wait:500 Esc Esc";
    ASSERT_EQ(RunRunner("--keys '" + keys + "' --shots " + dir.string() + " --video " + video.string(), err), 0)
        << Slurp(err);

    std::vector<Frame> frames;
    int width = 0, height = 0;
    ASSERT_TRUE(Decode(video, frames, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Pictures are taken as a monitor shows them, once a display frame: none is shorter than one.
        EXPECT_GE(frames[i].end - frames[i].start, 14) << "frame " << i;
        if (i > 0) {
            EXPECT_NE(frames[i].rgb, frames[i - 1].rgb) << "frame " << i << " repeats the one before";
        }
    }
    // Over the first second (the title fading in, then its stripes flowing) the picture changes in every
    // display frame: 14 or 15 ms a frame. The first frame is the black screen the title is drawn on.
    int titleFrames = 0;
    for (const Frame& f : frames) {
        if (f.end > 1000) break;
        if (f.start == 0) continue;
        EXPECT_TRUE(f.end - f.start == 14 || f.end - f.start == 15) << f.start << ".." << f.end;
        ++titleFrames;
    }
    EXPECT_GT(titleFrames, 60);

    // Each shot is a picture that stayed on the screen, the board's for the wait before the next key.
    int shotCount = 0;
    for (int n = 1;; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.png", n);
        std::vector<std::uint8_t> shot;
        int w = 0, h = 0;
        if (!formats::ReadPng((dir / name).c_str(), shot, w, h)) break;
        const Frame* held = nullptr;
        for (const Frame& f : frames) {
            if (f.rgb == shot) held = &f;
        }
        ASSERT_NE(held, nullptr) << "shot " << n << " is not in the video";
        if (n >= 2 && n <= 4) {
            EXPECT_GE(held->end - held->start, 400) << "shot " << n;
        }
        ++shotCount;
    }
    EXPECT_EQ(shotCount, 6);
    fs::remove_all(dir);
    fs::remove(video);
    fs::remove(err);
}

TEST(Video, FileThatCannotBeWrittenIsOneLineAndExitTwo) {
    const fs::path err = Scratch("err-unwritable");
    EXPECT_EQ(RunRunner("--keys '. Esc Esc' --video /nonexistent-folder/run.webp", err), 2);
    const std::string text = Slurp(err);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "viivaruutu-headless: no video: cannot write /nonexistent-folder/run.webp\n");
    fs::remove(err);
}

}  // namespace
