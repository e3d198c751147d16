#pragma once
// Environment variables set for one test and put back as they were when it ends.
#include <cstdlib>
#include <string>
#include <vector>

struct scoped_env {
    struct saved_variable {
        std::string name;
        bool was_set;
        std::string value;
    };
    std::vector<saved_variable> saved;

    scoped_env() = default;
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;
    ~scoped_env() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) apply(it->name.c_str(), it->was_set ? it->value.c_str() : nullptr);
    }
    // Sets the variable (nullptr: unsets it), remembering its first value.
    void set(const char* name, const char* value) {
        bool known = false;
        for (const auto& v : saved) known = known || v.name == name;
        if (!known) {
            const char* old = std::getenv(name);
            saved.push_back({name, old != nullptr, old ? old : ""});
        }
        apply(name, value);
    }
    void set(const char* name, const std::string& value) { set(name, value.c_str()); }

  private:
    static void apply(const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
};
