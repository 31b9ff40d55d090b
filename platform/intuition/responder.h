// Every modal dialog of the platform asks the current responder. The default one shows the
// real dialog; scripted runs answer from a file (QUILLAX_RESPONDER=FILE) and tests install
// their own, so nothing ever blocks on a dialog nobody can see.
#pragma once

#include "exec/types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ResponderQuestion {
    std::string kind;                 // "requester", "file", "drawer", "font", "settings", ...
    std::string title;                // window title
    std::string text;                 // body text (requesters) or initial drawer/file (file requesters)
    std::vector<std::string> buttons; // as given, with their '_' and '*' marks; empty for file requesters
    LONG defaultButton = 0;           // the answer when nobody answers
};

struct ResponderAnswer {
    LONG button = 0;                // the button number (requesters)
    std::vector<std::string> paths; // chosen paths (file requesters); empty: cancelled
    bool cancelled = false;         // file, font and settings dialogs: the user cancelled
};

// How a dialog shows itself for real; a responder may call it or answer on its own.
using ShowDialog = std::function<ResponderAnswer()>;

class Responder
{
  public:
    virtual ~Responder() = default;
    virtual ResponderAnswer respond(const ResponderQuestion &question, const ShowDialog &show) = 0;
};

// Shows every dialog.
class DialogResponder : public Responder
{
  public:
    ResponderAnswer respond(const ResponderQuestion &question, const ShowDialog &show) override;
};

// Answers from a list of answer lines (one per dialog: a button number, or paths separated by
// tabs; an empty line cancels a file requester) and writes each question to standard error as
// one line. When the answers run out, the default button (or cancel) is taken.
class ScriptResponder : public Responder
{
  public:
    explicit ScriptResponder(std::vector<std::string> answers);
    static std::unique_ptr<ScriptResponder> fromFile(const std::string &path);
    ResponderAnswer respond(const ResponderQuestion &question, const ShowDialog &show) override;

  private:
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
};

// The line a question and its answer are logged as:
// "requester: TITLE | TEXT | BUTTONS -> ANSWER" (newlines in TEXT as \n, ESC as \33).
std::string responderLine(const ResponderQuestion &question, const ResponderAnswer &answer);
// Parses an answer line for the question's kind.
ResponderAnswer parseResponderAnswer(const ResponderQuestion &question, const std::string &line);

// The responder in use: the one installed last, else the one QUILLAX_RESPONDER names, else the
// dialog responder.
Responder &currentResponder();
// Installs a responder (nullptr: back to the default) and returns the one it replaces.
std::shared_ptr<Responder> setResponder(std::shared_ptr<Responder> responder);

// Asks the current responder (safe from any thread; dialogs themselves belong to the GUI thread).
ResponderAnswer askResponder(const ResponderQuestion &question, const ShowDialog &show);

// Splits a gadget string "_Yes|_No|*_Cancel" into its buttons.
std::vector<std::string> splitGadgets(const std::string &gadgets);
// The number a button answers: 1, 2, ... from the left, the rightmost 0.
LONG buttonNumber(std::size_t index, std::size_t count);
// The number of the button marked '*', or 0 (the rightmost) when none is marked.
LONG defaultButtonNumber(const std::vector<std::string> &buttons);

// How a real dialog runs: on the GUI thread, inside whatever scope keeps other input out while
// it is up. The GUI layer installs it; without it the dialog runs where it is called.
using DialogRunner = void (*)(const std::function<void()> &run);
void setDialogRunner(DialogRunner runner);
void runDialog(const std::function<void()> &run);
