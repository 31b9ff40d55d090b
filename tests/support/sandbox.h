// A private set of the program's folders for a test: its own drawer (with images/), the
// settings in use and saved, the running copy's socket folder (closed to others, or the port
// stays local) and an empty answer file for the responder. Removed again at the end.
#pragma once

#include <filesystem>
#include <map>
#include <string>

class Sandbox
{
  public:
    // A fresh folder under the temporary folder, named after `name` and this process.
    explicit Sandbox(const std::string &name);
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    const std::filesystem::path &root() const { return root_; }
    std::filesystem::path operator/(const std::string &part) const { return root_ / part; }

    // The program's variables pointing into the sandbox, for a child process.
    std::map<std::string, std::string> env() const;
    // The same variables set in this process.
    void exportEnv() const;

  private:
    std::filesystem::path root_;
};
