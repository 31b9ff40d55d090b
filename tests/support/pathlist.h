// Paths as the NULL-ended STRPTR array the open and recover methods take, held for as long as
// the list lives.
#pragma once

#include "exec/types.h"

#include <filesystem>
#include <string>
#include <vector>

class PathList
{
  public:
    explicit PathList(const std::vector<std::filesystem::path> &paths)
    {
        for (const std::filesystem::path &p : paths)
            held_.push_back(p.string());
        for (std::string &h : held_)
            list_.push_back(h.data());
        list_.push_back(nullptr);
    }
    STRPTR *data() { return list_.data(); }

  private:
    std::vector<std::string> held_;
    std::vector<STRPTR> list_;
};
