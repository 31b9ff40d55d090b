// A fixture for the tests that drive a workspace in its window in this process: the libraries
// open for the suite, and per test a folder of its own, `recorder` answering every requester and
// the workspace in a 700 x 400 window (not yet open, so that a test's set-up can come first).
#pragma once

#include "intuition/responder.h"
#include "support/program_main.h"
#include "support/sandbox.h"
#include "support/workspacewindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <filesystem>
#include <memory>
#include <string>

template <class Recorder> class WorkspaceTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(openStuff(), 0); }
    static void TearDownTestSuite() { closeStuff(); }

    // `dir` is "<name>-<n>" in the test sandbox, made; app, ws, win and grp as made (null from
    // a piece that failed).
    void makeWorkspace(const std::string &name)
    {
        dir = testSandbox().root() / (name + "-" + std::to_string(++counter));
        std::filesystem::create_directories(dir);
        recorder = std::make_shared<Recorder>();
        previous = setResponder(recorder);
        const WorkspaceWindow w = newWorkspaceWindow(700, 400);
        app = w.app;
        ws = w.ws;
        win = w.win;
        grp = w.grp;
    }
    // The application gone (a test may have disposed of it already and cleared `app`), its
    // deferred deletes done, the responder back.
    void disposeWorkspace()
    {
        if (app)
            MUI_DisposeObject(app);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setResponder(previous);
    }
    void TearDown() override
    {
        disposeWorkspace();
        std::filesystem::remove_all(dir);
    }

    static inline int counter = 0;
    std::filesystem::path dir;
    Object *app = nullptr, *ws = nullptr, *win = nullptr, *grp = nullptr;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Responder> previous;
};
