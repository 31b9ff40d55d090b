// A responder for tests: records every question and answers it with its default button.
#pragma once

#include "intuition/responder.h"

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
