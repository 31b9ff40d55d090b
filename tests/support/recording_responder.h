// Responders for tests: they record every question and answer requesters with their default
// button.
#pragma once

#include "intuition/responder.h"

#include <deque>
#include <string>
#include <vector>

class RecordingResponder : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        return {q.defaultButton, {}, false};
    }
    std::vector<ResponderQuestion> asked;
};

// File requesters take the queued paths, one each, and are cancelled once none are left.
class PathsResponder : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &q, const ShowDialog &) override
    {
        asked.push_back(q);
        if (q.kind == "requester")
            return {q.defaultButton, {}, false};
        if (paths.empty())
            return {0, {}, true};
        ResponderAnswer a{0, {paths.front()}, false};
        paths.pop_front();
        return a;
    }
    std::vector<ResponderQuestion> asked;
    std::deque<std::string> paths;
};
