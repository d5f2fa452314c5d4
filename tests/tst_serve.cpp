// The campus service's configuration and rooms, without a display: real
// ser2net instances stand in for the rooms' serial servers.
#include "DelayProxy.h"
#include "Pty.h"
#include "Ser2net.h"
#include "Ser2netRooms.h"
#include "control/CommandEntry.h"
#include "control/Commands.h"
#include "serial/CMSComm.h"
#include "serial/NetworkSerialDevice.h"
#include "serve/rooms/Campus.h"
#include "serve/config/PasswordHash.h"
#include "serve/ServeCommand.h"
#include "serve/config/ServeConfig.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Sends `word` to `room` of the campus as a program's request would.
void send(Campus& campus, const QString& room, const char* word, CommandResult::Done done)
{
    CommandEntry::Send(campus, {room, QString::fromUtf8(word), Face::Api, {}}, std::move(done));
}

// A room: a pseudo-terminal behind its own ser2net.
struct FakeRoom {
    Pty pty;
    Ser2net server{pty.slavePath()};
    RoomConfig config(const QString& id) { return {id, id, server.rfc2217Url()}; }
};
} // namespace

class TestServe : public QObject
{
    Q_OBJECT
private slots:
    void configRefused_data();
    void configRefused();
    void configRead();
    void namesInAnyCaseAndWarnings();
    void checkTriesWhatWouldFail_data();
    void checkTriesWhatWouldFail();
    void earlyReloadIsKeptForLater();
    void roomsServedApart();
    void idleLineIsLetGo();
    void reloadAddsAndRemoves();
    void nothingGoesOutLate_data();
    void nothingGoesOutLate();
    void everyFarRoomReached_data();
    void everyFarRoomReached();
    void stopAnswersWhatWentOut();

private:
    QString write(const QByteArray& text);
    // A file in the test's folder with `text`, of `mode` (as chmod).
    QString secretFile(const QString& name, const QByteArray& text, int mode);
    QTemporaryDir m_dir;
    HeldPort m_page; // for the campus page of the service a test starts
};

QString TestServe::write(const QByteArray& text)
{
    const QString path = m_dir.filePath(QStringLiteral("serve.conf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

QString TestServe::secretFile(const QString& name, const QByteArray& text, int mode)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                        (mode & 044 ? QFileDevice::ReadGroup | QFileDevice::ReadOther
                                    : QFileDevice::Permissions()));
    return path;
}

void TestServe::configRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unknown section")
        << QByteArray("[rooms]\na\\device=x\n[room]\n") << 3 << "unknown section [room]";
    QTest::newRow("unknown key") << QByteArray("[web]\nlisten=0.0.0.0:1\nport=8\n") << 3
                                 << "unknown key \"port\"";
    QTest::newRow("duplicate room")
        << QByteArray("[rooms]\na\\device=x\nA\\device=y\n") << 3 << "given twice";
    QTest::newRow("bad room ID") << QByteArray("[rooms]\nroom/1\\device=x\n") << 2 << "no room key";
    QTest::newRow("room called all") // the interface's name for every room
        << QByteArray("[rooms]\nAll\\device=x\n") << 2 << "means every room";
    QTest::newRow("room without device")
        << QByteArray("[rooms]\n\nr1\\name=Hall\n") << 3 << "has no device";
    QTest::newRow("bad device URL")
        << QByteArray("[rooms]\nr1\\device=rfc2217://host\n") << 2 << "no TCP port";
    QTest::newRow("bad address") << QByteArray("[web]\nlisten=10.0.0.300:80\n") << 2
                                 << "no address and port";
    QTest::newRow("plain password")
        << QByteArray("[users]\nalice=secret\n") << 2 << "--hash-password";
    QTest::newRow("key outside a section") << QByteArray("listen=1\n") << 1 << "before the first";
    QTest::newRow("broker not MQTT")
        << QByteArray("[mqtt]\nbroker=http://broker:1883\n") << 2 << "no broker address";
    QTest::newRow("wildcard in prefix") << QByteArray("[mqtt]\nbroker=mqtt://b\nprefix=lumo/#\n")
                                        << 3 << "no topic prefix";
    QTest::newRow("control character")
        << QByteArray("[rooms]\na\\device=/dev/tt") + '\0' + "y\n" << 2 << "control character";
    QTest::newRow("two rooms on one device")
        << QByteArray("[rooms]\na\\device=/dev/ttyS9\nb\\device=/dev/ttyS9\n") << 3
        << "rooms a and b name the same device";
    QTest::newRow("two rooms on one server")
        << QByteArray("[rooms]\na\\device=rfc2217://Host:7000\nb\\device=rfc2217://host:7000\n")
        << 3 << "same device";
    const QByteArray readable = secretFile(QStringLiteral("open.pem"), "x", 0644).toUtf8();
    QTest::newRow("key others can read")
        << "[web]\ncertificate=" + readable + "\nkey=" + readable + "\n" << 3 << "chmod 600";
    QTest::newRow("broker password others can read")
        << "[mqtt]\nbroker=mqtt://b\nusername=u\npassword_file=" + readable + "\n" << 4
        << "may be read or changed by other users (mode 0644)";
    const QByteArray room = "[rooms]\na\\device=x\n";
    QTest::newRow("group of an unknown room")
        << room + "[groups]\nfront=a, zz\n" << 4 << "group front names room \"zz\", which is not";
    QTest::newRow("schedule at no time")
        << room + "[schedule]\nn\\commands=d\nn\\at=25:00\n" << 5 << "at=25:00 is no time of day";
    QTest::newRow("schedule of an unknown group")
        << room + "[schedule]\nn\\at=22:00\nn\\commands=d\nn\\rooms=a,@nope\n" << 4
        << "schedule n: there is no group \"nope\"";
    QTest::newRow("schedule without commands")
        << room + "[schedule]\nn\\at=22:00\nn\\rooms=all\n" << 4 << "has no commands";
    QTest::newRow("schedule of an unknown command")
        << room + "[schedule]\nn\\commands=d, lights-on\n" << 4 << "unknown command \"lights-on\"";
    QTest::newRow("schedule on no day")
        << room + "[schedule]\nn\\days=mon-fry\n" << 4 << "\"mon-fry\" is no day";
    QTest::newRow("schedule skipping backwards")
        << room + "[schedule]\nn\\skip=2027-01-03..2027-01-01\n" << 4 << "no date or range";
    QTest::newRow("idle off in no time") << QByteArray("[service]\nidle_off=soon\n") << 2 << "idle_off=";
    QTest::newRow("history with its password")
        << QByteArray("[history]\ndatabase=postgresql://lumo:secret@db/lumo\n") << 2 << "~/.pgpass";
    QTest::newRow("history kept for hours") << QByteArray("[history]\nkeep=12h\n") << 2 << "keep= takes days";
    QTest::newRow("projector not pjlink") << room + "a\\projector=http://10.1.1.201\n" << 3
                                          << "no projector address";
    QTest::newRow("projector password in the URL")
        << room + "a\\projector=pjlink://admin:secret@10.1.1.201\n" << 3 << "password_file=";
    QTest::newRow("projector passwords others can read")
        << "[projectors]\npassword_file=" + readable + "\n" << 2 << "(mode 0644)";
    QTest::newRow("projector passwords of no room")
        << "[projectors]\npassword_file=" +
               secretFile(QStringLiteral("pj"), "one\ntwo\n", 0600).toUtf8() + "\n"
        << 2 << "line 1 is no ROOM=PASSWORD";
    QTest::newRow("two rooms, one projector")
        << QByteArray("[rooms]\na\\device=x\na\\projector=pjlink://p\nb\\device=y\n"
                      "b\\projector=pjlink://P\n") << 4 << "rooms a and b name the same projector";
    QTest::newRow("projectors polled too often") << QByteArray("[projectors]\npoll=1\n") << 2
                                                 << "poll= takes a time from 5 s";
    QTest::newRow("alert mail to no address")
        << QByteArray("[alerts]\nmail_to=av@school.example, -oQ/tmp\n") << 2 << "is no mail address";
    QTest::newRow("mqtt without broker") << QByteArray("[rooms]\nr\\device=x\n[mqtt]\nprefix=x\n")
                                         << 4 << "needs broker=";
}

// Nothing starts on a bad file: one line naming the file, the line, the reason.
void TestServe::configRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, reason);
    const QString path = write(text);
    try {
        ServeConfig::Load(path);
        QFAIL("accepted");
    } catch (const ServeConfig::Error& e) {
        QVERIFY2(e.message.startsWith(QStringLiteral("%1:%2: ").arg(path).arg(line)),
                 qPrintable(e.message));
        QVERIFY2(e.message.contains(reason), qPrintable(e.message));
        QVERIFY(!e.message.contains(QLatin1Char('\n')));
    }
}

void TestServe::configRead()
{
    const QString hash = PasswordHash::Make("correct horse");
    const QString path = write("; the campus\n[web]\nlisten=[::1]:8430\n[rooms]\n"
                               "r102\\device=/dev/ttyUSB0\nr101\\name=教学楼 101\n"
                               "r101\\device=rfc2217://10.1.1.101:7000\nr102\\name=\"Hall, west; \\\"new\\\"\"\n"
                               "[groups]\nwest=r102\n[schedule]\nnight\\at=22:00\nnight\\days=mon-fri\n"
                               "night\\rooms=@west, r101\nnight\\commands=projector-off, 银幕 升/停\n"
                               "[service]\nidle_off=2h   ; after two hours\nprobe=300;seconds\n[tokens]\nnightly=" +
                               hash.toLatin1() + "\n");
    const ServeConfig config = ServeConfig::Load(path);
    QCOMPARE(config.listenAddress, QHostAddress(QStringLiteral("::1")));
    QCOMPARE(config.listenPort, quint16(8430));
    QCOMPARE(config.rooms.size(), 2);
    QCOMPARE(config.rooms[0].id, QStringLiteral("r102")); // the file's order
    QCOMPARE(config.rooms[0].name, QStringLiteral("Hall, west; \"new\""));
    QCOMPARE(config.rooms[1].name, QStringLiteral("教学楼 101"));
    QCOMPARE(*config.Groups().Expand(config.schedules.value(0).rooms, nullptr),
             QStringList({QStringLiteral("r102"), QStringLiteral("r101")}));
    QCOMPARE(config.schedules.value(0).commands.size(), 2);
    QCOMPARE(config.schedules.value(0).days, 0x1f);
    QCOMPARE(config.idleOffSeconds, 7200);
    QCOMPARE(config.probeSeconds, 300); // a comment after a value is cut off
    QVERIFY(PasswordHash::Verify(config.tokens.value(QStringLiteral("nightly")), "correct horse"));
    QVERIFY(!PasswordHash::Verify(config.tokens.value(QStringLiteral("nightly")), "correct horsE"));
}

// A command reaches exactly its room; a room in use says so and one whose
// server is down is unreachable, neither holding up the others.
void TestServe::roomsServedApart()
{
    FakeRoom a, b, busy;
    for (FakeRoom* room : {&a, &b, &busy})
        QVERIFY2(room->server.start(), qPrintable(room->server.error()));
    const HeldPort refusing; // a port where no server listens
    const RoomConfig down{QStringLiteral("down"), QStringLiteral("down"),
                          QStringLiteral("rfc2217://127.0.0.1:%1").arg(refusing.port())};
    // Someone else holds the busy room's server.
    CMSComm other;
    other.SetDeviceName(busy.server.rfc2217Url());
    other.SetPortOpen(true);

    Campus campus({a.config(QStringLiteral("a")), b.config(QStringLiteral("b")),
                   busy.config(QStringLiteral("busy")), down});
    QList<CommandResult> results; // a, b, busy, down
    bool done = false;
    CommandEntry::SendEach(campus, campus.RoomIds(), {{}, QStringLiteral("projector-off"), Face::Api, {}},
                           [&](const QList<CommandResult>& r) {
                               results = r;
                               done = true;
                           });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(results[0].Sent());
    QVERIFY(results[1].Sent());
    QCOMPARE(results[2].code, CommandResult::Code::InUse);
    QVERIFY(!results[3].Sent());
    QCOMPARE(a.pty.read(1), QByteArray("d"));
    QCOMPARE(b.pty.read(1), QByteArray("d"));
    QCOMPARE(busy.pty.readAvailable(100), QByteArray());
    QTRY_COMPARE(campus.StatusOf(QStringLiteral("busy")).state, RoomLine::State::InUse);
    QTRY_COMPARE(campus.StatusOf(QStringLiteral("down")).state, RoomLine::State::Unreachable);

    bool sent = false;
    send(campus, QStringLiteral("b"), "c", [&](const CommandResult& r) { sent = r.Sent(); });
    QTRY_VERIFY(sent);
    QCOMPARE(b.pty.read(1), QByteArray("c"));
    QCOMPARE(a.pty.readAvailable(100), QByteArray()); // only its room
    QCOMPARE(campus.StatusOf(QStringLiteral("b")).lastCommand, 'c');
}

// After a command the line is kept a moment, then let go: another client can
// have the room's server, and the service's next command opens it again.
void TestServe::idleLineIsLetGo()
{
    FakeRoom room;
    QVERIFY2(room.server.start(), qPrintable(room.server.error()));
    Campus campus({room.config(QStringLiteral("r1"))});
    int answers = 0;
    send(campus, QStringLiteral("r1"), "a", [&](const CommandResult&) { ++answers; });
    QTRY_COMPARE(answers, 1);
    QCOMPARE(room.pty.read(1), QByteArray("a"));

    CMSComm laptop;
    laptop.SetDeviceName(room.server.rfc2217Url());
    QElapsedTimer waited;
    waited.start();
    const auto tryOpen = [&] {
        return laptop.GetPortOpen() || Outcome::Of([&] { laptop.SetPortOpen(true); }).Ok();
    };
    QTRY_VERIFY_WITH_TIMEOUT(tryOpen(), 10000);
    QVERIFY(waited.elapsed() >= RoomLine::kIdleMs / 2);
    laptop.SetOutput(QStringLiteral("b"));
    QCOMPARE(room.pty.read(1), QByteArray("b"));
    laptop.SetPortOpen(false);

    send(campus, QStringLiteral("r1"), "e", [&](const CommandResult&) { ++answers; });
    QTRY_COMPARE(answers, 2);
    QCOMPARE(room.pty.read(1), QByteArray("e"));
}

void TestServe::reloadAddsAndRemoves()
{
    FakeRoom a, b;
    QVERIFY(a.server.start() && b.server.start());
    Campus campus({a.config(QStringLiteral("a"))});
    campus.Reload({b.config(QStringLiteral("b"))});
    QCOMPARE(campus.Rooms().size(), 1);
    QVERIFY(!campus.HasRoom(QStringLiteral("a")));
    bool sent = false;
    send(campus, QStringLiteral("b"), "u", [&](const CommandResult& r) { sent = r.Sent(); });
    QTRY_VERIFY(sent);
    QCOMPARE(b.pty.read(1), QByteArray("u"));
    QCOMPARE(a.pty.readAvailable(100), QByteArray());
}

void TestServe::nothingGoesOutLate_data()
{
    QTest::addColumn<int>("silentRooms"); // servers that take the connection and never answer
    QTest::addColumn<int>("commands");    // sent at once to the first silent room
    QTest::addColumn<bool>("reload");     // the silent rooms taken out while they are tried
    QTest::newRow("four commands to a silent room") << 1 << 4 << false;
    QTest::newRow("silent rooms filling their share beside a live one")
        << Campus::kNetworkLines / 2 << 1 << false;
    QTest::newRow("a silent room taken out") << 1 << 2 << true;
}

// Commands to a room whose server stays silent are all answered when its
// open fails, none later; rooms that were down before do not take the turns
// of a live room; a reload does not wait for a room's line.
void TestServe::nothingGoesOutLate()
{
    QFETCH(int, silentRooms);
    QFETCH(int, commands);
    QFETCH(bool, reload);
    FakeRoom live;
    QVERIFY(live.server.start());
    QTcpServer silent; // connections wait in its backlog, never read
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<RoomConfig> rooms{live.config(QStringLiteral("live"))};
    QStringList silentIds;
    for (int i = 0; i < silentRooms; ++i) {
        silentIds << QStringLiteral("s%1").arg(i);
        rooms.append({silentIds.last(), silentIds.last(),
                      QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())});
    }
    Campus campus(rooms);
    if (silentRooms > 1) { // each silent room fails once, and is known to be down
        bool done = false;
        CommandEntry::SendEach(campus, silentIds, {{}, QStringLiteral("a"), Face::Api, {}},
                               [&](const QList<CommandResult>&) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    }
    QList<CommandResult> answers;
    for (int i = 0; i < commands; ++i)
        send(campus, silentIds.first(), "c",
             [&](const CommandResult& r) { answers.append(r); });
    for (const QString& id : silentIds.mid(1))
        send(campus, id, "c", [&](const CommandResult& r) { answers.append(r); });
    QElapsedTimer timer;
    timer.start();
    if (reload) {
        campus.Reload({live.config(QStringLiteral("live"))});
        QVERIFY2(timer.elapsed() < 1000, "the reload waited for a silent room's line");
        QCOMPARE(answers.size(), commands - 1); // those waiting are answered at once
    }
    send(campus, QStringLiteral("live"), "d", [&](const CommandResult& r) { answers.append(r); });
    QCOMPARE(live.pty.read(1), QByteArray("d"));
    QVERIFY2(timer.elapsed() < NetworkSerialDevice::kOpenMs,
             "a live room waited for the turn of rooms that are down");
    // Each within one open's time of its turn (the old queue took one per
    // command: 12 s for four).
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), commands + silentRooms,
                              2 * NetworkSerialDevice::kOpenMs + 1000);
    for (const CommandResult& answer : std::as_const(answers))
        QCOMPARE(answer.Sent(), answer.command->letter == 'd');
    QCOMPARE(live.pty.readAvailable(200), QByteArray()); // nothing more, nothing late
}

void TestServe::everyFarRoomReached_data()
{
    QTest::addColumn<int>("rooms");   // behind one ser2net and the delaying proxy
    QTest::addColumn<int>("delayMs"); // each way
    QTest::addColumn<int>("burst");   // commands to the first room beside the action
    // Each room's turn takes about 1.2 s: as many at once as in 3 s would
    // not do.
    QTest::newRow("100 rooms 200 ms away") << 100 << 200 << 0;
    // Its own earlier commands hold the first room's line (about 1.8 s for
    // the first, 0.6 s for each after): the last ones are too late.
    QTest::newRow("a room held past its time beside the others") << 20 << 300 << 10;
}

// An action on every room reaches every reachable room, once, however many
// wait their turn; a command is answered busy only when its own room's line
// stays held past its time, never because other rooms go first.
void TestServe::everyFarRoomReached()
{
    QFETCH(int, rooms);
    QFETCH(int, delayMs);
    QFETCH(int, burst);
    std::vector<std::unique_ptr<Pty>> ptys;
    Ser2netRooms servers;
    QVERIFY(servers.start(ptys, std::size_t(rooms)));
    DelayProxy proxy(delayMs);
    QList<RoomConfig> configs;
    for (int i = 0; i < rooms; ++i) {
        const quint16 port = proxy.Forward(servers.ports[std::size_t(i)]);
        QVERIFY(port != 0);
        const QString id = QStringLiteral("r%1").arg(i);
        configs.append({id, id, QStringLiteral("rfc2217://127.0.0.1:%1").arg(port)});
    }
    Campus campus(configs);
    QList<CommandResult> all;
    QList<CommandResult> first(burst); // in the order given
    int answered = 0;
    CommandEntry::SendEach(campus, campus.RoomIds(), {{}, QStringLiteral("projector-off"), Face::Api, {}},
                           [&](const QList<CommandResult>& r) { all = r; });
    for (int i = 0; i < burst; ++i)
        send(campus, QStringLiteral("r0"), "a", [&, i](const CommandResult& r) {
            first[i] = r;
            ++answered;
        });
    QTRY_VERIFY_WITH_TIMEOUT(!all.isEmpty() && answered == burst, 60000);
    QByteArray expected; // in the first room, after the action's
    for (int i = 0; i < burst; ++i) {
        const CommandResult& r = first[i];
        QVERIFY2(r.Sent() || r.code == CommandResult::Code::Busy, qPrintable(r.message));
        QVERIFY2(!r.Sent() || expected.size() == i, "sent after one that was late");
        if (r.Sent())
            expected += 'a';
    }
    if (burst > 0) {
        QVERIFY(first.first().Sent());
        QCOMPARE(first.last().code, CommandResult::Code::Busy);
        QVERIFY(first.last().message.contains("room r0"));
    }
    for (int i = 0; i < rooms; ++i) {
        QVERIFY2(all[i].Sent(), qPrintable(all[i].message));
        const QByteArray want = 'd' + (i == 0 ? expected : QByteArray());
        QByteArray got = ptys[std::size_t(i)]->read(int(want.size()));
        got += ptys[std::size_t(i)]->readAvailable(0);
        QCOMPARE(got, want);
    }
}

// Section and key names in any case; what works but deserves a word.
void TestServe::namesInAnyCaseAndWarnings()
{
    const ServeConfig config =
        ServeConfig::Load(write("[WEB]\nListen=127.0.0.1:8431\n[Rooms]\nR1\\Device=/dev/ttyS9\n"
                                "R1\\NAME=Hall\n"));
    QCOMPARE(config.listenPort, quint16(8431));
    QCOMPARE(config.rooms.size(), 1);
    QCOMPARE(config.rooms[0].name, QStringLiteral("Hall"));
    QCOMPARE(config.rooms[0].device, QStringLiteral("/dev/ttyS9"));
    QVERIFY(config.warnings.isEmpty() || !config.warnings.join(' ').contains("no rooms"));
    QVERIFY2(ServeConfig::Load(write("[web]\nlisten=127.0.0.1:8431\n")).warnings.join(' ').contains(
                 "no rooms in [rooms]"),
             "no word about an empty service");
}

// --check tries what the service would find only when it starts: the port,
// the certificate and key together; each named by the file's line.
void TestServe::checkTriesWhatWouldFail_data()
{
    QTest::addColumn<QByteArray>("web"); // PORT, CERT, KEY, OTHERKEY stand for paths
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("port in use") << QByteArray("listen=127.0.0.1:PORT\n") << 2
                                 << "port PORT cannot be used";
#ifdef LUMO_WEB
    QTest::newRow("key of another certificate")
        << QByteArray("listen=127.0.0.1:FREE\ncertificate=CERT\nkey=OTHERKEY\n") << 4
        << "does not belong to the certificate";
    QTest::newRow("no certificate") << QByteArray("listen=127.0.0.1:FREE\ncertificate=KEY\nkey=KEY\n")
                                    << 3 << "holds no certificate";
#endif
}

void TestServe::checkTriesWhatWouldFail()
{
    QFETCH(QByteArray, web);
    QFETCH(int, line);
    QFETCH(QString, reason);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(taken.serverPort());
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-keyout"), m_dir.filePath(name + ".key"),
                       QStringLiteral("-out"), m_dir.filePath(name + ".pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a certificate here");
        QFile(m_dir.filePath(name + ".key")).setPermissions(QFileDevice::ReadOwner);
    }
    web.replace("PORT", port)
        .replace("FREE", m_page.number())
        .replace("OTHERKEY", m_dir.filePath(QStringLiteral("b.key")).toUtf8())
        .replace("CERT", m_dir.filePath(QStringLiteral("a.pem")).toUtf8())
        .replace("KEY", m_dir.filePath(QStringLiteral("a.key")).toUtf8());
    const QString path = write("[web]\n" + web + "[rooms]\nr\\device=/dev/ttyS9\n");
    QString said;
    QTextStream in(stdin), out(&said), err(&said);
    QCOMPARE(ServeCommand::Run({QStringLiteral("serve"), QStringLiteral("--check"),
                                QStringLiteral("--config"), path},
                               in, out, err),
             int(ServeCommand::UsageError));
    QVERIFY2(said.startsWith(QStringLiteral("%1:%2: ").arg(path).arg(line)), qPrintable(said));
    QVERIFY2(said.contains(QString(reason).replace(QStringLiteral("PORT"), port)), qPrintable(said));
}

// A reload asked for while the service starts waits until it can be done;
// systemd hears when the service is ready (Type=notify).
void TestServe::earlyReloadIsKeptForLater()
{
    const QByteArray notifyPath = QFile::encodeName(m_dir.filePath(QStringLiteral("notify")));
    const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, notifyPath.constData(), size_t(notifyPath.size()));
    QVERIFY(::bind(notify, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    const QString path =
        write("[web]\nlisten=127.0.0.1:" + m_page.number() + "\n[rooms]\nr\\device=/dev/ttyS9\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess serve;
    serve.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(notifyPath));
    serve.setProcessEnvironment(environment);
    serve.start(QStringLiteral(LUMO_SERVE_BIN), {QStringLiteral("--config"), path});
    QVERIFY(serve.waitForStarted());
    // Once its first line has run (the signal held), before it serves: a
    // window of milliseconds, watched without pause.
    const QString status = QStringLiteral("/proc/%1/status").arg(serve.processId());
    const auto held = [&] {
        QFile file(status);
        file.open(QIODevice::ReadOnly);
        const QByteArray text = file.readAll();
        const qsizetype at = text.indexOf("SigBlk:");
        return at >= 0 && (text.mid(at + 7, 17).trimmed().toULongLong(nullptr, 16) & 1); // SIGHUP
    };
    const QDeadlineTimer deadline(20000);
    while (!held() && !deadline.hasExpired()) {
    }
    QVERIFY(held());
    ::kill(pid_t(serve.processId()), SIGHUP);
    QByteArray log;
    QTRY_VERIFY2((log += serve.readAll()).contains("again: 1 rooms"), log);
    QByteArray told;
    char datagram[64];
    for (ssize_t n = 0; (n = ::recv(notify, datagram, sizeof datagram, 0)) > 0;)
        told += QByteArray(datagram, int(n)) + ' ';
    QCOMPARE(told, QByteArray("READY=1 RELOADING=1 READY=1 "));
    ::close(notify);
    QCOMPARE(serve.state(), QProcess::Running);
    serve.terminate();
    QVERIFY(serve.waitForFinished(10000));
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
}

// SIGTERM during an all-rooms action: the action is finished and answered
// (one room's server is stopped meanwhile, so the signal comes mid-way),
// each room got its byte once, and the service ends cleanly.
void TestServe::stopAnswersWhatWentOut()
{
    FakeRoom rooms[4]; // the last one's server is stopped while the action runs
    QByteArray text = "[web]\nlisten=127.0.0.1:" + m_page.number() + "\n[service]\nprobe=0\n[tokens]\nt=" +
                      PasswordHash::Make("token").toUtf8() + "\n[rooms]\n";
    for (int i = 0; i < 4; ++i) {
        QVERIFY(rooms[i].server.start());
        text += "r" + QByteArray::number(i) + "\\device=" + rooms[i].server.rfc2217Url().toUtf8() + "\n";
    }
    const QString path = write(text);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const quint16 port = ServeConfig::Load(path).listenPort;
    QProcess serve;
    serve.setProcessChannelMode(QProcess::MergedChannels);
    serve.start(QStringLiteral(LUMO_SERVE_BIN), {QStringLiteral("--config"), path});
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += serve.readAll()).contains("serving 4 rooms"), 10000);

    const pid_t slow = pid_t(rooms[3].server.pid());
    ::kill(slow, SIGSTOP);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    client.write("POST /api/v1/rooms/all/commands/d HTTP/1.1\r\nHost: 127.0.0.1:" +
                 QByteArray::number(port) + "\r\nAuthorization: Bearer t.token\r\n"
                 "Content-Length: 0\r\n\r\n");
    QVERIFY(client.waitForBytesWritten(5000));
    for (int i = 0; i < 3; ++i) // as long as a slow build needs
        QVERIFY2(rooms[i].pty.read(1, 20000) == "d",
                 (log + serve.readAll() + "\n---\n" + client.readAll()).constData());
    serve.terminate();
    QTRY_VERIFY2_WITH_TIMEOUT((log += serve.readAll()).contains("stopping: answering"), log.constData(), 5000);
    ::kill(slow, SIGCONT);
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += client.readAll()).contains("]}"), 10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    QCOMPARE(answer.count("\"code\":\"sent\""), 4);
    QCOMPARE(rooms[3].pty.read(1), QByteArray("d"));
    QVERIFY2(serve.state() == QProcess::NotRunning || serve.waitForFinished(10000),
             (log + serve.readAll()).constData());
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
    for (FakeRoom& room : rooms)
        QCOMPARE(room.pty.readAvailable(100), QByteArray()); // each once
}

QTEST_GUILESS_MAIN(TestServe)
#include "tst_serve.moc"
