// A home of the test program's own. For as long as a TestHome lives, HOME
// and the user's folders of configuration, data, cache and state
// (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME) lie in a
// new, empty temporary folder, so nothing a test starts (the program, a
// plug-in, a window manager, the toolkit's caches) reads the user's own
// files or writes into them: a plug-in meets its first use in every run,
// as a new user does. The folder and all in it go with the object, and the
// variables are as they were.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TestHome {
public:
    TestHome()
    {
        std::error_code error;
        std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error)
            temporary = "/tmp";
        std::string pattern = (temporary / "ulmatra-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("TestHome: cannot make a temporary home");
            std::abort();
        }
        folder = pattern;
        Set("HOME", folder);
        Set("XDG_CONFIG_HOME", folder / ".config");
        Set("XDG_DATA_HOME", folder / ".local/share");
        Set("XDG_CACHE_HOME", folder / ".cache");
        Set("XDG_STATE_HOME", folder / ".local/state");
    }
    ~TestHome()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The home folder.
    const std::filesystem::path& Path() const { return folder; }

private:
    void Set(const char* name, const std::filesystem::path& value)
    {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }

    std::filesystem::path folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
