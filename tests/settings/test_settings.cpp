// The settings: the command line, the configuration file as hostile input, and the remembered window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings/command_line.h"
#include "settings/files.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Feeds command lines, configuration text and window state to the settings code and checks both
// the values and the exact warnings. Input passes through two stages: a reader turns it into pairs
// of names and values, and ApplySettings then puts those into a Settings. The file tests work in a
// scratch folder, and the path test changes the process's environment. Read stands in for a real
// start of the program, putting its name in front of the arguments as argv has it.
settings::CommandLine Read(std::vector<const char*> args) {
    args.insert(args.begin(), "viivaruutu");
    settings::Program program;
    program.name = "viivaruutu";
    program.settings = settings::AllSettingNames();
    return settings::ReadCommandLine(static_cast<int>(args.size()), args.data(), program);
}

std::size_t Lines(const std::string& text) {
    // Only newline characters are counted, so a message without its final newline would count as
    // no line at all.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(CommandLine, OptionsBecomeSettings) {
    // The second size has a capital X, which must be read like the small one.
    const settings::CommandLine line = Read({"--window", "800x600", "--fullscreen", "--window", "1024X768"});
    ASSERT_TRUE(line.run) << line.err;
    settings::Settings s;
    std::string warning;
    ASSERT_TRUE(settings::ApplySettings(line.given, s, warning));
    EXPECT_EQ(s.window->width, 1024);  // the last one given wins
    EXPECT_EQ(s.fullscreen, true);

    // A switch turned off on the command line wins over the configuration file's "yes".
    const settings::CommandLine off = Read({"--fullscreen=no"});
    ASSERT_TRUE(off.run) << off.err;
    // The same Settings still holds true from the first command line, so this shows that a later
    // pair replaces an earlier value.
    ASSERT_TRUE(settings::ApplySettings(off.given, s, warning));
    EXPECT_EQ(s.fullscreen, false);
}

TEST(CommandLine, HelpAndVersionEndAtOnce) {
    const settings::CommandLine help = Read({"--help"});
    // Help ends the program as a refusal does; the exit code 0 tells them apart.
    EXPECT_FALSE(help.run);
    EXPECT_EQ(help.exitCode, 0);
    // Going through the whole table makes a setting that is missing from the help fail here by
    // name.
    for (const settings::Setting& s : settings::AllSettings()) {
        EXPECT_NE(help.out.find("--" + s.name), std::string::npos) << s.name;
    }
    const settings::CommandLine version = Read({"--version"});
    EXPECT_FALSE(version.run);
    EXPECT_EQ(version.out, "viivaruutu 2.0\n");
}

// A refusal is one line on standard error that names the culprit and points to --help, exit code 2.
TEST(CommandLine, BadArgumentsAreOneLine) {
    // The named text is what the user has to correct: the option itself when its value is missing,
    // mostly the value when that is bad. "-800x600" is taken as the value of --window, not as
    // another option.
    const struct {
        std::vector<const char*> args;
        const char* named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
        {{"--window"}, "--window"},
        {{"--window", "800"}, "800"},
        {{"--window", "100x100"}, "100x100"},
        {{"--window", "99999x600"}, "99999x600"},
        {{"--window", "-800x600"}, "-800x600"},
        {{"--fullscreen=maybe"}, "fullscreen"},
        {{"--language", "sv"}, "sv"},
        {{"--reconnect", "-1"}, "-1"},
    };
    for (const auto& c : cases) {
        const settings::CommandLine line = Read(c.args);
        EXPECT_FALSE(line.run) << c.named;
        EXPECT_EQ(line.exitCode, 2) << c.named;
        EXPECT_EQ(Lines(line.err), 1u) << line.err;
        EXPECT_NE(line.err.find(c.named), std::string::npos) << line.err;
        EXPECT_NE(line.err.find("--help"), std::string::npos) << line.err;
        // A refused line hands on no settings, not even those read before the bad argument.
        EXPECT_TRUE(line.given.empty());
    }
}

TEST(CommandLine, AProgramWithoutSettingsRefusesThem) {
    const char* args[] = {"viivaruutu-headless", "--fullscreen"};
    // The program's settings are left empty, so even a name known elsewhere is refused.
    settings::Program program;
    program.name = "viivaruutu-headless";
    const settings::CommandLine line = settings::ReadCommandLine(2, args, program);
    EXPECT_EQ(line.exitCode, 2);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(line.err.rfind("viivaruutu-headless: ", 0), 0u) << line.err;
}

TEST(ConfigFile, ReadsSettingsCommentsAndBlankLines) {
    std::string warning;
    // One text gathers the accepted forms: a byte order mark, both comment signs, a CRLF ending, a
    // comment after a value, a colon in place of the equals sign, and a last line without a
    // newline.
    const auto pairs = settings::ReadConfigText(
        "\xEF\xBB\xBF# mine\n\n; also a comment\nfullscreen = Yes\r\nwindow=640x480 ; inline\nfullscreen: "
        "off\nlanguage = en",
        "f", warning);
    ASSERT_TRUE(pairs) << warning;
    settings::Settings s;
    ASSERT_TRUE(settings::ApplySettings(*pairs, s, warning));
    // The name is given twice, "Yes" and then "off"; the later one wins.
    EXPECT_EQ(s.fullscreen, false);
    EXPECT_EQ(s.window->width, 640);
    EXPECT_EQ(s.window->height, 480);
    EXPECT_EQ(s.language, "en");
}

// Each malformed file is refused whole, with a warning naming the file and the first bad line.
TEST(ConfigFile, MalformedFilesNameTheLine) {
    const struct {
        std::string text;
        const char* warning;
    } cases[] = {
        {"fullscreen = yes\nzoom = 2\n", "conf line 2: unknown setting 'zoom'"},
        {"window = 800x600\nfullscreen = maybe\n", "conf line 2: fullscreen expects yes or no"},
        {"fullscreen = yes\n  window = 1\n", "conf line 2: fullscreen expects yes or no"},  // a continued line
        {"# ok\nwindow = big\n", "conf line 2: window expects WIDTHxHEIGHT"},
        {"fullscreen = yes\njust words\nzoom = 1\n", "conf line 2: not a setting"},
        {"[window]\nsize = 1\n", "conf line 2: sections are not used"},
        {"fullscreen = yes\n[window\n", "conf line 2: not a setting"},
        {"window = 640x480;big\n", "conf line 1: window expects"},  // a ';' starts a comment only after a blank
        {"window = 800x600\nfull\x1b[31mscreen = 1\n", "conf line 2: unknown setting 'full\\x1B[31mscreen'"},
        {std::string("fullscreen = yes\nwin\0dow = 1\n", 29), "conf line 2: a NUL byte"},
        {"fullscreen = yes\n" + std::string(300, '#') + "\n", "conf line 2: the line is longer"},
        {std::string(settings::kMaxFileBytes + 1, '\n'), "conf: larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        std::string warning;
        EXPECT_FALSE(settings::ReadConfigText(c.text, "conf", warning)) << c.warning;
        // Only the beginning is compared, so a warning may go on with more detail.
        EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << warning;
        EXPECT_EQ(warning.find('\n'), std::string::npos);
    }
}

// A scratch folder standing in for the home folder's configuration and state folders.
class Files : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side from sharing a folder.
        dir = fs::temp_directory_path() / ("vv-settings-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Files, ConfigFileMissingIsNoErrorAndBrokenLeavesTheDefaults) {
    settings::Settings s;
    std::string warning;
    EXPECT_TRUE(settings::LoadConfigFile((dir / "none.conf").string(), s, warning));
    EXPECT_EQ(warning, "");
    // The first line is good and the second bad, so applying lines as they are read would leave a
    // window behind.
    std::ofstream(dir / "bad.conf") << "window = 800x600\nfullscreen = sometimes\n";
    EXPECT_FALSE(settings::LoadConfigFile((dir / "bad.conf").string(), s, warning));
    EXPECT_FALSE(s.window.has_value());  // not half of the file
    EXPECT_NE(warning.find("bad.conf line 2"), std::string::npos) << warning;
    EXPECT_FALSE(settings::LoadConfigFile(dir.string(), s, warning));  // a folder cannot be read as a file
    EXPECT_NE(warning.find("cannot be read"), std::string::npos) << warning;
}

TEST_F(Files, WindowStateIsWrittenWholeAndReadBack) {
    const std::string state = (dir / "state" / "viivaruutu").string();
    std::string error, warning;
    // Having no saved state is normal on a first start, so nothing comes back and no warning is
    // given.
    EXPECT_FALSE(settings::LoadWindowState(state, warning));
    EXPECT_EQ(warning, "");
    // Neither of the two folders in this path exists yet, so the first save has to make them. The
    // second save differs in every field, so an old value left in the file would show below.
    ASSERT_TRUE(settings::SaveWindowState(state, {-40, 30, 700, 560, true}, error)) << error;
    ASSERT_TRUE(settings::SaveWindowState(state, {12, 34, 800, 600, false}, error)) << error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(state)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"window"});  // no temporary file left behind
    const auto back = settings::LoadWindowState(state, warning);
    ASSERT_TRUE(back) << warning;
    EXPECT_EQ(back->x, 12);
    EXPECT_EQ(back->y, 34);
    EXPECT_EQ(back->width, 800);
    EXPECT_EQ(back->height, 600);
    EXPECT_FALSE(back->fullscreen);
    // A state folder that cannot be made is an error to report, not a crash.
    std::ofstream(dir / "file") << "x";
    // A plain file stands where a parent folder is needed, which makes the creation fail whatever
    // rights the user running the test has.
    EXPECT_FALSE(settings::SaveWindowState((dir / "file" / "sub").string(), {0, 0, 800, 600, false}, error));
    EXPECT_NE(error, "");
}

TEST(WindowState, MalformedStateIsIgnoredWithAWarning) {
    // A size outside the limits is refused like one that is not a number. A file with a position
    // but no size has no single bad line, so its warning has no line number.
    const struct {
        const char* text;
        const char* warning;
    } cases[] = {
        {"x = 1\ny = 2\nwidth = wide\nheight = 600\n", "w line 3: bad width 'wide'"},
        {"width = 100\nheight = 600\n", "w line 1: bad width"},
        {"width = 800\nheight = 600\nfullscreen = perhaps\n", "w line 3: bad fullscreen"},
        {"x = 1\n", "w: no window size"},
        {"garbage\n", "w line 1: not a setting"},
    };
    for (const auto& c : cases) {
        std::string warning;
        EXPECT_FALSE(settings::ReadWindowStateText(c.text, "w", warning)) << c.text;
        EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << warning;
    }
}

TEST(Paths, XdgFoldersOrTheHomeFolder) {
    // A relative or empty XDG value counts as unset, and the folder under HOME is used. With no
    // HOME either, both paths are empty.
    const struct {
        const char* configHome;
        const char* stateHome;
        const char* home;
        const char* config;
        const char* state;
    } cases[] = {
        {"/x/conf", "/x/state", "/home/p", "/x/conf/viivaruutu/viivaruutu.conf", "/x/state/viivaruutu"},
        {nullptr, nullptr, "/home/p", "/home/p/.config/viivaruutu/viivaruutu.conf", "/home/p/.local/state/viivaruutu"},
        {"relative", "", "/home/p", "/home/p/.config/viivaruutu/viivaruutu.conf", "/home/p/.local/state/viivaruutu"},
        {nullptr, nullptr, nullptr, "", ""},
    };
    // A null pointer removes the variable, which is a different case from setting it to an empty
    // string.
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    };
    // The environment belongs to the whole process, so each case sets or removes all three
    // variables and takes nothing over from the one before.
    for (const auto& c : cases) {
        set("XDG_CONFIG_HOME", c.configHome);
        set("XDG_STATE_HOME", c.stateHome);
        set("HOME", c.home);
        EXPECT_EQ(settings::ConfigFilePath(), c.config);
        EXPECT_EQ(settings::StateDirectory(), c.state);
    }
}

}  // namespace
