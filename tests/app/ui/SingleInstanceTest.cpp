/*
 * Checks that SingleInstance lets one copy claim a name: the first claim succeeds, and a second
 * copy's claim fails and makes the first emit activated. On Unix a socket file left behind by a
 * crashed copy must not stop a new claim. FreshName gives each test its own name, so the tests
 * cannot meet each other.
 */
#include "app/ui/SingleInstance.h"

#include <QDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace tessarel;

namespace {

QString FreshName() {
    // Twelve hex digits of a new UUID give a unique name that stays short enough for a Unix socket
    // path.
    return "tessarel-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

TEST(SingleInstance, SecondCopyKnocksAndTheFirstComesForward) {
    const QString name = FreshName();
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    int knocks = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++knocks; });

    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
    // activated arrives through the event loop, so qWaitFor keeps processing events for up to 2 s
    // until the knock is counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return knocks == 1; }, 2000));
}

TEST(SingleInstance, NameIsPerUserAndProduct) {
    EXPECT_TRUE(SingleInstance::DefaultName().startsWith("Tessarel-"));
    EXPECT_EQ(SingleInstance::DefaultName(), SingleInstance::DefaultName());
}

#ifdef Q_OS_UNIX
// A copy that crashed leaves its socket file behind; nobody answers there any more.
TEST(SingleInstance, SocketLeftByACrashedCopyDoesNotBlockTheStart) {
    const QString name = FreshName();
    // The stale socket file is put in the system temp folder under the same name that the new copy
    // then claims.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + "/" + name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path has a fixed size; the zeroed addr leaves the terminating zero after the copied
    // path.
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd); // the file stays, as after a crash
    ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(path)));

    SingleInstance copy(name);
    EXPECT_TRUE(copy.claim());
}
#endif

} // namespace
