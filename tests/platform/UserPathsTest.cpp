#include "platform/UserPaths.h"

#include "core/base/HomeFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace tesselix {
namespace {

// Sets (or unsets, with nothing) an environment variable for the test's length.
class CScopedVariable {
public:
    CScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~CScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string PasswordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// The window finds its per-user folder as tesselixctl does: below $XDG_DATA_HOME, else
// below the home folder, which is $HOME or, when HOME is unset or relative, the password
// database's (never "/").
TEST(UserPaths, ThePerUserFolderFollowsTheHomeFolderAsTheToolFindsIt) {
    const std::string home = PasswordHome();
    ASSERT_FALSE(home.empty()) << "the test needs a password database entry";
    struct Case {
        const char* what;
        std::optional<std::string> homeVariable;
        std::optional<std::string> dataHome;
        std::string expected;
    };
    const Case cases[] = {
        {"HOME unset", std::nullopt, std::nullopt, home + "/.local/share/QD-731"},
        {"HOME empty", "", std::nullopt, home + "/.local/share/QD-731"},
        {"HOME relative", "relative/home", std::nullopt, home + "/.local/share/QD-731"},
        {"HOME set", "/srv/someone", std::nullopt, "/srv/someone/.local/share/QD-731"},
        {"XDG_DATA_HOME set", std::nullopt, "/srv/data", "/srv/data/QD-731"},
        {"XDG_DATA_HOME relative", "/srv/someone", "data", "/srv/someone/.local/share/QD-731"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CScopedVariable homeVariable("HOME", c.homeVariable);
        const CScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(PerUserDataFolder().string(), c.expected);
        EXPECT_EQ(PerUserDataFolder(), XdgFolder("XDG_DATA_HOME", ".local/share") / "QD-731")
            << "one function for the window and the tool";
    }
}

// Without HOME the window sets it from the password database before Qt reads it, so that
// the settings file goes below the user's home and not below "/".
TEST(UserPaths, AMissingHomeIsTakenFromThePasswordDatabase) {
    const std::string home = PasswordHome();
    ASSERT_FALSE(home.empty());
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative")}) {
        const CScopedVariable homeVariable("HOME", value);
        TakeHomeFromPasswordDatabase();
        ASSERT_NE(std::getenv("HOME"), nullptr);
        EXPECT_EQ(std::string(std::getenv("HOME")), home);
    }
    const CScopedVariable homeVariable("HOME", std::string("/srv/someone"));
    TakeHomeFromPasswordDatabase();
    EXPECT_EQ(std::string(std::getenv("HOME")), "/srv/someone") << "a given HOME is kept";
}

} // namespace
} // namespace tesselix
