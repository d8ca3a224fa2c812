// A second program for the inter-process tests of the shell.
//   shell_helper hold <file>   take the lock without waiting; "LOCKED" or "BUSY" (exit 1); hold until stdin closes
//   shell_helper wait <file>   take the lock, waiting as long as it takes; "LOCKED"; hold until stdin closes
//   shell_helper send <class> <caption prefix> <text>   hand the text to a running instance; prints the reply
//   shell_helper listen <class> <caption prefix>          act as the running instance; "LISTENING"; answers 7
#include "platform/desktop/InstanceChannel.h"
#include "shell/UCL.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

using namespace hb;

static void say(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if ((mode == "hold" || mode == "wait") && args.size() == 2) {
        const QString file = args.at(1);
        if (!UCL::lockAcquire(file, mode == "wait")) {
            say("BUSY");
            return 1;
        }
        say("LOCKED");
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        UCL::lockRelease(file);
        return 0;
    }
    if (mode == "send" && args.size() == 4) {
        const QString instance = UCL::findInstance(args.at(1), args.at(2));
        const int reply = UCL::sendInstanceText(instance, args.at(3));
        say(QByteArray::number(reply).constData());
        return 0;
    }
    if (mode == "listen" && args.size() == 3) {
        desktop::InstanceListener listener;
        listener.setHandler([](const QString&) { return 7; });
        if (!listener.listen(UCL::instanceAddress(args.at(1), args.at(2)))) {
            say("BUSY");
            return 1;
        }
        say("LISTENING");
        return app.exec();
    }
    std::fputs("usage: shell_helper hold|wait <file> | send <class> <prefix> <text>\n", stderr);
    return 2;
}
