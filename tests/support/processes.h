// Test helpers that start programs with their output in files, wait for lines in it, and stop them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The processes whose parent is pid, with their state letter (Z for a zombie).
inline std::vector<std::pair<int, char>> Children(int pid) {
    std::vector<std::pair<int, char>> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const int child = std::atoi(entry->d_name);
        if (child <= 0) continue;
        const std::string text = Slurp("/proc/" + std::to_string(child) + "/stat");
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        int parent = 0;
        fields >> state >> parent;
        if (parent == pid) found.push_back({child, state});
    }
    if (proc) closedir(proc);
    return found;
}

// A program running with standard output and error in files of its own folder.
class Process {
  public:
    Process(const std::filesystem::path& dir, const std::string& name, std::vector<std::string> args)
        : out_(dir / (name + ".out")), err_(dir / (name + ".err")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ > 0 && code_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    std::string Out() const { return Slurp(out_); }
    std::string Err() const { return Slurp(err_); }

    // The text after `prefix` on the first line of standard error that starts with it, once it appears;
    // empty when it has not within the time.
    std::string WaitForLine(const std::string& prefix, std::chrono::milliseconds within) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        do {
            std::istringstream lines(Err());
            for (std::string line; std::getline(lines, line);) {
                const std::size_t at = line.find(prefix);
                if (at != std::string::npos) return line.substr(at + prefix.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return "";
    }

    // The exit code once the program ends within the time (-1 for a signal), or kRunning.
    int Wait(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (code_ == kRunning) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return code_;
    }

    static constexpr int kRunning = -1000;

  private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
    int code_ = kRunning;
};

}  // namespace testing_support
