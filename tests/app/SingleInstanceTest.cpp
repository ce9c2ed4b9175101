// One program per session: a second start of the real program hands its files over the session
// bus to the running window and ends. Runs under dbus-run-session, on a bus of its own.
#include "app/SingleInstance.h"
#include "app/QuorvelApp.h"
#include "support/QtPrinters.h"
#include "support/UiHarness.h"
#include "ui/MainWindow.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

// Holds a running program that owns the bus name, with its window minimized, so that each test can
// see a second start bring it forward.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus: run under dbus-run-session";
        }
        app = quietApp(workspace, services);
        instance = std::make_unique<SingleInstance>(QDBusConnection::sessionBus());
        // The name is claimed before any second start runs, so that start finds an owner to hand
        // its files to.
        ASSERT_EQ(instance->claimOrHandOver({}), SingleInstance::Outcome::owner);
        app->answerLaterStarts(*instance);
        window().showMinimized();
        settle();
    }

    // Also runs after the skip in SetUp, when both pointers are still empty and reset() does
    // nothing. The instance goes before the program it answers for, so no later start can reach a
    // program that is gone.
    void TearDown() override
    {
        instance.reset();
        app.reset();
        settle();
    }

    // Starts the program as a user would, in the workspace's folder, and waits for its end while
    // this process answers on the bus.
    void startAgain(const QStringList& arguments)
    {
        QProcess program;
        program.setWorkingDirectory(workspace.path({}));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Where a start of its own would store its settings.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), workspace.path(QStringLiteral("second start")));
        program.setProcessEnvironment(environment);
        // Waiting through a spy keeps this process's event loop running. QProcess::waitForFinished
        // would block it, and the second start would get no answer.
        QSignalSpy finished(&program, &QProcess::finished);
        program.start(QStringLiteral(QUORVEL_PROGRAM_PATH), arguments);
        ASSERT_TRUE(finished.wait(60'000)) << "the second start did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        // The folder would appear only if the second start had run as a program of its own, so its
        // absence shows that the files were handed over.
        EXPECT_FALSE(QFileInfo::exists(workspace.path(QStringLiteral("second start")))) << "it stored settings";
        settle();
    }

    [[nodiscard]] MainWindow& window() { return app->mainWindow(); }
    [[nodiscard]] bool inFront() { return window().isVisible() && !window().isMinimized(); }

    Workspace workspace;
    FakeServices services;
    std::unique_ptr<QuorvelApp> app;
    std::unique_ptr<SingleInstance> instance;
};

TEST_F(SingleInstanceTest, ASecondStartBringsTheWindowForwardAndHandsOverItsFilesAsADrop)
{
    // Without arguments there is nothing to select: only the window comes forward.
    startAgain({});
    EXPECT_TRUE(inFront());
    EXPECT_FALSE(app->model().selectedFile().has_value());

    const JobFile relative = workspace.jobFile(QStringLiteral("Left Bracket.nc"));
    const JobFile absolute = workspace.jobFile(QStringLiteral("Right Bracket.gcode"));
    // The first start has already restored the window, so without this the next check of inFront()
    // would prove nothing.
    window().showMinimized();
    // One name is relative to the second program's working folder, the other is absolute. Both
    // must arrive as full paths, since this process may run in another folder.
    startAgain({QStringLiteral("Left Bracket.nc"), workspace.path(QStringLiteral("Right Bracket.gcode"))});
    EXPECT_TRUE(inFront());
    EXPECT_EQ(app->model().selectedFiles(), (QList<JobFile>{relative, absolute}));
}

TEST_F(SingleInstanceTest, HandedOverFilesAreRefusedWhereADropWouldBe)
{
    services.log->discoveries.back()->deliver(machine(QStringLiteral("Bench Router")));
    // Lets the model take in the machine; front() below must not be called on an empty list.
    settle();
    app->model().selectMachine(app->model().machines().front());
    const JobFile first = workspace.jobFile(QStringLiteral("first.nc"));
    app->model().chooseFile(first);
    // The file really exists, so a refusal cannot come from a missing file.
    workspace.writeFile(QStringLiteral("second.nc"), 1200);

    // The confirmation sheet blocks the window.
    app->model().setShowConfirmation(true);
    settle();
    startAgain({QStringLiteral("second.nc")});
    EXPECT_EQ(app->model().selectedFile(), first);
    app->model().setShowConfirmation(false);
    settle();

    // The running upload locks its file.
    app->model().upload(true);
    // Stops the test here if no upload runs, since the refusal below would then have no lock to
    // show.
    ASSERT_TRUE(app->model().isUploading());
    startAgain({QStringLiteral("second.nc")});
    // Refusing the files does not keep the window back: it comes forward all the same.
    EXPECT_TRUE(inFront());
    EXPECT_EQ(app->model().selectedFile(), first);
}

TEST(SingleInstance, WithoutABusAStartRunsAlone)
{
    const QString name = QStringLiteral("missing bus");
    {
        SingleInstance instance(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/quorvel-test-bus"), name));
        EXPECT_EQ(instance.claimOrHandOver({QUrl::fromLocalFile(QStringLiteral("/tmp/part.nc"))}),
            SingleInstance::Outcome::alone);
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace quorvel::testing
