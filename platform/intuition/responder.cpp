/*
 * Decides who answers a dialog: an installed responder, or else a default chosen once from the
 * environment. askResponder passes it the question and a callback that shows the dialog;
 * DialogResponder runs that callback, while ScriptResponder takes its next prepared line instead
 * and logs the exchange to stderr. Answers are button numbers or lists of paths, depending on the
 * question's kind. runDialog lets a registered runner take charge of running a dialog.
 */
#include "intuition/responder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace
{

// Guards the three variables below; defaultResponder relies on its caller holding it.
std::mutex responderLock;
std::shared_ptr<Responder> installed;
std::shared_ptr<Responder> fromEnvironment;
bool environmentRead = false;

// The environment is looked at on the first call only, so later changes to the variable have no
// effect. A file that can't be read still yields a script, one without answers, and not the
// dialogs.
std::shared_ptr<Responder> defaultResponder()
{
    if (!environmentRead) {
        environmentRead = true;
        if (const char *file = std::getenv("QUILLAX_RESPONDER"); file && *file)
            fromEnvironment = ScriptResponder::fromFile(file);
        if (!fromEnvironment)
            fromEnvironment = std::make_shared<DialogResponder>();
    }
    return fromEnvironment;
}

std::shared_ptr<Responder> responderInUse()
{
    std::lock_guard g(responderLock);
    return installed ? installed : defaultResponder();
}

// Line breaks and tabs become visible escapes, so a logged exchange stays on one line and a tab
// between paths remains a separator.
void appendEscaped(std::string &out, const std::string &text)
{
    for (char c : text) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\033':
            out += "\\33";
            break;
        default:
            out += c;
        }
    }
}

bool isFileKind(const std::string &kind)
{
    return kind == "file" || kind == "drawer" || kind == "font" || kind == "printer";
}

} // namespace

ResponderAnswer DialogResponder::respond(const ResponderQuestion &question, const ShowDialog &show)
{
    // With no dialog to show, the question counts as cancelled with its default button.
    if (show)
        return show();
    ResponderAnswer a;
    a.button = question.defaultButton;
    a.cancelled = true;
    return a;
}

ScriptResponder::ScriptResponder(std::vector<std::string> answers) : answers_(std::move(answers)) {}

std::unique_ptr<ScriptResponder> ScriptResponder::fromFile(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        std::fprintf(stderr, "responder: cannot read %s, every dialog takes its default\n", path.c_str());
    for (std::string line; std::getline(in, line);) {
        // The file is opened in binary mode, so a carriage return before the line feed is still
        // there and would otherwise end up in the answer.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return std::make_unique<ScriptResponder>(std::move(lines));
}

ResponderAnswer ScriptResponder::respond(const ResponderQuestion &question, const ShowDialog &)
{
    ResponderAnswer a;
    // Answers are used strictly in order, one per question, and an empty line uses up a turn too.
    // Once they run out, every question is answered with its default.
    if (next_ < answers_.size()) {
        a = parseResponderAnswer(question, answers_[next_++]);
    } else {
        a.button = question.defaultButton;
        a.cancelled = true;
    }
    const std::string line = responderLine(question, a) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return a;
}

// A requester "Quit" with the text "Save first?" and the buttons Yes and No, answered with the
// first, gives "requester: Quit | Save first? | Yes|No -> 1".
std::string responderLine(const ResponderQuestion &q, const ResponderAnswer &a)
{
    std::string out = q.kind + ": ";
    appendEscaped(out, q.title);
    out += " | ";
    appendEscaped(out, q.text);
    out += " | ";
    for (std::size_t i = 0; i < q.buttons.size(); ++i) {
        if (i)
            out += '|';
        appendEscaped(out, q.buttons[i]);
    }
    out += " -> ";
    if (isFileKind(q.kind) || !q.buttons.size()) {
        if (a.cancelled || a.paths.empty()) {
            out += "cancel";
        } else {
            for (std::size_t i = 0; i < a.paths.size(); ++i) {
                if (i)
                    out += '\t';
                appendEscaped(out, a.paths[i]);
            }
        }
    } else {
        out += std::to_string(a.button);
    }
    return out;
}

ResponderAnswer parseResponderAnswer(const ResponderQuestion &q, const std::string &line)
{
    ResponderAnswer a;
    a.button = q.defaultButton;
    if (isFileKind(q.kind) || q.buttons.empty()) {
        std::size_t start = 0;
        // A line that ends in a tab brings start to line.size(), where substr still works and
        // gives an empty part. Empty parts are dropped, so two tabs in a row don't add a path.
        while (start <= line.size() && !line.empty()) {
            std::size_t tab = line.find('\t', start);
            std::string part = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (!part.empty())
                a.paths.push_back(std::move(part));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        a.cancelled = a.paths.empty();
        if (a.cancelled)
            a.button = 0;
        return a;
    }
    // A button number in range, else the default.
    char *end = nullptr;
    long n = std::strtol(line.c_str(), &end, 10);
    // The number must reach to the end of the line: with two buttons "1" is taken, while "2", "1x"
    // and an empty line keep the default.
    if (end != line.c_str() && *end == '\0' && n >= 0 && n < static_cast<long>(q.buttons.size()))
        a.button = static_cast<LONG>(n);
    return a;
}

Responder &currentResponder()
{
    return *responderInUse();
}

// Returns the responder installed before, so the caller can put it back; installing null returns
// to the default.
std::shared_ptr<Responder> setResponder(std::shared_ptr<Responder> responder)
{
    std::lock_guard g(responderLock);
    std::shared_ptr<Responder> old = installed;
    installed = std::move(responder);
    return old;
}

ResponderAnswer askResponder(const ResponderQuestion &question, const ShowDialog &show)
{
    // This copy keeps the responder alive while it answers, even if another is installed
    // meanwhile. The lock is already released here, so a long dialog doesn't block setResponder.
    std::shared_ptr<Responder> r = responderInUse();
    return r->respond(question, show);
}

// There is one more part than there are bars: "Yes|No" gives two, and an empty string gives one
// empty part.
std::vector<std::string> splitGadgets(const std::string &gadgets)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = gadgets.find('|', start);
        out.push_back(gadgets.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return out;
}

// Of three buttons the indexes 0, 1 and 2 give 1, 2 and 0; a single button gives 0.
LONG buttonNumber(std::size_t index, std::size_t count)
{
    return index + 1 >= count ? 0 : static_cast<LONG>(index + 1);
}

// The first label with a '*' marks the default; without one it is 0, the rightmost button.
LONG defaultButtonNumber(const std::vector<std::string> &buttons)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].find('*') != std::string::npos)
            return buttonNumber(i, buttons.size());
    return 0;
}

namespace
{
std::atomic<DialogRunner> dialogRunner{nullptr};
}

void setDialogRunner(DialogRunner runner)
{
    dialogRunner.store(runner);
}

void runDialog(const std::function<void()> &run)
{
    // Loaded once, so the runner that was tested is the one called. With none registered the
    // dialog runs directly on the calling thread.
    if (DialogRunner r = dialogRunner.load())
        r(run);
    else
        run();
}
