// Two windows in one process, linked over 127.0.0.1 through File > Link
// over Network: the link ROM pair plays to the end both ways on both sides,
// and both sides hold the same two machines.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/menu_ids.h"
#include "netlink/machines.h"
#include "records/machine.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

// A port nobody listens on right now.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// Fills the next link dialog once it is up: its text fields in order, then
// the port, and presses OK.
void answerLinkDialog(const std::vector<std::string>& texts, int port) {
    QTimer::singleShot(0, [texts, port] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return answerLinkDialog(texts, port);
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < edits.size() && i < static_cast<int>(texts.size()); ++i)
            edits[i]->setText(QString::fromStdString(texts[static_cast<size_t>(i)]));
        dialog->findChild<QSpinBox*>()->setValue(port);
        dialog->accept();
    });
}

// Runs each window's loop until its session ran `frames` frames.
bool runBoth(StartedShell& a, StartedShell& b, int64_t frames) {
    return waitUntil([&] {
        for (StartedShell* s : {&a, &b}) {
            if (netLinkFrames(s->shell) >= frames) continue;
            s->shell.nextFrameTime = clockNow();
            mainLoopPass(s->shell);
        }
        return netLinkFrames(a.shell) >= frames && netLinkFrames(b.shell) >= frames;
    });
}

TEST(NetLinkWindows, HostedAndJoinedThroughTheMenuBothSidesPlayThePairToTheEnd) {
#if !defined(VELNOR_LINK_MASTER_ROM) || !defined(VELNOR_LINK_SLAVE_ROM)
    GTEST_SKIP() << "link ROMs not built (sdcc missing)";
#else
    StartedShell host(VELNOR_LINK_MASTER_ROM), join(VELNOR_LINK_SLAVE_ROM);
    const int port = freePort();
    answerLinkDialog({"otter"}, port);
    menuCommand(host.shell, MenuNetHost);
    ASSERT_EQ(netLinkPort(host.shell), port) << ::testing::PrintToString(host.messages());
    answerLinkDialog({"127.0.0.1", "otter"}, port);
    menuCommand(join.shell, MenuNetJoin);
    ASSERT_TRUE(runBoth(host, join, 60)) << ::testing::PrintToString(join.messages());

    for (StartedShell* s : {&host, &join}) {
        App& app = s->app();
        ASSERT_TRUE(app.secondMachineActive);
        // The pair ends with A = the bytes that differed: none, both ways.
        EXPECT_EQ(app.firstMachine->regA, 0);
        EXPECT_EQ(app.secondMachine->regA, 0);
        EXPECT_EQ(s->title(), "velnor - link_master --- link_slave");
    }
    EXPECT_EQ(netlink::machinesHash(host.app()), netlink::machinesHash(join.app()));
    // Commands that would change one side's machines only are refused.
    menuCommand(join.shell, MenuHardReset);
    EXPECT_EQ(join.app().screen.messageText.rfind("Not while linked", 0), 0u);

    // Leaving: the joining side's own game goes on alone, the host's too.
    menuCommand(join.shell, MenuNetLeave);
    EXPECT_FALSE(join.app().secondMachineActive);
    EXPECT_EQ(join.title(), "velnor - link_slave");
    ASSERT_TRUE(waitUntil([&] {
        host.shell.nextFrameTime = clockNow();
        mainLoopPass(host.shell);
        return !host.app().secondMachineActive;
    }));
    EXPECT_EQ(host.title(), "velnor - link_master");
    EXPECT_TRUE(host.messages().empty()) << ::testing::PrintToString(host.messages());
#endif
}

}  // namespace
}  // namespace velnor::gui
